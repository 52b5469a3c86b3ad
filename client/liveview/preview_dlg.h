// The live-view page: the device or group tree on the left with the four panel buttons, the 16 panes
// with the toolbar under them, and the event list at the bottom. It opens and closes the channels of the
// panes (through LiveViewController), hears the engine's messages through the program's queued notify
// adapter and owns the page's threads: connect jobs, close batches, the scheduler, the disk watcher and
// the alarm sounds.
#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "client/engine/engine_apis.h"
#include "client/liveview/connect_queue.h"
#include "client/liveview/event_log.h"
#include "client/liveview/group_rotation.h"
#include "client/liveview/live_page_layout.h"
#include "client/liveview/live_tree.h"
#include "client/liveview/live_view_controller.h"
#include "client/liveview/shutdown_sequence.h"
#include "client/shell/page_widgets.h"
#include "client/store/store_types.h"

class CChannelManager;
class CProgressDlg;
class CQueuedNotify;
class CSkinButton;
class QTreeWidgetItem;

namespace liveview {

class CEventListWidget;
class CFullScreenHint;
class CLiveEngine;
class CLiveTreeWidget;
class CPreviewToolbarDlg;
class CVideoSplitWnd;
class PageThreads;

// What the page's windows of the right-hand side plug in (PTZ, preset, cruise and colour panels, the
// alarm pop-up, the pop-up video, the broadcast dialog, the floating control panel). Unset hooks leave
// the feature out; the page never waits on them.
struct LivePanelHooks {
    std::function<void(int key, int kind)> alarm;          // WM_ALARM_POPUP, kinds 0 and 1
    std::function<void()> broadcast;                       // toolbar "Voice Broadcast" after right 6
    std::function<void(QWidget* page, int pane)> controlPanel;  // pane menu "Display Control Panel"
    std::function<void()> closeControlPanel;               // leaving full screen, switching starts
    std::function<void()> closePopups;                     // the page goes: pop-ups and floating panel
};

class CPreviewDlg : public CMainPageWidget, public ILiveView {
    Q_OBJECT
  public:
    explicit CPreviewDlg(const PageContext& context);
    ~CPreviewDlg() override;

    // --- what the right-hand panels plug into ---
    // Puts `panel` in left-column place `index` (0 PTZ, 1 preset, 2 cruise, 3 colour); the page owns it.
    void AddPanel(int index, QWidget* panel);
    QWidget* Panel(int index) const { return m_panels[index]; }
    LivePanelHooks& Hooks() { return m_hooks; }
    int GetSelectedPane() const;
    CChannelManager* Engine() const { return m_engine; }
    IRights* Rights() const { return m_rights; }
    IMessages* Messages() const { return m_messages; }

    // --- IMainPage and the page's operations ---
    void FillDeviceTree() override;
    void RefreshCurrentScreenNode();
    void ShowPanel(int panel);
    void ToggleFullScreen();
    // A page switch: the panes come back from full screen whoever is logged in.
    void LeaveFullScreen() override {
        if (m_fullScreen) SetFullScreen(false);
    }
    bool IsFullScreen() const { return m_fullScreen; }
    bool IsGroupSwitching();
    bool ToggleGroupSwitching();
    void PreviousGroup() { StepGroup(false); }
    void NextGroup() { StepGroup(true); }
    void SetListMode(bool list);  // the "List" / "Group" buttons
    // One 500 ms tick of group switching (the page's timer calls it).
    void OnRotationTick();
    void OpenGroup(int group);    // a double click on a group item
    // Disconnects a channel and frees its pane (the device parameter dialog after a change).
    // The pane that showed the channel, -1 for none.
    int CloseChannel(int device, int channel);
    void ReopenChannel(int device, int channel, int pane) { m_controller->ReopenChannel(device, channel, pane); }
    // Opens what the start-up opens of one device (its channels in the saved panes of the current screen,
    // all of them with the auto connect) once its row has followed its camera to where it now answers:
    // each in its saved pane while that pane is free. Open channels stay as they are; one being opened or
    // waiting to be tried again is tried at once (after a login that runs).
    void OpenStartupChannels(int device);
    // The device table was replaced (a configuration import): jobs of rows that have gone end, panes
    // still bound to channels that are not open are freed (their keys name the old table), and the
    // channels open as the start-up opens them, by the settings and the saved screen as they are now.
    void StartOver();
    // The channels of `device` the page is connecting or will try again (not the open ones).
    std::vector<int> WantedChannels(int device) const { return m_connects->WantedChannels(device); }
    // The user edited `device`: its channels waiting for their next try are tried at once, and those the
    // edit removed are no longer wanted.
    void RetryChannels(int device) { m_connects->Recheck(device, true); }
    // Rows were deleted: channels that no longer exist are no longer wanted.
    void ForgetRemovedChannels() { m_connects->Recheck(-1, false); }
    // The tree menu of `item` as it would open now; runs a tree menu command on the tree's current item.
    std::vector<MenuEntry> TreeMenu(QTreeWidgetItem* item) const;
    void RunTreeCommand(int command);

    // --- parts, for the tests and the panels ---
    LiveViewController& Controller() { return *m_controller; }
    CVideoSplitWnd* SplitWnd() const { return m_split; }
    CPreviewToolbarDlg* Toolbar() const { return m_toolbar; }
    CLiveTreeWidget* Tree() const { return m_tree; }
    CEventListWidget* Events() const { return m_events; }
    CFullScreenHint* FullScreenHint() const { return m_fullScreenHint; }
    const MAIN_FRAME_LAYOUT& FrameLayout() const { return m_frame; }
    int closingCount() const { return m_closes.count(); }
    // Connect jobs queued or running.
    size_t connectsInFlight() const { return m_connects->inFlight(); }
    // The menu of a pane as it would open now (ids; 0 none) and its check marks, for the pane menu.
    struct PaneMenuEntry {
        int id;
        QString text;
        bool checked;
    };
    std::vector<PaneMenuEntry> PaneMenu();
    void RunPaneCommand(int id);
    // Engine message (UI thread).
    void OnEngineMessage(int message, intptr_t wparam, intptr_t lparam);

  signals:
    void paneSelected(int pane);
    // A pane notice the page has handled (note is a PaneNote), in the order they came.
    void paneNoticeHandled(int note, int wparam);
    void fullScreenChanged(bool on);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ILiveView
    void ShowSplit(int code) override;
    void RepaintPane(int pane) override;
    bool PaneHasPicture(int pane) override;
    void ResetSound() override;
    void RefreshCurrentScreen() override { RefreshCurrentScreenNode(); }
    void PaneSelected(int pane) override;
    void SetZoomCursor(bool on) override;
    void UpdateZoomDrag() override { PublishOverlay(); }
    // What the overlay on the player threads reads of the page (selection, zoom drag, OSD setting).
    void PublishOverlay();

    void BuildWidgets();
    void LayoutControls();
    void SetFullScreen(bool on);
    void OnPaneNotice(int note, int wparam, int x, int y);
    void ShowPaneMenu();
    void OnToolbarButton(int id);
    void OnTreeDrop(int itemData, QPoint point);
    void OnTreeDoubleClick(QTreeWidgetItem* item);
    void OnTreeMenu(QTreeWidgetItem* item, QPoint globalPos);
    void OnChannelState(int device, int channel);
    void OnDeviceEvent(int code, intptr_t key);
    void OnAlarmPopup(intptr_t key, intptr_t kind);
    void FillListTree();
    void FillGroupTree();
    void ApplyGroupLayout(int group);
    void StepGroup(bool next);
    void SwitchGroup(bool next);
    void StopSwitching();
    void ConnectItem(QTreeWidgetItem* item, bool connect);
    void StartClose(int device, int channel);
    void SetChannelManualRecord(int device, int channel, int command);
    void ApplyToDevices(const std::vector<int>& devices, int command, const std::string& timeText);
    void LogTreeCommand(int command, QTreeWidgetItem* item);
    void AutoConnect();
    // The start-up's connects over the saved panes `saved` (database IDs, -1 for none).
    std::vector<PlanItem> StartupPlan(const std::array<int, kPaneCount>& saved) const;
    // Opens what the start-up opens of `device` (-1: of every device) that is not open yet.
    void OpenStartupPlan(int device);
    void Shutdown();
    PaneWindow PaneWindowOf(int pane) const;
    void Message(const char* english);
    QString Tr(const char* english) const;

    CChannelManager* m_engine;
    IRights* m_rights;
    IMessages* m_messages;
    CQueuedNotify* m_notify = nullptr;
    std::unique_ptr<CQueuedNotify> m_ownNotify;  // when the engine has no queued adapter (tests)
    std::unique_ptr<CLiveEngine> m_live;
    std::unique_ptr<IConnectClock> m_clock;
    std::unique_ptr<ConnectQueue> m_connects;
    CloseBatch m_closes;
    std::vector<std::thread> m_closeThreads;
    std::unique_ptr<LiveViewController> m_controller;
    std::unique_ptr<PageThreads> m_threads;
    ShutdownSequence m_shutdown;
    LivePanelHooks m_hooks;

    // Widgets.
    CLiveTreeWidget* m_tree = nullptr;
    CSkinButton* m_listButton = nullptr;
    CSkinButton* m_groupButton = nullptr;
    std::array<CSkinButton*, kPanelCount> m_panelButtons{};
    std::array<QWidget*, kPanelCount> m_panels{};
    CSkinButton* m_strip = nullptr;
    CVideoSplitWnd* m_split = nullptr;
    CPreviewToolbarDlg* m_toolbar = nullptr;
    CEventListWidget* m_events = nullptr;
    CFullScreenHint* m_fullScreenHint = nullptr;
    QPointer<CProgressDlg> m_progress;  // while a disconnect batch runs

    // State.
    MAIN_FRAME_LAYOUT m_frame{1, 1, -1};
    bool m_fullScreen = false;
    std::array<int, kPaneCount> m_savedPanes{};
    std::array<int, kPaneCount> m_listPanes{};
    std::array<bool, 1000> m_areaExpanded{};
    std::array<bool, kMaxDevices> m_deviceExpanded{};
    bool m_groupMode = false;
    std::array<GROUP_INFO, kGroupCopies> m_groups{};
    GroupRotation m_rotation;
    QTimer m_rotationTimer;
    EventLog m_eventLog;
    bool m_closing = false;
};

}  // namespace liveview

// The live-view page as the main window's page factory builds it.
CMainPageWidget* MakeLiveViewPage(const PageContext& context);
