#pragma once
// At start-up: a network write that was still out when the client last ended (see
// param_network_pending.h) is looked for where it was sent, and where the device row points, as the
// network page looks for a camera whose answer did not come. Found where it was sent, the device row
// follows the camera as after a write that was answered, the change is logged as the page logs it, and
// the device's start-up channels open at the row's address (the live view tried them once, at the old
// one); found where it was, the channels open there. Not found, a log row and a message name the camera
// and where it was asked to go. The kept write is forgotten once handled; a row the store could not
// write keeps it for the next start. Its messages wait for nobody: shown as notices, and only once the
// main window shows, so that nothing of the start waits for a click.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "client/settings/param_network_pending.h"
#include "client/settings/param_network_write.h"
#include "client/settings/settings_hooks.h"
#include "platform/background_work.h"

class CNetworkWriteFollow : public QObject {
  public:
    // Starts the look-up when a write is kept for a device of the table; a kept write that cannot be
    // read back is forgotten. Its result comes back by the event loop and is handled with the context
    // `context` gives then (the live view installs its hooks after the look-up has started). A `parent`
    // that is a window not shown yet holds the news until it shows.
    CNetworkWriteFollow(std::function<SettingsContext()> context, IQvSdk& sdk, QObject* parent = nullptr,
                        const NetworkProbePlan& plan = {});
    // Cancels the look-up; never waits for the camera.
    ~CNetworkWriteFollow() override;
    // The look-up has ended and its result is handled, or there was nothing to look for.
    bool Done() const { return m_done; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Finish(const CameraSearch& search);
    void ShowNews();

    std::function<SettingsContext()> m_context;
    std::string m_configPath;
    std::optional<PendingNetworkWrite> m_write;
    bool m_done = false;
    QString m_news;  // waiting for the main window
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    CWorkQueue m_queue;  // last: cancelled first
};

// The program's: libQVSDK and the program's settings; the look-up ends with `parent` (the main window).
void FollowUnansweredNetworkWrite(QObject* parent);
