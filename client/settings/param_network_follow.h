#pragma once
// A network write whose camera was not found where it was asked to go, nor where it was, is looked for
// until it is found: a camera held past every time-out, or restarting slowly, may answer minutes later.
// At start-up every write kept in "Config.ini" (see param_network_pending.h; one per device) is first
// looked for as the network page looks for a camera whose answer did not come; after the page's own
// look-up ended without the camera, the page hands its write over. Not found, it is looked for again at
// the pace of the kept live connects, off the UI thread, and across restarts of the client (the write
// stays kept), until:
// - it answers where it was asked to go: the device row follows it (unless another row holds that place),
//   the change is logged as the page logs it, and the channels closed for the write, and the device's
//   start-up channels, open at the row's address; what was open at the old address opens again there.
//   A row the store refuses to write is tried again at the next round;
// - it still answers where it was, with its old settings, after a whole look-up's time: it stayed, and
//   its channels open there;
// - the user moved the device to another address or deleted it: the write is forgotten, and the
//   channels closed for it open wherever the row points now (none when the device is gone).
// Every verdict is logged. Each write ends on its own: another device's write, answered or not, changes
// nothing of it. The messages wait for nobody: the follows of one owner share one notice, shown only once
// the main window shows, that names each camera still looked for and says when each is found.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/settings/param_network_news.h"
#include "client/settings/param_network_pending.h"
#include "client/settings/param_network_write.h"
#include "client/settings/settings_hooks.h"
#include "platform/background_work.h"

class CNetworkWriteFollow : public QObject {
    Q_OBJECT

  public:
    // Start-up: follows `kept`, a write kept for a device of the table (see FollowKeptNetworkWrites). Its
    // results come back by the event loop and are handled with the context `context` gives then (the
    // live view installs its hooks after the look-up has started). A `parent` that is a window not shown
    // yet holds the news until it shows.
    CNetworkWriteFollow(std::function<SettingsContext()> context, IQvSdk& sdk, QObject* parent,
                        const NetworkProbePlan& plan, const PendingNetworkWrite& kept);
    // The network page's write `out`, not found by the page's look-up: looked for further at once.
    // `what`: any answer of the camera (it said yes) or its settings (no answer came).
    CNetworkWriteFollow(std::function<SettingsContext()> context, IQvSdk& sdk, QObject* parent,
                        const NetworkProbePlan& plan, std::shared_ptr<CNetworkWriteOut> out, LookFor what);
    // Cancels the look-up; never waits for the camera. The write stays kept for the next start.
    ~CNetworkWriteFollow() override;
    // Found, given up for the user's act, or nothing to look for.
    bool Done() const { return m_done; }
    // Looked for after a look-up that did not find it (tests).
    int Rounds() const { return m_round; }
    int DeviceId() const { return m_write ? m_write->deviceId : -1; }
    // Stops looking (a new write to the device replaces this one) and returns the channels it would have
    // opened (channel, pane).
    std::vector<std::pair<int, int>> End();

  private:
    void Look(const NetworkProbePlan& plan);
    void Result(const CameraSearch& search);
    void Finish(int slot, const CameraSearch& search);
    void GiveUp(int slot);
    void Forget();
    // The slot of the write's device while its row is as the write found it; -1 when the device is gone
    // or the user moved it.
    int Slot() const;
    void Schedule();
    // The camera's part of the owner's notice; `open`: it is still looked for.
    void Tell(const QString& news, bool open = false);
    // The owner's notice (this follow's own when it has no owner).
    CFollowNotice& Notice();

    std::function<SettingsContext()> m_context;
    IQvSdk& m_sdk;
    NetworkProbePlan m_plan;
    std::string m_configPath;
    std::optional<PendingNetworkWrite> m_write;
    std::shared_ptr<CNetworkWriteOut> m_out;  // the page's write
    LookFor m_what = LookFor::kSettings;
    std::wstring m_source;   // the camera as the write named it
    std::wstring m_rowHost;  // the row as the write left it: another address is the user's edit
    int m_rowPort = 0;
    int m_round = 0;
    // When a round first found the camera where it was, with its old settings, in an unbroken run.
    std::optional<std::chrono::steady_clock::time_point> m_atRowSince;
    bool m_done = false;
    bool m_told = false;  // the notice says that it is still looked for
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    CWorkQueue m_queue;  // last: cancelled first
};

// Start-up: one follow, owned by `parent`, for each write kept in the context's "Config.ini"; kept writes
// that cannot be read back, or whose device is gone, are forgotten first.
std::vector<CNetworkWriteFollow*> FollowKeptNetworkWrites(const std::function<SettingsContext()>& context,
                                                          IQvSdk& sdk, QObject* parent,
                                                          const NetworkProbePlan& plan = {});

// The program's: libQVSDK and the program's settings; the follows end with `parent` (the main window),
// which also owns the writes the network page hands over.
void FollowUnansweredNetworkWrites(QObject* parent);

// Ends the follows of device `deviceId` owned by `owner` (a new write to it replaces them) and returns the
// channels they would have opened (channel, pane).
std::vector<std::pair<int, int>> EndNetworkWriteFollows(QObject* owner, int deviceId);
