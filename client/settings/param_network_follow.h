#pragma once
// At start-up: a network write that was still out when the client last ended (see
// param_network_pending.h) is looked for where it was sent, as the network page looks for a camera whose
// answer did not come. Found there with the settings asked, the device row follows the camera as after
// a write that was answered, and the change is logged as the page logs it. Either way the kept write is
// then forgotten.
#include <QObject>
#include <memory>
#include <optional>

#include "client/settings/param_network_pending.h"
#include "client/settings/param_network_write.h"
#include "client/settings/settings_hooks.h"
#include "platform/background_work.h"

class CNetworkWriteFollow : public QObject {
  public:
    // Starts the look-up when a write is kept for a device of the table. Its result comes back by the
    // event loop.
    CNetworkWriteFollow(const SettingsContext& ctx, IQvSdk& sdk, QObject* parent = nullptr,
                        const NetworkProbePlan& plan = {});
    // Cancels the look-up; never waits for the camera.
    ~CNetworkWriteFollow() override;
    // The look-up has ended and its result is handled, or there was nothing to look for.
    bool Done() const { return m_done; }

  private:
    void Finish(bool found);

    SettingsContext m_ctx;
    std::string m_configPath;
    std::optional<PendingNetworkWrite> m_write;
    bool m_done = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    CWorkQueue m_queue;  // last: cancelled first
};

// The program's: libQVSDK and the program's settings; the look-up ends with `parent` (the main window).
void FollowUnansweredNetworkWrite(QObject* parent);
