#pragma once
// CPlaybackDlg: the playback page. Time mode: a day on the calendar, channels from the device tree into
// four panes, their recordings as rows of the time bar, a click on the bar plays a pane from that second.
// File mode: the picker's channel, day and times search the recording folders, and a double click plays
// one file. PlaybackSession decides what the panes do; this page wires the windows to it.
#include <QTimer>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "client/playback/file_mode_search.h"
#include "client/playback/playback_bar.h"
#include "client/playback/playback_session.h"
#include "client/shell/page_widgets.h"

class CDataStore;
class CDragTreeCtrl;
class CMonthCalendarWnd;
class CQueuedNotify;
class CRecordSearchDlg;
class CSkinButton;
class CSkinComboBox;
class CSkinListCtrl;
class CTimeBar;
class QTreeWidgetItem;
namespace liveview {
class CFullScreenHint;
class CVideoPane;
class CVideoSplitWnd;
}  // namespace liveview

struct PlaybackDeps {
    CDataStore* store = nullptr;   // record lists, day marks, area repairs and the snapshot log
    IPlayerApi* player = nullptr;  // null: the player library
    std::function<void(const QString&)> showMessage;  // null: the modal message box
    std::function<time_t()> now;                      // null: the client's current time
    // Whether a drive letter is this client's to write into now; null: the last drive check found it
    // usable (DriveReports), so the window never waits on a disk that does not answer.
    std::function<bool(char letter)> driveHeld;
    // Where a file is opened; null: on its drive's own thread (DriveWorkers).
    DriveRunner driveRunner;
};

class CPlaybackDlg : public CMainPageWidget, public IPlaybackPage, public IPlaybackBarOwner {
  public:
    explicit CPlaybackDlg(const PlaybackDeps& deps, QWidget* parent = nullptr);
    ~CPlaybackDlg() override;

    // IMainPage.
    void Activate() override;
    void StopAllPlayback() override;
    void StartRefreshTimer() override { m_timer.start(500); }
    void StopRefreshTimer() override { m_timer.stop(); }
    void FillDeviceTree() override;
    void LeaveFullScreen() override {
        if (m_fullScreen) ToggleFullScreen();
    }

    void SetMode(bool fileMode);
    bool FileMode() const { return m_session->FileMode(); }
    // Lists the picker's files off the window; the list fills when the drives answered (or the bound
    // passed: the drives that did not answer are named).
    void OnSearchFiles();
    bool Searching() const { return m_searching; }
    void OnFileListDblClk(int row);
    void ToggleLeftPanel();
    void OnTimer();

    // IPlaybackBarOwner: the bar's commands on the selected pane.
    void TogglePlayPause() override { m_session->TogglePlayPause(); }
    void StopSelectedPane() override { m_session->StopSelectedPane(); }
    void StepSelectedPane() override { m_session->StepSelectedPane(); }
    void TakeSnapshot() override;
    bool SetMute(bool mute) override { return m_session->SetMute(mute); }
    void SetSpeed(int rate) override { m_session->SetSpeed(rate); }
    void GotoTime(int second) override { m_session->SeekPaneToTime(m_session->Selected(), second); }
    void SetVolume(int percent) override { m_session->SetVolume(percent); }
    void SeekSelectedPercent(int percent) override { m_session->SeekSelectedPercent(percent); }
    bool ToggleZoomMode() override;
    void ToggleFullScreen() override;
    void ToggleTimeBar() override;
    void SetPositionDrag(bool dragging) override { m_positionDrag = dragging; }

    // The stored path of the last snapshot ("" before any).
    const std::string& LastSnapshot() const { return m_lastSnapshot; }
    PlaybackSession& Session() { return *m_session; }
    CPlaybackBarDlg* Bar() const { return m_bar; }
    CTimeBar* TimeBar() const { return m_timeBar; }
    CRecordSearchDlg* Picker() const { return m_picker; }
    CDragTreeCtrl* Tree() const { return m_tree; }
    CMonthCalendarWnd* Calendar() const { return m_calendar; }
    CSkinComboBox* KindBox() const { return m_kindBox; }
    CSkinListCtrl* FileList() const { return m_fileList; }
    liveview::CVideoSplitWnd* SplitWnd() const { return m_split; }
    liveview::CFullScreenHint* FullScreenHint() const { return m_fullScreenHint; }
    liveview::CVideoPane* Pane(int pane) const;
    CSkinButton* SearchButton() const { return m_searchButton; }
    bool LeftPanelShown() const { return m_leftPanel; }
    // The tree item of a channel, or null.
    QTreeWidgetItem* ChannelItem(int key) const;

  protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // IPlaybackPage.
    const FILE_RECORD_INFO* ListHead(int pane) override;
    void QueryList(int pane, int key) override;
    void FreeList(int pane) override;
    PaneWindow PaneWindowOf(int pane) override;
    void ShowPlayFailed() override;
    void ShowFileEmpty() override;
    void ShowDiskNotAnswering() override;
    void ShowFileDamaged() override;
    void ShowChannelOpen() override;
    void RepaintPane(int pane) override;
    void SetPlayCheck(bool on) override { m_bar->SetPlayCheck(on); }
    void ResetBar() override;
    void ClearBarTime() override;
    void SetRowLabel(int pane, int key) override;
    void RefreshTimeBar() override;

    void Layout();
    void ShowSearchResult(const FileModeResult& result);
    void LoadDayMarks();
    void OnPaneNotice(int note, int pane, int x, int y);
    void OnTreeDrop(QPoint point);
    void SyncBarToPane(bool afterMenu);
    void ShowPaneMenu();
    void PublishDrag();
    static int DrawCallback(PlayerHandle player, void* dc, int cw, int ch, int ow, int oh, int mx, int my,
                            intptr_t, intptr_t, intptr_t user);
    int KeyOfItem(const QTreeWidgetItem* item) const;
    time_t Now() const;

    PlaybackDeps m_deps;
    std::unique_ptr<CQueuedNotify> m_notify;
    CDragTreeCtrl* m_tree;
    CSkinButton* m_panelButton;
    CSkinButton* m_timeButton;
    CSkinButton* m_fileButton;
    CSkinButton* m_searchButton;
    CSkinComboBox* m_kindBox;
    CSkinListCtrl* m_fileList;
    liveview::CVideoSplitWnd* m_split;
    liveview::CFullScreenHint* m_fullScreenHint;
    CTimeBar* m_timeBar;
    CMonthCalendarWnd* m_calendar;
    CPlaybackBarDlg* m_bar;
    CRecordSearchDlg* m_picker;
    std::unique_ptr<PlaybackSession> m_session;
    QTimer m_timer;
    QTimer m_openWatch;
    // How long FILE mode's search waits for the drives.
    static constexpr std::chrono::milliseconds kSearchBound{2000};
    std::thread m_searchThread;
    bool m_searching = false;
    bool m_leftPanel = true;
    bool m_timeBarShown = true;
    bool m_positionDrag = false;
    bool m_activated = false;
    bool m_fullScreen = false;
    int m_fileModeKey = -1;
    std::string m_lastSnapshot;

    // What the draw callback reads on the players' threads, published by the UI thread.
    struct DragShared {
        std::mutex lock;
        PlayerHandle player = 0;
        bool drawing = false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    } m_drag;
};

// The page as the main window's page factory builds it.
CMainPageWidget* MakePlaybackPage(const PageContext& context);
