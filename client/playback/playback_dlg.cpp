/*
 * Runs the playback page: it turns clicks, drops and menu choices into calls on one
 * PlaybackSession, which holds the panes' players, and answers that session's requests for lists,
 * messages and repaints. In time mode record lists come from the store for the calendar's day; in
 * file mode a search thread lists the drives and queues its result back. Player events arrive
 * through the notify object and are handed on to the session by message number. The player thread
 * shares only the locked drag state, which PublishDrag() must refresh after changes to the
 * selection, the zoom mode or the drag.
 */
#include "client/playback/playback_dlg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/liveview/full_screen_hint.h"
#include "client/liveview/overlay_geometry.h"
#include "client/liveview/video_split_wnd.h"
#include "client/playback/file_mode_search.h"
#include "client/playback/page_layout.h"
#include "client/playback/playback_texts.h"
#include "client/playback/record_search_dlg.h"
#include "client/playback/time_bar.h"
#include "client/shell/area_tree_items.h"
#include "client/shell/controls/message_box.h"
#include "client/shell/controls/month_calendar.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/current_user.h"
#include "client/shell/queued_notify.h"
#include "client/store/data_store.h"
#include "platform/app_folder.h"
#include "platform/clock.h"
#include "platform/drive_reports.h"
#include "platform/drive_workers.h"
#include "platform/text_convert.h"

namespace {

// In COLORREF order, with blue in the highest of the three bytes: red 0x0C, green 0x12, blue 0x16.
constexpr uint32_t kPageBackground = 0x0016120C;
// Shared skin bitmaps: the left panel switch, the "Search" strip, the mode pair.
constexpr int kPanelSwitchBitmap = 13, kSearchBitmap = 15, kModeBitmap = 16;
// Context menu commands.
enum : int {
    // These values must stay nonzero, because ShowPaneMenu() uses 0 for a menu closed without a
    // choice.
    kMenuFullScreen = 1525,
    kMenuAutoAdjust = 1526,
    kMenuPhoto = 1527,
    kMenuStop = 1530,
    kMenuStopAll = 1531
};

// The id becomes the object name as text, so a control can be looked up by its number. A skin
// bitmap that did not load is left out and the button still works with its text.
CSkinButton* SkinnedButton(QWidget* parent, int id, const QString& text, CSkinButton::Kind kind, int bitmap) {
    auto* b = new CSkinButton(text, parent, kind);
    b->setObjectName(QString::number(id));
    if (!g_SkinBitmaps[bitmap].isNull()) b->SetBitmap(g_SkinBitmaps[bitmap]);
    b->SetTextColor(0xFFFFFF);
    return b;
}

}  // namespace

// Builds the child windows first, then the notify object, then the session that is given a pointer
// to it, and only then the connections that use the session. Layout() comes last because it places
// the windows made here.
CPlaybackDlg::CPlaybackDlg(const PlaybackDeps& deps, QWidget* parent)
    : CMainPageWidget(parent), m_deps(deps) {
    // The player interface and the message function get defaults here, so the rest of the page
    // uses them without a test. The clock, the drive runner and the held-drive test may stay empty
    // and are tested where they are used.
    if (!m_deps.player) m_deps.player = DefaultPlayerApi();
    if (!m_deps.showMessage)
        m_deps.showMessage = [this](const QString& text) { ShowMessageBox(text, QString(), false, this); };
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fromColorRef(kPageBackground));
    setPalette(pal);

    m_timeButton = SkinnedButton(this, 1351, PbText("Time"), CSkinButton::kRadioButton, kModeBitmap);
    m_fileButton = SkinnedButton(this, 1352, PbText("FILE"), CSkinButton::kRadioButton, kModeBitmap);
    m_searchButton = SkinnedButton(this, 1042, PbText("Search"), CSkinButton::kPushButton, kSearchBitmap);
    m_timeButton->setChecked(true);
    m_panelButton = SkinnedButton(this, 1030, QString(), CSkinButton::kCheckBox, kPanelSwitchBitmap);

    m_bar = new CPlaybackBarDlg(this, this);
    m_picker = new CRecordSearchDlg(this);
    m_picker->hide();
    m_picker->showMessage = [this](const QString& text) { m_deps.showMessage(text); };
    m_calendar = new CMonthCalendarWnd(this);
    m_calendar->setObjectName("105");

    m_tree = new CDragTreeCtrl(this);
    m_tree->setObjectName("1000");
    m_tree->SetDropTarget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);

    m_fileList = new CSkinListCtrl(this);
    m_fileList->setObjectName("1216");
    m_fileList->setColumnCount(2);
    m_fileList->setHorizontalHeaderLabels({QString(), QString()});
    m_fileList->setColumnWidth(0, 0);
    m_fileList->setColumnHidden(0, true);  // the full path, kept out of sight
    m_fileList->setColumnWidth(1, 210);
    m_fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileList->verticalHeader()->hide();
    // The whole name must show: its time of day is what the user picks by.
    m_fileList->horizontalHeader()->setStretchLastSection(true);
    QFont small = m_fileList->font();
    small.setPixelSize(11);
    m_fileList->setFont(small);
    m_fileList->hide();
    if (!g_SkinBitmaps[1].isNull()) {
        AttachSkinScrollBars(m_tree, g_SkinBitmaps[1]);
        AttachSkinScrollBars(m_fileList, g_SkinBitmaps[1]);
    }

    m_split = new liveview::CVideoSplitWnd(this);
    m_split->setObjectName("2101");
    m_timeBar = new CTimeBar(this);
    m_timeBar->setObjectName("2102");
    m_split->SetSplit(2);
    // In full screen the split window is a top-level window, so its key presses no longer travel
    // up to the page; the filter lets eventFilter() see Escape there.
    m_split->installEventFilter(this);
    m_fullScreenHint = new liveview::CFullScreenHint(this);

    m_kindBox = new CSkinComboBox(this);
    m_kindBox->setObjectName("1226");
    // The order of the entries matters: the index itself is handed to the store as the record kind
    // in QueryList(), and to the file search in OnSearchFiles().
    for (const char* k : {"All Record", "Manual", "Alarm", "Plan"}) m_kindBox->addItem(PbText(k));
    m_kindBox->setCurrentIndex(0);

    m_notify = std::make_unique<CQueuedNotify>();
    m_session = std::make_unique<PlaybackSession>(m_deps.player, this, m_notify.get());
    m_session->SetDrawCallback(&CPlaybackDlg::DrawCallback, reinterpret_cast<intptr_t>(this));
    if (m_deps.driveRunner) m_session->SetDriveRunner(m_deps.driveRunner);
    m_notify->SetTarget(this, [this](int message, intptr_t wparam, intptr_t lparam) {
        if (message == WM_PLAYER_MESSAGE) m_session->OnEndOfFile(wparam, static_cast<uint32_t>(lparam));
        if (message == WM_PLAYER_FILE_RELEASED) m_session->OnFileReleased(wparam);
        // An open result packs two numbers into lparam, the open count in the upper 32 bits and a
        // signed code in the lower 32. For example 0x00000005FFFFFFFF gives count 5 and code -1.
        const auto openCount = static_cast<uint32_t>(static_cast<uint64_t>(lparam) >> 32);
        if (message == WM_PLAYER_FILE_OPENED)
            m_session->OnFileOpened(wparam, openCount, static_cast<int32_t>(static_cast<uint64_t>(lparam)));
        if (message == WM_PLAYER_DISK_SILENT)
            m_session->OnDiskNotAnswering(wparam, static_cast<uint32_t>(lparam));
        if (message == WM_PLAYER_FILE_DAMAGED)
            m_session->OnFileDamaged(wparam, static_cast<uint32_t>(lparam));
    });
    // An open out on a drive's thread is given up once its disk has not answered for the bound.
    m_openWatch.setInterval(250);
    // Polled four times a second, so giving up can come about 250 ms after the bound has passed.
    connect(&m_openWatch, &QTimer::timeout, this, [this] { m_session->CheckPendingOpens(); });
    m_openWatch.start();

    connect(m_timeButton, &QAbstractButton::clicked, this, [this] { SetMode(false); });
    connect(m_fileButton, &QAbstractButton::clicked, this, [this] { SetMode(true); });
    connect(m_searchButton, &QAbstractButton::clicked, this, [this] { OnSearchFiles(); });
    connect(m_panelButton, &QAbstractButton::clicked, this, [this] { ToggleLeftPanel(); });
    // Qt emits activated only for a choice by the user, so setCurrentIndex() in Activate() does
    // not load the lists through here. In file mode the choice just waits for the next search,
    // which reads the box itself.
    connect(m_kindBox, &QComboBox::activated, this, [this] {
        if (!FileMode()) m_session->LoadPaneFiles(-1, true);
    });
    // A changed date loads the lists again for the new day. The day marks are read per month, so
    // they are fetched again only when the calendar reports 1.
    connect(m_calendar, &CMonthCalendarWnd::WM_CALENDAR_CHANGED, this, [this](int wparam, int) {
        m_session->LoadPaneFiles(-1, true);
        if (wparam == 1) LoadDayMarks();
    });
    // Qt reports the item clicked, which is the one selected when the click is handled.
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { m_session->OnTreeClick(KeyOfItem(item)); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { m_session->OnTreeDblClk(KeyOfItem(item)); });
    connect(m_tree, &CDragTreeCtrl::WM_TREE_DROP, this, [this](int, QPoint point) { OnTreeDrop(point); });
    connect(m_fileList, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OnFileListDblClk(row); });
    // Queued, so the split window's own mouse handler has returned before OnPaneNotice() runs.
    // That matters because the handler may open a menu with an event loop of its own, and the menu
    // can move the split window to another parent.
    connect(m_split, &liveview::CVideoSplitWnd::paneNotice, this, &CPlaybackDlg::OnPaneNotice,
            Qt::QueuedConnection);
    m_timeBar->onSeek = [this](int pane, int second) { m_session->SeekPaneToTime(pane, second); };
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    Layout();
}

CPlaybackDlg::~CPlaybackDlg() {
    // The search waits for its drives at most its bound; its result, queued to this page, is dropped.
    if (m_searchThread.joinable()) m_searchThread.join();
    // A full-screen split window is a window of its own: it comes back so it goes with the page.
    if (m_fullScreen) {
        // Without a parent nothing would delete the split window. Hiding it first keeps it from
        // flashing up inside a page that is going away.
        m_fullScreen = false;
        m_split->hide();
        m_split->setParent(this);
    }
    m_timer.stop();
    StopAllPlayback();
    // The players go before the panes they draw into and the notify window they post to.
    m_session.reset();
    m_notify.reset();
}

time_t CPlaybackDlg::Now() const {
    return m_deps.now ? m_deps.now() : EngineNow();
}

// --- layout and modes ---

void CPlaybackDlg::Layout() {
    // The windows array must keep the order of the kPb indexes, since places[i] is applied to
    // windows[i]. A window moved in one and not in the other would get its neighbour's place.
    const auto places = playbackPageLayout(width(), height(), m_leftPanel, m_timeBarShown, FileMode());
    QWidget* windows[kPbWindowCount] = {m_tree,     m_timeButton, m_fileButton, m_kindBox,
                                        m_calendar, m_picker,     m_fileList,   m_searchButton,
                                        m_bar,      m_split,      m_timeBar,    m_panelButton};
    for (int i = 0; i < kPbWindowCount; ++i) {
        const PagePlace& p = places[i];
        // While the split window fills a screen, its place in the page goes to the hint, and its
        // own geometry and visibility are left alone. ToggleFullScreen() calls Layout() again on
        // the way back to restore them.
        if (i == kPbSplit && m_fullScreen) {
            m_fullScreenHint->setGeometry(p.x, p.y, p.w, p.h);
            continue;
        }
        // A hidden window keeps its last geometry; it gets a new one when it is next shown.
        if (p.shown) windows[i]->setGeometry(p.x, p.y, p.w, p.h);
        windows[i]->setVisible(p.shown);
    }
    update();
}

void CPlaybackDlg::resizeEvent(QResizeEvent*) {
    Layout();
}

void CPlaybackDlg::ToggleLeftPanel() {
    m_leftPanel = !m_leftPanel;
    Layout();
}

void CPlaybackDlg::ToggleTimeBar() {
    m_timeBarShown = !m_timeBarShown;
    Layout();
}

// Both buttons are set even if the mode stays the same, because the click may already have changed
// their checks. On a real change playback is stopped while the session is still in the old mode,
// and Layout() runs last because the places depend on the new one.
void CPlaybackDlg::SetMode(bool fileMode) {
    m_timeButton->setChecked(!fileMode);
    m_fileButton->setChecked(fileMode);
    if (fileMode == FileMode()) return;
    StopAllPlayback();
    m_bar->SetSoundState(true, 0);
    m_bar->SetFileMode(fileMode);
    m_session->SetFileMode(fileMode);
    if (fileMode) {
        m_picker->Reset(Now());
        m_fileList->setRowCount(0);
        m_bar->SetTime(0, 0);
    }
    Layout();
}

// Puts the page into its starting state: time mode, today's date, all record kinds, zoom off and
// the sound muted. The calendar is set before LoadDayMarks(), which reads the year and month back
// from it, and the session is activated last, when the date and kind that QueryList() reads are in
// place.
void CPlaybackDlg::Activate() {
    SetMode(false);
    FillDeviceTree();
    const struct tm today = LocalTime(Now());
    m_calendar->SetDate(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    m_calendar->update();
    m_timeBar->ResetZoom();
    LoadDayMarks();
    m_kindBox->setCurrentIndex(0);
    m_timeButton->setChecked(true);
    m_timeBar->Refresh();
    // The session offers only a toggle, so it is called only when zoom is on; an unconditional
    // call would switch it on.
    if (m_session->ZoomMode()) m_session->ToggleZoomMode();
    PublishDrag();
    m_bar->SetPlayCheck(false);
    m_bar->SetZoomCheck(false);
    m_bar->SetSoundState(true, 0);
    // From here on StopAllPlayback() does its work; before the first activation it returns at
    // once.
    m_activated = true;
    m_session->Activate();
}

void CPlaybackDlg::LoadDayMarks() {
    uint16_t y = 0, m = 0, d = 0;
    m_calendar->GetDate(&y, &m, &d);
    // The marks start at zero and all 31 are written, so without a store, or for a month without
    // records, the marks of the month shown before are cleared.
    char marks[31] = {};
    if (m_deps.store) m_deps.store->GetRecordDays(y, m, marks);
    for (int i = 0; i < 31; ++i) m_calendar->SetDayMark(i, marks[i] ? 1 : 0);
    m_calendar->update();
}

void CPlaybackDlg::StopAllPlayback() {
    if (!m_activated) return;
    // The stops can take a moment each: the window is painted before they start.
    CProgressDlg progress(nullptr);
    // Keeps the keyboard focus where it is while the progress window is up.
    progress.setAttribute(Qt::WA_ShowWithoutActivating);
    progress.SetText(QString(), PbText("Stopping playback, please wait ..."));
    progress.show();
    if (QWidget* w = window()) progress.move(w->geometry().center() - progress.rect().center());
    // repaint() draws at once; update() would wait for the event loop, which gets no turn before
    // the stops begin.
    progress.repaint();
    setEnabled(false);
    m_session->StopAllPlayback();
    setEnabled(true);
}

// Escape and both Enter keys are accepted without any action, so they do not travel on to a parent
// window that might close or confirm on them.
void CPlaybackDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return e->accept();
    QWidget::keyPressEvent(e);
}

// --- device tree ---

void CPlaybackDlg::FillDeviceTree() {
    m_tree->clear();
    DeviceTreeOptions options{DeviceLabel::kNameOrHostPort, true};
    options.unassignedAtTop = false;
    const DeviceTree tree = BuildDeviceTree(g_AreaList, g_DeviceTable, options);
    ApplyAreaResets(m_deps.store, tree.resetAreas);
    AddTreeNodes(m_tree, nullptr, tree.roots, false);
    // Items with data below kDeviceItemBase are opened. The items from that base upward start
    // folded, which keeps a long channel list out of the way.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (CSkinTreeCtrl::GetItemData(*it) < kDeviceItemBase) (*it)->setExpanded(true);
}

// Returns slot * 128 + channel for a channel item, and -1 for no item, a top-level item, another
// kind of item or a slot not in use. Channel items carry 2000 and up, their device items 1000 and
// up: item 2005 under 1003 gives 3 * 128 + 5 = 389. Others take the key apart again with / 128 and
// % 128.
int CPlaybackDlg::KeyOfItem(const QTreeWidgetItem* item) const {
    if (!item || !item->parent()) return -1;
    const int data = CSkinTreeCtrl::GetItemData(item);
    const int parentData = CSkinTreeCtrl::GetItemData(item->parent());
    if (data < 2000 || data > 2999 || parentData < 1000 || parentData > 1999) return -1;
    const int slot = parentData % 1000, channel = data % 1000;
    if (slot >= kMaxDevices || channel >= kMaxChannels || !IsSlotUsed(g_DeviceTable[slot])) return -1;
    return slot * 128 + channel;
}

// Walks the whole tree and returns the first match, or nullptr. The key must be a real one: -1
// would match the first item that is not a channel.
QTreeWidgetItem* CPlaybackDlg::ChannelItem(int key) const {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (KeyOfItem(*it) == key) return *it;
    return nullptr;
}

void CPlaybackDlg::OnTreeDrop(QPoint point) {
    // The point is in page coordinates, like the geometry of the split window, and is then made
    // relative to that window: a drop at (300, 100) with the split at (230, 40) tests (70, 60).
    if (FileMode() || !m_split->geometry().contains(point)) return;
    const QPoint inSplit = point - m_split->pos();
    const int pane = m_split->HitTestPane(inSplit.x(), inSplit.y());
    if (pane < 0 || pane >= kPlaybackPanes) return;
    // The signal brings only a point, so the dropped channel is taken from the tree's current
    // item. Anything but a channel gives -1 and the drop is ignored.
    const int key = KeyOfItem(m_tree->currentItem());
    if (key < 0) return;
    m_session->OnDrop(pane, key);
    PublishDrag();
}

// --- IPlaybackPage ---

const FILE_RECORD_INFO* CPlaybackDlg::ListHead(int pane) {
    // The pane indexes the global lists directly, so it must be a valid pane number.
    return g_RecordFileLists[pane];
}

void CPlaybackDlg::QueryList(int pane, int key) {
    if (!m_deps.store) return;
    uint16_t y = 0, m = 0, d = 0;
    m_calendar->GetDate(&y, &m, &d);
    wchar_t day[32];
    // Month and day are padded to two digits, so month 3 and day 7 end the text with "_03_07".
    std::swprintf(day, 32, L"%d_%02d_%02d", y, m, d);
    // Negative keys are tested first because integer division rounds toward zero: -1 / 128 is 0,
    // which would ask for the first device instead of none.
    const int slot = key < 0 ? -1 : key / 128, channel = key < 0 ? -1 : key % 128;
    m_deps.store->QueryRecordFiles(slot, channel, pane, m_kindBox->currentIndex(), day);
}

void CPlaybackDlg::FreeList(int pane) {
    if (m_deps.store) m_deps.store->FreeRecordFileList(pane);
}

liveview::CVideoPane* CPlaybackDlg::Pane(int pane) const {
    return m_split->pane(pane);
}

PaneWindow CPlaybackDlg::PaneWindowOf(int pane) {
    return m_split->pane(pane)->paneWindow();
}

void CPlaybackDlg::ShowPlayFailed() {
    m_deps.showMessage(PbText("Play failed, the file may no longer exist!"));
}

void CPlaybackDlg::ShowFileEmpty() {
    m_deps.showMessage(PbText(kFileEmptyText));
}

void CPlaybackDlg::ShowDiskNotAnswering() {
    m_deps.showMessage(PbText(kDiskNotAnsweringText));
}

void CPlaybackDlg::ShowFileDamaged() {
    m_deps.showMessage(PbText(kFileDamagedText));
}
void CPlaybackDlg::ShowChannelOpen() {
    m_deps.showMessage(PbText("Channel playback has been opened!"));
}

void CPlaybackDlg::RepaintPane(int pane) {
    m_split->pane(pane)->update();
}

void CPlaybackDlg::ResetBar() {
    m_bar->SetPlayCheck(false);
    m_bar->SetSpeedFromRate(0);
    m_bar->SetSoundState(true, 0);
    if (FileMode()) m_bar->SetTime(0, 0);
}

void CPlaybackDlg::ClearBarTime() {
    if (FileMode()) m_bar->SetTime(0, 0);
}

// A negative key or a device without a name clears the label. Channels count from 0 in the key and
// from 1 on screen, so key 389 is labelled with the name of slot 3 and "-C6".
void CPlaybackDlg::SetRowLabel(int pane, int key) {
    QString label;
    const int slot = key < 0 ? -1 : key / 128;
    if (slot >= 0 && slot < kMaxDevices && g_DeviceTable[slot].NAME[0] != L'\0')
        label = QString("%1-C%2").arg(QString::fromWCharArray(g_DeviceTable[slot].NAME)).arg(key % 128 + 1);
    m_timeBar->SetRowLabel(pane, label);
}

void CPlaybackDlg::RefreshTimeBar() {
    m_timeBar->Refresh();
}

// --- panes ---

void CPlaybackDlg::OnPaneNotice(int note, int pane, int x, int y) {
    using liveview::PaneNote;
    if (pane < 0 || pane >= kPlaybackPanes) return;
    switch (PaneNote(note)) {
        case PaneNote::LButtonDown:
            // Selection comes first, because SyncBarToPane() reads the selected pane and the bar
            // would otherwise show the pane left behind.
            m_session->Select(pane);
            if (m_session->ZoomMode()) m_split->setCursor(Qt::CrossCursor);
            SyncBarToPane(false);
            // The casts keep the low 16 bits with their sign, so a coordinate that arrives as
            // 65533 is read as -3, a point just outside the pane.
            m_session->ZoomPress(pane, int16_t(x), int16_t(y));
            break;
        case PaneNote::RButtonDown:
            m_session->Select(pane);
            // The drag is ended and published before the menu opens. The menu blocks this method
            // until it closes, and a rectangle still published would be drawn onto the picture all
            // that time.
            m_session->CancelDrag();
            PublishDrag();
            ShowPaneMenu();
            break;
        case PaneNote::MouseMove:
            if (m_session->ZoomMode()) m_split->setCursor(Qt::CrossCursor);
            m_session->ZoomMove(pane, int16_t(x), int16_t(y));
            break;
        case PaneNote::LButtonUp:
            m_session->ZoomRelease();
            break;
        case PaneNote::DblClk:
            m_session->CancelDrag();
            break;
    }
    if (!m_session->ZoomMode()) m_split->unsetCursor();
    PublishDrag();
}

// The bar follows the selected pane: its play state, speed and sound.
void CPlaybackDlg::SyncBarToPane(bool afterMenu) {
    // After the menu the bar is only partly updated: the play check can be set but not cleared,
    // and the sound is written only if the pane is muted. Without a player the sound is then left
    // as it is. A press on a pane updates everything.
    const int pane = m_session->Selected();
    const PlayerHandle h = m_session->Pane(pane).player;
    if (h == 0) {
        m_bar->SetPlayCheck(false);
        m_bar->SetSpeedFromRate(0);
        if (!afterMenu) m_bar->SetSoundState(true, 0);
        if (FileMode()) m_bar->SetTime(0, 0);
        return;
    }
    const bool playing = m_session->State(pane) == kPlayerPlaying;
    if (!afterMenu || playing) m_bar->SetPlayCheck(playing);
    // Rate 0 is the code for normal speed, so that is shown if the player leaves the value
    // untouched.
    int rate = 0;
    m_deps.player->GetRate(h, &rate);
    m_bar->SetSpeedFromRate(rate);
    bool muted = true;
    int volume = 0;
    if (m_session->SoundState(&muted, &volume) && (!afterMenu || muted)) m_bar->SetSoundState(muted, volume);
}

void CPlaybackDlg::ShowPaneMenu() {
    const int pane = m_session->Selected();
    const PlayerHandle h = m_session->Pane(pane).player;
    QMenu menu(this);
    QAction* full = menu.addAction(PbText("Full Screen"));
    full->setCheckable(true);
    full->setChecked(m_fullScreen);
    full->setData(kMenuFullScreen);
    QAction* adjust = menu.addAction(PbText("Auto Adjust"));
    adjust->setCheckable(true);
    adjust->setChecked(h != 0 && m_deps.player->GetAutoAdjust(h) != 0);
    adjust->setData(kMenuAutoAdjust);
    menu.addAction(PbText("Photo"))->setData(kMenuPhoto);
    menu.addAction(PbText("Stop Playing"))->setData(kMenuStop);
    menu.addAction(PbText("Stop Playing All"))->setData(kMenuStopAll);
    // exec() runs an event loop until the menu closes and returns null when nothing was chosen,
    // which the switch below takes as 0.
    QAction* chosen = menu.exec(QCursor::pos());
    SyncBarToPane(true);
    switch (chosen ? chosen->data().toInt() : 0) {
        case kMenuFullScreen:
            ToggleFullScreen();
            break;
        case kMenuAutoAdjust:
            // The handle is read again rather than reusing h, because messages handled while the
            // menu was open may have ended the pane's playback.
            if (const PlayerHandle p = m_session->Pane(pane).player) m_deps.player->ToggleAutoAdjust(p);
            RepaintPane(pane);
            break;
        case kMenuPhoto:
            TakeSnapshot();
            break;
        case kMenuStop:
            StopSelectedPane();
            break;
        case kMenuStopAll:
            StopAllPlayback();
            break;
        default:
            break;
    }
}

void CPlaybackDlg::ToggleFullScreen() {
    // The split window leaves the page for a screen of its own and comes back.
    m_fullScreen = !m_fullScreen;
    if (m_fullScreen) {
        QScreen* screen = window()->screen();
        // Taken before the split window loses its parent, since afterwards its geometry is in
        // screen coordinates. The hint is shown at this place in the page.
        const QRect place = m_split->geometry();
        // Changing the parent or a window flag hides a widget in Qt, so both come before
        // showFullScreen(). With no parent the split window is nobody's child until it returns
        // here or in the destructor.
        m_split->setParent(nullptr);
        m_split->setWindowFlag(Qt::FramelessWindowHint);
        // The whole screen even where no window manager honours the full-screen state.
        if (screen) m_split->setGeometry(screen->geometry());
        m_split->showFullScreen();
        // The window needs the keyboard focus for Escape to reach eventFilter().
        m_split->activateWindow();
        m_split->setFocus();
        m_fullScreenHint->ShowAt(place);
    } else {
        m_fullScreenHint->hide();
        // Changing the parent hides the window, hence the show(). m_fullScreen is already false,
        // so Layout() then puts it back into its place in the page.
        m_split->setParent(this);
        m_split->show();
        Layout();
    }
}

bool CPlaybackDlg::eventFilter(QObject* watched, QEvent* event) {
    // Escape on the full-screen split window brings it back into the page.
    if (watched == m_split && m_fullScreen && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ToggleFullScreen();
        return true;
    }
    return CMainPageWidget::eventFilter(watched, event);
}

bool CPlaybackDlg::ToggleZoomMode() {
    const bool on = m_session->ToggleZoomMode();
    if (!on) m_split->unsetCursor();
    PublishDrag();
    return on;
}

// Copies the session's drag state to where the player thread can read it, since DrawCallback()
// must not look into the session itself. All fields change under one lock, so the callback cannot
// pair a new player with an old rectangle. A caller that changes the selection, the zoom mode or
// the drag and skips this leaves the old rectangle on the picture.
void CPlaybackDlg::PublishDrag() {
    std::lock_guard<std::mutex> lock(m_drag.lock);
    const int pane = m_session->Selected();
    m_drag.player = pane >= 0 && pane < kPlaybackPanes ? m_session->Pane(pane).player.load() : 0;
    m_drag.drawing = m_session->ZoomMode() && m_session->Dragging();
    m_session->DragRect(&m_drag.x0, &m_drag.y0, &m_drag.x1, &m_drag.y1);
}

// Player thread: the zoom rectangle being dragged, drawn onto the picture before the pane gets it.
int CPlaybackDlg::DrawCallback(PlayerHandle player, void* dc, int cw, int ch, int ow, int oh, int mx, int my,
                               intptr_t, intptr_t, intptr_t user) {
    // The user value is the page pointer given to SetDrawCallback(). It stays valid because the
    // destructor drops the session before the page's own members go.
    auto* self = reinterpret_cast<CPlaybackDlg*>(user);
    int x0, y0, x1, y1;
    {
        // The lock is held only for the copy; painting goes on without it, so the window's thread
        // does not wait for a frame in PublishDrag(). Pictures of other players are left
        // untouched.
        std::lock_guard<std::mutex> lock(self->m_drag.lock);
        if (!self->m_drag.drawing || self->m_drag.player != player) return 0;
        x0 = self->m_drag.x0, y0 = self->m_drag.y0, x1 = self->m_drag.x1, y1 = self->m_drag.y1;
    }
    liveview::OverlayRect zoom;
    if (!dc || !liveview::ZoomRectInPicture(x0, y0, x1, y1, cw, ch, ow, oh, mx, my, &zoom)) return 0;
    const auto* picture = static_cast<const QVP_PICTURE*>(dc);
    // QImage wraps the picture's buffer instead of copying it, so the strokes land in the frame
    // itself. The stride is passed because rows may be longer than width * 4 bytes.
    QImage image(picture->pixels, picture->width, picture->height, picture->stride, QImage::Format_RGB32);
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 255, 0), 2, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A QRect made from two points includes both corners: from 10 to 20 it is 11 pixels wide.
    p.drawRect(QRect(QPoint(zoom.left, zoom.top), QPoint(zoom.right, zoom.bottom)));
    return 0;
}

void CPlaybackDlg::TakeSnapshot() {
    const int pane = m_session->Selected();
    if (pane < 0 || pane >= kPlaybackPanes) return;
    const int key = m_session->Pane(pane).key;
    // The key indexes the device table below, so a pane without a channel or with a slot beyond
    // the table takes no snapshot.
    if (key < 0 || key / 128 >= kMaxDevices) return;
    const DEVICE_INFO& d = g_DeviceTable[key / 128];
    const std::string host = WideToUtf8(d.HOST);
    auto held = m_deps.driveHeld;
    // Without a test from outside, a drive counts as held when its latest report says it is
    // usable.
    if (!held) held = [](char letter) { return DriveReports().Get(letter).health == DriveHealth::Usable; };
    bool folderRefused = false;
    const std::string path =
        m_session->TakeSnapshot(Now(), WideToUtf8(g_SystemSettings.PHOTOPATH), host, d.PORT,
                                g_SystemSettings.PHOTOTYPE != 0, held, &folderRefused);
    if (folderRefused) m_deps.showMessage(PbText(kSnapshotFolderText));
    // An empty path means no picture was saved, so nothing is remembered or logged.
    if (path.empty()) return;
    m_lastSnapshot = path;
    if (!m_deps.store) return;
    wchar_t source[256];
    // Wide strings need %ls, since standard swprintf reads %s as narrow text. Port 8000 and key
    // 389 give the host followed by ":8000-C6", then the device name in brackets if it has one.
    if (d.NAME[0] != L'\0')
        std::swprintf(source, 256, L"%ls:%d-C%d (%ls)", d.HOST, d.PORT, key % 128 + 1, d.NAME);
    else
        std::swprintf(source, 256, L"%ls:%d-C%d", d.HOST, d.PORT, key % 128 + 1);
    m_deps.store->AddLog(2, 4, PbText("Photo").toStdWString(), source, Utf8ToWide(g_CurrentUser.Name()),
                         Utf8ToWide(path));
}

// --- file mode ---

void CPlaybackDlg::OnSearchFiles() {
    if (m_searching) return;  // the search out now answers first
    // Cleared before the selection is read, so a refused selection leaves an empty list and not
    // the files of an earlier search.
    m_fileList->setRowCount(0);
    SearchSelection sel;
    QDate date;
    if (!m_picker->GetSelection(&sel, &date)) return;
    // Kept for OnFileListDblClk(): the rows hold only paths, and the picker may show another
    // channel by the time one is played.
    m_fileModeKey = sel.key;
    const int slot = sel.key / 128;
    if (slot < 0 || slot >= kMaxDevices) return;
    const DEVICE_INFO& d = g_DeviceTable[slot];
    struct tm noon {};
    noon.tm_year = date.year() - 1900;
    noon.tm_mon = date.month() - 1;
    noon.tm_mday = date.day();
    // Noon keeps the time well inside the chosen day even if the clocks change that day, and -1
    // lets mktime() work out whether summer time applies.
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    FileModeQuery query;
    query.host = WideToUtf8(d.HOST);
    query.port = d.PORT;
    query.key = sel.key;
    query.day = mktime(&noon);
    query.start = sel.start;
    query.end = sel.end;
    query.kindEntry = m_kindBox->currentIndex();
    // Each drive is listed on its own thread; this one waits for them at most the bound, off the window,
    // and hands the result back by a queued call. The page joins it before it goes.
    if (m_searchThread.joinable()) m_searchThread.join();  // it has delivered: it is ending or ended
    // Set before the thread starts and cleared in ShowSearchResult(). Both run on the page's
    // thread, so the flag needs no lock.
    m_searching = true;
    // The query is captured by value, so the thread reads neither the widgets nor the device
    // table. The earlier thread must have been joined by now, because assigning to a joinable
    // std::thread ends the program.
    m_searchThread = std::thread([this, query] {
        FileModeResult result = fileModeSearch(
            query,
            [](char letter, std::function<void()> job) {
                return DriveWorkers().Post(letter, std::move(job));
            },
            kSearchBound);
        // Widgets may be touched only on their own thread, so the result is moved into a call
        // queued to the page.
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { ShowSearchResult(result); }, Qt::QueuedConnection);
    });
}

void CPlaybackDlg::ShowSearchResult(const FileModeResult& result) {
    // Cleared first, so a new search is accepted even while one of the messages below is still
    // open.
    m_searching = false;
    const auto& found = result.files;
    // The rows must exist before setItem() can fill them; the table then owns the items. Column 0
    // carries the stored path that a double click plays.
    m_fileList->setRowCount(int(found.size()));
    for (int i = 0; i < int(found.size()); ++i) {
        m_fileList->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(found[i].storedPath)));
        auto* name = new QTableWidgetItem(QString::fromStdString(found[i].name));
        name->setTextAlignment(Qt::AlignCenter);
        m_fileList->setItem(i, 1, name);
    }
    // The files of the drives that did answer are already listed when the silent drives are named,
    // one message for each.
    for (char letter : result.silent)
        m_deps.showMessage(PbText(kDriveSilentText).arg(QString(QChar(letter)) + ":"));
}

void CPlaybackDlg::OnFileListDblClk(int row) {
    if (row < 0 || row >= m_fileList->rowCount() || !m_fileList->item(row, 0)) return;
    m_session->PlayFileInSelected(m_fileList->item(row, 0)->text().toStdWString(), m_fileModeKey);
    // The session may have given the selected pane a new player, and the draw callback compares
    // against the published one.
    PublishDrag();
}

void CPlaybackDlg::OnTimer() {
    // While the user drags the position slider the played time is not written, as it would pull
    // the slider away from the mouse.
    if (!FileMode() || m_positionDrag) return;
    const int pane = m_session->Selected();
    if (pane < 0 || pane >= kPlaybackPanes || m_session->State(pane) != kPlayerPlaying) return;
    int played = 0;
    const int length = m_deps.player->GetTimes(m_session->Pane(pane).player, &played);
    // A negative length from the player is passed on as 0, which stands for no length.
    m_bar->SetTime(played, std::max(0, length));
}

CMainPageWidget* MakePlaybackPage(const PageContext& context) {
    PlaybackDeps deps;
    // Only the store is set here; the constructor supplies the player and the message function.
    // The page is created as a child of the given parent, which then deletes it.
    deps.store = context.engine;
    return new CPlaybackDlg(deps, context.parent);
}
