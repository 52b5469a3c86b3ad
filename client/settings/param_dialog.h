#pragma once
// "Parameter settings": the device tree, the live preview of the channel logged in, and the nine pages
// that read and write that camera's own settings. Camera calls run on the dialog's worker, one job at a
// time, behind the busy window; their results come back to the UI thread.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/settings/live_channels.h"
#include "client/settings/param_network.h"
#include "client/settings/param_network_write.h"
#include "client/settings/param_preview_relay.h"
#include "client/settings/param_sdk.h"
#include "client/settings/param_session.h"
#include "client/settings/param_worker.h"
#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_model.h"

class CParamPage;
class CMotionParamDlg;
class CProgressDlg;
class CSkinButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace liveview {
class CSingleVideoWnd;
}

inline constexpr int kParamPageCount = 9;

// Shown when a page switch or a login is refused because a camera job is still out.
inline constexpr const char* kParamStillBusyText = "The device is still being set, please wait!";

// The camera a job was queued for, taken when it was queued: its result still reaches that device's
// row and log after the page was left (which clears the login's slot) or the row changed.
struct ParamTarget {
    QV_HANDLE handle = 0;
    int slot = -1;
    int channel = -1;
    int deviceId = -1;    // the row's ID: the slot may hold another device by the time the job ends
    std::wstring source;  // the log rows' SOURCE, as the device was named then
};

enum ParamPageIndex : int {
    kParamColour = 0,
    kParamVideo,
    kParamAudio,
    kParamOsd,
    kParamNetwork,
    kParamMotion,
    kParamAlarmIn,
    kParamPtz,
    kParamSystem,
};

class CDeviceParamDlg : public QWidget, public ISettingsPage {
    Q_OBJECT
  public:
    // `screenWidth` decides the tree's width (200 up to 1024 pixels, else 250); 0 reads the screen.
    CDeviceParamDlg(const SettingsContext& ctx, IQvSdk& sdk, QWidget* parent = nullptr, int screenWidth = 0);
    ~CDeviceParamDlg() override;

    // ISettingsPage
    void SetShown(bool shown) override { setVisible(shown); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    void Refresh() override;
    void StopPreviewAndLogout() override;

    void FillDeviceTree();
    void OnTreeDblClk(QTreeWidgetItem* item);
    void ShowParamPage(int page);

    // What the pages use.
    IQvSdk& Sdk() { return m_sdk; }
    const SettingsContext& Ctx() const { return m_ctx; }
    QV_HANDLE GetLoginHandle() const { return m_session.Handle(); }
    int Slot() const { return m_session.Slot(); }
    int Channel() const { return m_session.Channel(); }
    int GetChannelKey() const { return m_session.Slot() * 128 + m_session.Channel(); }
    const char (&DeviceInfo() const)[64] { return m_session.DeviceInfo(); }
    bool Busy() const { return m_worker->Busy(); }
    // Runs `job` on the worker with the login handle, then `done` on the UI thread. While another job
    // is busy: false and nothing run (kRefuse), or queued behind it (kQueue). An empty busy text shows
    // no busy window. The job's calls fail at once after the dialog has gone.
    // While `done` runs, JobTarget() is the camera the job was queued for.
    template <class R>
    bool Run(const std::string& busyText, std::function<R(IQvSdk&, QV_HANDLE)> job,
             std::function<void(R)> done, ParamWorker::WhenBusy whenBusy = ParamWorker::WhenBusy::kRefuse) {
        ParamTarget target = Target();
        const QV_HANDLE h = target.handle;
        return m_worker->Start<R>(
            busyText,
            [sdk = CCancellableSdk(m_sdk, m_worker->Cancelled()), h, job = std::move(job)]() mutable {
                return job(sdk, h);
            },
            [this, target = std::move(target), done = std::move(done)](R result) {
                // Saved and put back: a message box in `done` may run another job's continuation.
                std::optional<ParamTarget> outer = std::exchange(m_jobTarget, target);
                done(std::move(result));
                m_jobTarget = std::move(outer);
            },
            whenBusy);
    }
    // The current login's camera.
    ParamTarget Target() const;
    // The camera of the job whose result is being handled; else the current login's.
    ParamTarget JobTarget() const { return m_jobTarget ? *m_jobTarget : Target(); }
    // A message box with the translated text (empty caption, OK only); with `withCancel` true only for OK.
    bool Say(const std::string& english, bool withCancel = false);
    // The translated text with `detail` (already in the user's language) on the lines under it.
    void SayWith(const std::string& english, const std::string& detail);
    // The busy window stands over the preview as part of this page: hidden with it, back with it.
    void ShowBusy(const std::string& english);
    void HideBusy();

    // Network page. Another configured device with the host and port typed, or with those the device's
    // row would hold after the write from `before` to `after`: the message, true.
    bool AddressTaken(const QV_NETWORK_CFG& before, const QV_NETWORK_CFG& after);
    // Closes the live channels of the configured device before its address is written.
    ClosedChannels CloseDeviceChannels();
    // Once the camera answers where it now is (or where it was, when it stayed): opens again what
    // CloseDeviceChannels closed, at the device's address now, each channel in its pane while that pane
    // is still free. Nothing when the row was removed or replaced meanwhile.
    void ReopenChannels(const ClosedChannels& closed);
    // Channels that stay closed (the camera was not found): one log row for the job's channel naming
    // them, and the line that says so in the message ("" when none were closed).
    std::string NoteChannelsLeftClosed(const ClosedChannels& closed);
    // The logins that look for the current camera after a write of `asked` (see LoginsAfterWrite).
    WriteLogins LoginsAfter(const QV_NETWORK_CFG& asked) const;
    const NetworkProbePlan& ProbePlan() const { return m_probePlan; }
    void SetProbePlan(const NetworkProbePlan& plan) { m_probePlan = plan; }  // tests
    // Set once the dialog has gone (a job that waits checks it).
    CWorkQueue::CancelFlag Cancelled() const { return m_worker->Cancelled(); }
    // After a network write the job's camera took and went with: its device row follows the camera where
    // it pointed at it, and the login ends when the camera moved.
    enum class RowFollow {
        kFollowed,  // followed, or had nothing to follow
        kNotSaved,  // removed, replaced, or refused by the store: the caller says so
        kClash,     // another row holds the host and port it would take: it stays, the caller says so
    };
    struct RowFollowResult {
        RowFollow result = RowFollow::kFollowed;
        std::string address;  // kClash: the "host:port" another row holds
    };
    RowFollowResult ApplyNewAddress(const QV_NETWORK_CFG& before, const QV_NETWORK_CFG& after);
    // Runs when a device row changed here, so that a page showing the devices shows the change (a write's
    // answer may come while another settings page is shown).
    void SetDevicesChanged(std::function<void()> changed) { m_devicesChanged = std::move(changed); }
    // One log row "Modify ..." for the job's channel (texts are translated here).
    void LogParamChange(const std::string& content, const std::string& about);

    // Tests and the screenshots.
    QTreeWidget* Tree() const { return m_tree; }
    liveview::CSingleVideoWnd* Preview() const { return m_preview; }
    CParamPage* Page(int index) const { return m_pages[index]; }
    CSkinButton* PageButton(int index) const { return m_buttons[index]; }
    CProgressDlg* BusyWindow() const { return m_busy; }
    int CurrentPage() const { return m_currentPage; }
    bool MotionPageShown() const { return m_motionPage; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void LayoutControls(int height);
    void PlaceBusy();
    // Everything but the busy window: its text stays readable while the rest waits.
    void EnableControls(bool enabled);
    void OnPaneNotice(int note, int x, int y);
    void LoggedIn();

    SettingsContext m_ctx;
    IQvSdk& m_sdk;
    int m_treeWidth = 250;
    QTreeWidget* m_tree = nullptr;
    liveview::CSingleVideoWnd* m_preview = nullptr;
    std::array<CSkinButton*, kParamPageCount> m_buttons{};
    std::array<CParamPage*, kParamPageCount> m_pages{};
    CMotionParamDlg* m_motion = nullptr;
    CProgressDlg* m_busy = nullptr;
    std::array<bool, 128> m_areaExpanded{};
    std::array<bool, 128> m_deviceExpanded{};
    bool m_motionPage = false;
    bool m_mouseDown = false;
    int m_currentPage = 0;
    std::optional<ParamTarget> m_jobTarget;  // set while a job's continuation runs
    NetworkProbePlan m_probePlan;
    std::function<void()> m_devicesChanged;
    // The preview as the SDK draws into it; detached before the pane goes.
    std::shared_ptr<CPreviewRelay> m_relay;
    // Declared last: the session queues its logout, then the worker is cancelled; neither waits. Jobs
    // still on the worker's thread reach neither the dialog nor the pane.
    std::unique_ptr<ParamWorker> m_worker;
    ParamSession m_session;
};

// The parameter page bound to libQVSDK, installed as the settings menu's page 2.
class CSettingsMenuDlg;
void InstallDeviceParamPage(CSettingsMenuDlg* menu, const SettingsContext& ctx);
