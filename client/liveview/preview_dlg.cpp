/*
 * Builds the live-view page and joins its parts: the device or group tree, the split panes, the
 * toolbar, the event list and the side panels. User actions go from the widgets to the controller,
 * which opens channels through the connect queue. Engine events come back as queued messages to
 * OnEngineMessage, which refreshes the tree, the panes and the event list on the UI thread. Group
 * rotation reuses the same open calls from a timer. The constructor registers the teardown steps,
 * and Shutdown runs them once, before the members go.
 */
#include "client/liveview/preview_dlg.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <thread>
#include <type_traits>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/liveview/channel_key.h"
#include "client/liveview/event_list_widget.h"
#include "client/liveview/full_screen_hint.h"
#include "client/liveview/live_engine.h"
#include "client/liveview/live_overlay.h"
#include "client/liveview/live_panels.h"
#include "client/liveview/live_tree_widget.h"
#include "client/liveview/page_threads.h"
#include "client/liveview/preview_toolbar.h"
#include "client/liveview/video_split_wnd.h"
#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/current_user.h"
#include "client/shell/queued_notify.h"
#include "client/shell/shell_interfaces.h"
#include "platform/text_convert.h"
#include "sdk/qvplayer/qvplayer.h"

namespace liveview {

namespace {

// The index into these two arrays is the panel's number everywhere in the page: in m_panels, in
// m_panelButtons and in the saved CTRL_SHOW.
constexpr int kPanelButtonIds[kPanelCount] = {1225, 1226, 1227, 1228};
constexpr const char* kPanelNames[kPanelCount] = {"PTZ", "PRESET", "CRUISE", "COLOR"};
constexpr const char* kStopGroupFirst = "Please stop the group through the cut!";

class SleepClock : public IConnectClock {
  public:
    // Blocks the calling thread for the whole time, so a wait through this clock must not be made
    // on the UI thread.
    void Sleep(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }
};

// The digital zoom cursor: a magnifier with a plus.
QCursor ZoomCursor() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The same shape is drawn twice, black 4 wide and then white 2 wide on top, which leaves a
    // black edge of one pixel on each side, so the cursor shows on dark and bright pictures alike.
    for (const auto& [colour, width] : {std::pair{QColor(0, 0, 0), 4.0}, std::pair{QColor(255, 255, 255), 2.0}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(18, 18), QPointF(27, 27));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
    }
    // The painter has to finish before the image is turned into a pixmap. The hot spot (12, 12) is
    // the centre of the lens.
    p.end();
    return QCursor(QPixmap::fromImage(img), 12, 12);
}

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

DeviceText TextOf(const DEVICE_INFO& d) { return {d.HOST, d.PORT, d.NAME}; }

}  // namespace

CPreviewDlg::CPreviewDlg(const PageContext& context)
    : CMainPageWidget(context.parent),
      m_engine(context.engine),
      m_rights(context.rights),
      m_messages(context.messages),
      m_closes([this] {
          // The last Done may come from a close thread, which must not touch widgets and cannot
          // join itself. The work is therefore queued to the UI thread, where the finished threads
          // are joined and the page that ConnectItem disabled is enabled again.
          QMetaObject::invokeMethod(this, [this] {
              for (auto& t : m_closeThreads)
                  if (t.joinable()) t.join();
              m_closeThreads.clear();
              delete m_progress;
              setEnabled(true);
              RefreshCurrentScreenNode();
              ResetSound();
          }, Qt::QueuedConnection);
      }) {
    setObjectName("156");
    // -1 marks a pane without a channel; DecodeChannelKey yields nothing for it, so such a pane is
    // passed over when channels are opened again.
    m_savedPanes.fill(-1);
    m_listPanes.fill(-1);
    m_areaExpanded.fill(true);
    for (auto& g : m_groups) g = GROUP_INFO{};

    // Engine messages come through the program's queued adapter; a page built without one (tests) has
    // its own.
    m_notify = dynamic_cast<CQueuedNotify*>(m_engine->NotifyWindow());
    if (!m_notify) {
        m_ownNotify = std::make_unique<CQueuedNotify>();
        m_notify = m_ownNotify.get();
        m_engine->SetNotifyWindow(m_notify);
    }
    // From here the order of construction matters: the connect queue keeps to the live engine and
    // the clock it is given by reference, and the controller is given the live engine and two
    // callbacks that reach m_connects. Creating one of them earlier would dereference a pointer
    // that is still null.
    m_live = std::make_unique<CLiveEngine>(
        *m_engine, m_notify, [this](int pane) { return PaneWindowOf(pane); },
        [] { return Utf8ToWide(g_CurrentUser.Name()); });
    m_clock = std::make_unique<SleepClock>();
    m_connects = std::make_unique<ConnectQueue>(*m_live, *m_clock);
    m_controller = std::make_unique<LiveViewController>(
        *m_live, *this, *m_rights, *m_messages, [this](const ConnectJob& job) { return m_connects->Enqueue(job); },
        [this](int device, int channel) { m_connects->Cancel(device, channel); });
    m_controller->SetTranslator([](const char* english) { return ControlText(english).toStdString(); });
    // The controller learns about switching through IsGroupSwitching, so its asking also restarts
    // the rotation interval.
    m_controller->SetSwitchingQuery([this] { return IsGroupSwitching(); });

    // Messages are queued: the ones the tree fill posts arrive once the page is built.
    m_notify->SetTarget(this, [this](int message, intptr_t w, intptr_t l) { OnEngineMessage(message, w, l); });
    BuildWidgets();
    InstallLiveOverlay(m_engine);
    PublishOverlay();
    m_engine->LoadMainFrameLayout(&m_frame);
    FillDeviceTree();
    const int savedPanel = m_frame.CTRL_SHOW;
    // ShowPanel closes the panel that is already open. With CTRL_SHOW still at a saved 2,
    // ShowPanel(2) would set it to -1; cleared first, the same call opens panel 2.
    m_frame.CTRL_SHOW = -1;
    ShowPanel(savedPanel);

    for (int i = 0; i < kPaneCount; ++i) m_engine->OpenSlot(i, PaneWindowOf(i));
    // Slots 16 and 17 have no pane on this page and start without a window; the pop-up video binds
    // its own to 17 when it opens.
    m_engine->OpenSlot(16, nullptr);
    m_engine->OpenSlot(17, nullptr);

    // The layout code that stands when the load does not write one. A failed load also empties the
    // saved panes, so AutoConnect gets no panes to restore from them.
    int code = 2;
    if (m_engine->LoadCurrentScreen(m_savedPanes.data(), &code) != 0) m_savedPanes.fill(-1);
    m_controller->SetSplit(NormaliseLayoutCode(code));

    // The loops capture the engine pointer and not the page, so their threads read none of the
    // page's members.
    CChannelManager* engine = m_engine;
    m_threads = std::make_unique<PageThreads>(PageLoops{
        [engine] { engine->RecordSchedulerTick(); }, [engine] { engine->DiskWatchLoop(); },
        [engine] { engine->AlarmSoundLoop(); }, [engine] { engine->StopBackgroundLoops(); }});
    m_threads->Start();

    // A checked strip means the left column is hidden, and a checked event-list button means the
    // list is hidden, so both are set when the saved value is 0.
    if (m_frame.LEFT_BAR == 0) m_strip->setChecked(true);
    if (m_frame.BOTTOM_BAR == 0) {
        m_events->hide();
        m_toolbar->SetChecked(kIdEventList, true);
    }
    // The timer only polls every half second; m_rotation.tick() decides whether a group's time is
    // up.
    m_rotationTimer.setInterval(500);
    connect(&m_rotationTimer, &QTimer::timeout, this, &CPreviewDlg::OnRotationTick);
    // Runs from the event loop after construction has ended. With the page as receiver the call is
    // dropped if the page is destroyed first, and AutoConnect itself tests m_closing.
    QTimer::singleShot(1000, this, &CPreviewDlg::AutoConnect);

    // Nothing runs yet: each step is stored under its ShutdownStep and carried out by
    // m_shutdown.Run(). A new step needs its place thought out against the others, since connects
    // must be aborted and loops stopped before they are joined, or the join would wait for work
    // that was not told to end.
    m_shutdown.Set(ShutdownStep::SaveFrameLayout, [this] { m_engine->SaveMainFrameLayout(&m_frame); });
    m_shutdown.Set(ShutdownStep::AbortConnects, [this] { m_connects->SetAbort(true); });
    m_shutdown.Set(ShutdownStep::StopGroupSwitching, [this] {
        m_rotationTimer.stop();
        m_rotation.Stop();
    });
    // Clearing the target cuts the page off from engine messages. The engine's notify pointer is
    // cleared only when the page made the adapter itself, because that one is destroyed with the
    // page while the program's adapter lives on.
    m_shutdown.Set(ShutdownStep::DetachNotify, [this] {
        m_notify->SetTarget(nullptr, {});
        if (m_ownNotify) m_engine->SetNotifyWindow(nullptr);
    });
    // Close threads capture this page and use its engine and counter, so they too must have ended
    // before the members are destroyed.
    m_shutdown.Set(ShutdownStep::JoinConnects, [this] {
        m_connects->Shutdown();
        for (auto& t : m_closeThreads)
            if (t.joinable()) t.join();
    });
    m_shutdown.Set(ShutdownStep::ClosePopups, [this] {
        if (m_hooks.closePopups) m_hooks.closePopups();
    });
    // With -1 as the pane the second value is the layout code; elsewhere the call takes a pane and
    // the channel it shows.
    m_shutdown.Set(ShutdownStep::SaveScreen, [this] { m_engine->SaveCurrentScreen(-1, m_controller->layoutCode()); });
    m_shutdown.Set(ShutdownStep::StopLoops, [this] { m_threads->Stop(); });
    m_shutdown.Set(ShutdownStep::JoinLoops, [this] { m_threads->Join(); });
    m_shutdown.Set(ShutdownStep::CloseSlots, [this] {
        // The players let go of the panes before the panes go.
        for (int i = 0; i < kPaneCount; ++i) {
            m_engine->QV_ChnM_Stop(i);
            m_engine->CloseSlot(i);
        }
        m_engine->CloseSlot(16);
        m_engine->CloseSlot(17);
    });
}

CPreviewDlg::~CPreviewDlg() { Shutdown(); }

void CPreviewDlg::Shutdown() {
    // The owner may call Shutdown before the destructor does; the second call returns here.
    if (m_closing) return;
    // Set before leaving full screen, because ToggleFullScreen skips the rights check only while
    // closing. A refused check would leave the split window outside the page.
    m_closing = true;
    // A split window still filling the screen is a window of its own: bring it home so it goes with the page.
    if (m_fullScreen) ToggleFullScreen();
    m_shutdown.Run();
}

PaneWindow CPreviewDlg::PaneWindowOf(int pane) const {
    return pane >= 0 && pane < kPaneCount ? m_split->pane(pane)->paneWindow() : nullptr;
}

QString CPreviewDlg::Tr(const char* english) const { return ControlText(english); }

void CPreviewDlg::Message(const char* english) { m_messages->ShowMessageBox(Tr(english).toStdString(), "", false); }

int CPreviewDlg::GetSelectedPane() const { return m_controller->selectedPane(); }

// ---------------------------------------------------------------------------------------------------
// Widgets and layout

void CPreviewDlg::BuildWidgets() {
    auto modeButton = [this](int id, const char* text) {
        auto* b = new CSkinButton(Tr(text), this, CSkinButton::kRadioButton);
        b->setObjectName(QString::number(id));
        if (!g_SkinBitmaps[16].isNull()) b->SetBitmap(g_SkinBitmaps[16], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
        b->SetTextColor(0xFFFFFF);
        b->setCheckable(true);
        // Exclusiveness is not left to Qt: a click may be refused, and SetListMode then puts both
        // buttons back to the mode really in force.
        b->setAutoExclusive(false);
        return b;
    };
    m_listButton = modeButton(1301, "List");
    m_groupButton = modeButton(1302, "Group");
    m_listButton->setChecked(true);
    connect(m_listButton, &QAbstractButton::clicked, this, [this] { SetListMode(true); });
    connect(m_groupButton, &QAbstractButton::clicked, this, [this] { SetListMode(false); });

    m_tree = new CLiveTreeWidget(this);
    m_tree->SetDropTarget(this);
    // Queued, so the drop is handled from the event loop after the tree's own drag code has
    // returned.
    connect(m_tree, &CDragTreeCtrl::WM_TREE_DROP, this, &CPreviewDlg::OnTreeDrop, Qt::QueuedConnection);
    connect(m_tree, &CLiveTreeWidget::itemDoubleClickedAt, this, &CPreviewDlg::OnTreeDoubleClick);
    connect(m_tree, &CLiveTreeWidget::contextMenuAt, this, &CPreviewDlg::OnTreeMenu);
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Only the device list keeps what is open and closed, by area item data and by device
        // slot. FillListTree restores it after each rebuild; the group tree is filled anew with
        // its groups expanded.
        if (m_groupMode) return;
        if (CLiveTreeWidget::Kind(item) == TreeKind::Area) m_areaExpanded[CSkinTreeCtrl::GetItemData(item)] = true;
        if (CLiveTreeWidget::Kind(item) == TreeKind::Device) m_deviceExpanded[CLiveTreeWidget::Device(item)] = true;
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (m_groupMode) return;
        if (CLiveTreeWidget::Kind(item) == TreeKind::Area) m_areaExpanded[CSkinTreeCtrl::GetItemData(item)] = false;
        if (CLiveTreeWidget::Kind(item) == TreeKind::Device) m_deviceExpanded[CLiveTreeWidget::Device(item)] = false;
    });

    for (int i = 0; i < kPanelCount; ++i) {
        auto* b = new CSkinButton(Tr(kPanelNames[i]), this);
        b->setObjectName(QString::number(kPanelButtonIds[i]));
        if (!g_SkinBitmaps[15].isNull()) b->SetBitmap(g_SkinBitmaps[15], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
        b->SetTextColor(0xFFFFFF);
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            if (IsGroupSwitching()) {
                Message(kStopGroupFirst);
                return;
            }
            ShowPanel(i);
        });
        m_panelButtons[i] = b;
    }

    m_strip = new CSkinButton(this, CSkinButton::kCheckBox);
    m_strip->setObjectName("1030");
    m_strip->setCheckable(true);
    if (!g_SkinBitmaps[13].isNull()) m_strip->SetBitmap(g_SkinBitmaps[13]);
    connect(m_strip, &QAbstractButton::clicked, this, [this] {
        // LEFT_BAR is the state that counts and is saved at shutdown; LayoutControls derives from
        // it what is visible.
        m_frame.LEFT_BAR = m_frame.LEFT_BAR ? 0 : 1;
        LayoutControls();
    });

    m_split = new CVideoSplitWnd(this);
    m_split->setObjectName("1999");
    // The filter catches Escape while the split window is a window of its own, when key presses on
    // it no longer pass through the page.
    m_split->installEventFilter(this);
    // Queued because the handling can open a menu or give the split window a new parent, which
    // should not happen inside the pane's own mouse event.
    connect(m_split, &CVideoSplitWnd::paneNotice, this, &CPreviewDlg::OnPaneNotice, Qt::QueuedConnection);

    m_toolbar = new CPreviewToolbarDlg(this);
    connect(m_toolbar, &CPreviewToolbarDlg::buttonClicked, this, &CPreviewDlg::OnToolbarButton);
    connect(m_toolbar, &CPreviewToolbarDlg::escapePressed, this, [this] {
        if (m_fullScreen) ToggleFullScreen();
    });
    connect(m_toolbar, &CPreviewToolbarDlg::volumeMoved, this, [this](int position) {
        // One volume for every live player, set through slot 0.
        if (m_rights->CheckUserRight(kLiveRight)) m_engine->SetSlotVolume(0, 0, position);
    });

    m_events = new CEventListWidget(this);
    m_fullScreenHint = new CFullScreenHint(this);
    if (!g_SkinBitmaps[1].isNull()) {
        AttachSkinScrollBars(m_tree, g_SkinBitmaps[1]);
        AttachSkinScrollBars(m_events, g_SkinBitmaps[1]);
    }
}

void CPreviewDlg::AddPanel(int index, QWidget* panel) {
    // On success the page becomes the panel's parent and any earlier panel with that number is
    // deleted. A refused call leaves the panel with the caller.
    if (index < 0 || index >= kPanelCount || !panel) return;
    delete m_panels[index];
    panel->setParent(this);
    m_panels[index] = panel;
    LayoutControls();
}

void CPreviewDlg::ShowPanel(int panel) {
    const int open = m_frame.CTRL_SHOW;
    // One panel at most is open. With panel 2 open, ShowPanel(2) closes it, ShowPanel(0) replaces
    // it, and ShowPanel(-1) or a number past the end just closes it.
    m_frame.CTRL_SHOW = (panel == open || panel < 0 || panel >= kPanelCount) ? -1 : panel;
    LayoutControls();
}

void CPreviewDlg::LayoutControls() {
    // A resize can arrive before the widgets exist. In full screen the split window and the
    // toolbar are not laid out by the page, and placing them here would pull them out of their
    // screen positions.
    if (!m_split || !m_tree || m_fullScreen) return;
    const LivePageLayout l = livePageLayout(width(), height(), m_frame.LEFT_BAR != 0, m_frame.BOTTOM_BAR != 0,
                                            m_frame.CTRL_SHOW);
    // Sizes are held at 0 or more, since a small page can leave a part of the layout with a
    // negative width or height; a missing widget is skipped.
    auto place = [](QWidget* w, const PageRect& r) {
        if (w) w->setGeometry(r.x, r.y, std::max(r.w, 0), std::max(r.h, 0));
    };
    place(m_listButton, l.listButton);
    place(m_groupButton, l.groupButton);
    place(m_tree, l.tree);
    m_tree->setVisible(l.treeShown);
    for (QWidget* w : {static_cast<QWidget*>(m_listButton), static_cast<QWidget*>(m_groupButton)})
        w->setVisible(l.treeShown);
    for (int i = 0; i < kPanelCount; ++i) {
        place(m_panelButtons[i], l.panelButtons[i]);
        m_panelButtons[i]->setVisible(l.treeShown);
        if (m_panels[i]) {
            place(m_panels[i], l.panels[i]);
            // A panel needs both the left column and its own number in CTRL_SHOW, so hiding the
            // column keeps the choice for when it comes back.
            m_panels[i]->setVisible(l.treeShown && m_frame.CTRL_SHOW == i);
        }
    }
    place(m_toolbar, l.toolbar);
    place(m_split, l.split);
    place(m_strip, l.strip);
    place(m_events, l.events);
    m_events->setVisible(m_frame.BOTTOM_BAR != 0);
    m_events->setColumnWidth(3, l.eventColumn3);
    update();
}

void CPreviewDlg::resizeEvent(QResizeEvent*) { LayoutControls(); }

void CPreviewDlg::showEvent(QShowEvent* e) {
    CMainPageWidget::showEvent(e);
    // Back from another page: a pane keeps its picture while the page is hidden, so one whose camera
    // went meanwhile would show it as if live.
    if (!m_closing) m_controller->BlankLostPanes();
}

void CPreviewDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(12, 18, 22));
}

void CPreviewDlg::keyPressEvent(QKeyEvent* e) {
    // The page never closes by keyboard.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    CMainPageWidget::keyPressEvent(e);
}

bool CPreviewDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_split && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_fullScreen) {
        // Leaving full screen changes the parent of the very widget whose key event is being
        // filtered, so it waits for the event loop. The flag is tested again because another way
        // out may have run in between.
        QMetaObject::invokeMethod(this, [this] { if (m_fullScreen) ToggleFullScreen(); }, Qt::QueuedConnection);
        return true;
    }
    return CMainPageWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------
// ILiveView

void CPreviewDlg::ShowSplit(int code) { m_split->SetSplit(code); }

void CPreviewDlg::RepaintPane(int pane) {
    if (pane >= 0 && pane < kPaneCount) m_split->pane(pane)->update();
}

bool CPreviewDlg::PaneHasPicture(int pane) {
    return pane >= 0 && pane < kPaneCount && m_split->pane(pane)->HasPicture();
}

void CPreviewDlg::ResetSound() { m_toolbar->SetSoundState(true, 0); }

void CPreviewDlg::PaneSelected(int pane) {
    // An empty pane shows as muted with volume 0. For the others the volume is read from slot 0,
    // the one shared setting, while the mute state belongs to the pane itself; it starts as 1 so
    // that a read that writes nothing shows as muted.
    if (m_engine->GetSlotChannel(pane) == -1) {
        m_toolbar->SetSoundState(true, 0);
    } else {
        int volume = 0, muted = 1;
        m_engine->GetSlotVolume(0, 0, &volume);
        m_engine->GetSlotMute(pane, 0, &muted);
        m_toolbar->SetSoundState(muted != 0, volume);
    }
    PublishOverlay();
    emit paneSelected(pane);
}

void CPreviewDlg::PublishOverlay() {
    // The overlay is handed the page's state as one value, so a change in the selection, zoom,
    // drag or ENABLEOSD shows only after this runs again. The drag points come as start x, start
    // y, end x, end y.
    OverlayPageState state;
    state.selectedPane = m_controller->selectedPane();
    state.digitalZoom = m_controller->digitalZoom();
    state.dragging = m_controller->dragging();
    const auto points = m_controller->dragPoints();
    state.x0 = points[0];
    state.y0 = points[1];
    state.x1 = points[2];
    state.y1 = points[3];
    state.osd = g_SystemSettings.ENABLEOSD == 1;
    PublishOverlayPageState(state);
}

void CPreviewDlg::SetZoomCursor(bool on) {
    if (on)
        m_split->setCursor(ZoomCursor());
    else
        m_split->unsetCursor();
}

// ---------------------------------------------------------------------------------------------------
// Panes

void CPreviewDlg::OnPaneNotice(int note, int wparam, int x, int y) {
    switch (PaneNote(note)) {
        case PaneNote::LButtonDown:
            m_controller->OnPaneLButtonDown(wparam, x, y);
            break;
        case PaneNote::RButtonDown:
            // The controller gets the click before the menu is built, because PaneMenu and
            // RunPaneCommand work on the selected pane and not on the pane number of the notice.
            m_controller->OnPaneRButtonDown(wparam);
            if (m_rights->CheckUserRight(kLiveRight)) ShowPaneMenu();
            break;
        case PaneNote::MouseMove:
            // With digital zoom on, moves belong to the drag and go to the controller. With it off
            // they matter only in full screen, where they show and hide the toolbar.
            if (!m_controller->digitalZoom()) {
                if (m_fullScreen && wparam >= 0 && wparam < kPaneCount) {
                    // The point in the full-screen window's own coordinates, whichever screen it is on.
                    const QPoint at = m_split->pane(wparam)->mapTo(m_split, QPoint(x, y));
                    // The strip is 30 high and appears 5 pixels early: on a screen 1080 high it
                    // sits at 1050 and is shown from y 1046.
                    const bool bottom = at.y() > m_split->height() - 35;
                    m_toolbar->setVisible(bottom);
                    if (bottom) m_toolbar->raise();
                }
                break;
            }
            m_controller->OnPaneMouseMove(wparam, x, y);
            break;
        case PaneNote::LButtonUp:
            m_controller->OnPaneLButtonUp();
            break;
        case PaneNote::DblClk:
            m_controller->OnPaneDblClk(m_split->IsZoomed());
            break;
    }
    emit paneNoticeHandled(note, wparam);
}

std::vector<CPreviewDlg::PaneMenuEntry> CPreviewDlg::PaneMenu() {
    std::vector<PaneMenuEntry> menu;
    menu.push_back({1525, Tr("Full Screen"), m_fullScreen});
    // A pane without a channel gets no channel entries. Full Screen is offered regardless, while
    // Stop Display is left out during rotation, which fills the panes by itself.
    const auto ref = DecodeChannelKey(m_engine->GetSlotChannel(GetSelectedPane()));
    if (ref) {
        const CHANNEL_INFO& ch = g_DeviceTable[ref->device].channels[ref->channel];
        menu.push_back({1526, Tr("Auto Adjust"), ch.AUTOADJUST != 0});
        menu.push_back({1527, Tr("Photo"), false});
        menu.push_back({1528, Tr("Record"), ch.manualRecord != 0});
    }
    const bool switching = m_groupMode && m_rotation.running();
    if (!switching) {
        menu.push_back({1530, Tr("Stop Display"), false});
        if (m_fullScreen) menu.push_back({1534, Tr("Display Control Panel"), false});
    }
    return menu;
}

void CPreviewDlg::ShowPaneMenu() {
    QMenu menu(this);
    for (const PaneMenuEntry& e : PaneMenu()) {
        QAction* a = menu.addAction(e.text);
        a->setData(e.id);
        // Only an entry that is on becomes checkable, so the ones that are off show as plain
        // commands.
        a->setCheckable(e.checked);
        a->setChecked(e.checked);
    }
    // exec returns null when the menu is dismissed, and then nothing runs.
    if (QAction* chosen = menu.exec(QCursor::pos())) RunPaneCommand(chosen->data().toInt());
}

void CPreviewDlg::RunPaneCommand(int id) {
    const int pane = GetSelectedPane();
    switch (id) {
        case 1525: ToggleFullScreen(); break;
        case 1526: m_controller->ToggleAutoAdjust(); break;
        case 1527: m_controller->TakeSnapshot(); break;
        case 1528: m_controller->ToggleManualRecord(); break;
        case 1530:
            if (m_groupMode) {
                m_controller->ClearPane(pane, false, 1);
            } else {
                m_controller->ClearPane(pane, true, 1);
                RefreshCurrentScreenNode();
            }
            break;
        case 1534:
            if (m_hooks.controlPanel) m_hooks.controlPanel(this, pane);
            break;
        default: break;
    }
}

void CPreviewDlg::ToggleFullScreen() {
    // Leaving full screen needs the right as well as entering it, except while the page is
    // closing.
    if (!m_closing && !m_rights->CheckUserRight(kLiveRight)) return;
    SetFullScreen(!m_fullScreen);
}

void CPreviewDlg::SetFullScreen(bool on) {
    if (on) {
        QScreen* screen = m_split->screen() ? m_split->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen->geometry();
        // Taken while both widgets still sit in the page, for the hint that fills the space they
        // leave; after the change of parent their geometry is in other coordinates.
        const QRect place = m_split->geometry().united(m_toolbar->geometry());
        // Set before the widgets move, so that a resize during the change finds LayoutControls
        // switched off.
        m_fullScreen = true;
        // The panes fill the screen as a window of their own above the main window, which stays as it is
        // (hiding the main window would end its modal loop); the toolbar strip rides on the panes.
        m_split->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The toolbar becomes a child of the split window, so its position is relative to the
        // screen area: 1080 high puts it at y 1050. It stays hidden until the pointer nears the
        // bottom edge.
        m_toolbar->setParent(m_split);
        m_toolbar->SetFullScreenMode(true);
        m_split->setGeometry(area);
        m_toolbar->setGeometry(0, area.height() - 30, area.width(), 30);
        m_toolbar->hide();
        m_split->showFullScreen();
        m_split->activateWindow();
        m_split->setFocus();
        m_fullScreenHint->ShowAt(place);
    } else {
        if (m_hooks.closeControlPanel) m_hooks.closeControlPanel();
        // Cleared before LayoutControls below, which returns at once while the flag is set.
        m_fullScreen = false;
        m_fullScreenHint->hide();
        m_toolbar->SetFullScreenMode(false);
        m_toolbar->setParent(this);
        m_split->setParent(this, Qt::Widget);
        // Qt hides a widget when its parent changes, so both have to be shown again before the
        // page is laid out.
        m_toolbar->show();
        m_split->show();
        LayoutControls();
    }
    emit fullScreenChanged(m_fullScreen);
}

// ---------------------------------------------------------------------------------------------------
// Toolbar

void CPreviewDlg::OnToolbarButton(int id) {
    switch (id) {
        case kIdZoom: {
            // The button follows the state the controller reports and not the click, so the two
            // agree when the toggle was refused.
            const bool on = m_controller->ToggleDigitalZoom();
            m_toolbar->SetChecked(kIdZoom, on);
            break;
        }
        case kIdTalk: m_controller->ToggleTalk(); break;
        case kIdMute: m_controller->SetSound(!m_toolbar->IsChecked(kIdMute)); break;
        case kIdRecord: m_controller->ToggleManualRecord(); break;
        case kIdPhoto: m_controller->TakeSnapshot(); break;
        case kIdBroadcast:
            if (m_rights->CheckUserRight(kLiveRight) && m_hooks.broadcast) m_hooks.broadcast();
            break;
        case kIdSplit: {
            if (IsGroupSwitching()) {
                Message(kStopGroupFirst);
                break;
            }
            auto* chooser = new CSplitChooserDlg(m_toolbar);
            connect(chooser, &CSplitChooserDlg::layoutChosen, this, [this](int code) { m_controller->SetSplit(code); });
            CSkinButton* b = m_toolbar->Button(kIdSplit);
            // The button's place is taken in global coordinates because the toolbar may be in the
            // page or on the full-screen window.
            const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
            const QScreen* screen = b->screen() ? b->screen() : QGuiApplication::primaryScreen();
            chooser->PlaceBeside(onScreen, screen->geometry().height());
            chooser->show();
            break;
        }
        case kIdFullScreen: ToggleFullScreen(); break;
        case kIdPrevGroup: PreviousGroup(); break;
        case kIdNextGroup: NextGroup(); break;
        // ToggleGroupSwitching returns whether rotation is now on; a refusal gives false and
        // releases the button.
        case kIdGroupSwitch: m_toolbar->SetChecked(kIdGroupSwitch, ToggleGroupSwitching()); break;
        case kIdEventList:
            m_frame.BOTTOM_BAR = m_frame.BOTTOM_BAR ? 0 : 1;
            // The button is pressed while the list is hidden: BOTTOM_BAR 1 becomes 0, the list
            // goes and the button is checked.
            m_toolbar->SetChecked(kIdEventList, m_frame.BOTTOM_BAR == 0);
            LayoutControls();
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Engine messages

void CPreviewDlg::OnEngineMessage(int message, intptr_t wparam, intptr_t lparam) {
    // Messages are queued, so one posted earlier can still arrive while the page is being torn
    // down.
    if (m_closing) return;
    switch (message) {
        case WM_CHANNEL_STATE:
            // Both values index the device table and its channels, so anything outside 0..127 is
            // dropped before the lookup.
            if (wparam >= 0 && wparam < 128 && lparam >= 0 && lparam < 128) {
                OnChannelState(int(wparam), int(lparam));
                m_controller->BlankLostPanes(EncodeChannelKey(int(wparam), int(lparam)));
            }
            break;
        case WM_ALARM_POPUP: OnAlarmPopup(wparam, lparam); break;
        case WM_DEVICE_EVENT:
            OnDeviceEvent(int(wparam), lparam);
            // A lost connection reaches the page only as an event row ("Connect Failure!"): its panes,
            // shown or not, let go of the last picture they had of it.
            if (DecodeChannelKey(lparam)) m_controller->BlankLostPanes(int(lparam));
            break;
        default: break;
    }
}

// The message names only the channel; its picture and label are worked out here from the device
// table as it is now. A late or repeated message therefore does no harm, and the tree fills rely
// on this by posting one for each channel they add.
void CPreviewDlg::OnChannelState(int device, int channel) {
    QTreeWidgetItem* item = m_tree->FindChannelItem(device, channel);
    const DEVICE_INFO& d = g_DeviceTable[device];
    if (!item || !IsSlotUsed(d)) return;
    const CHANNEL_INFO& ch = d.channels[channel];
    const int image = ChannelImage(d.TYPE, ch.mainConnection.Load() != 0, RecordMarkOn(*m_engine, device, channel),
                                   ch.alarmMark != 0);
    ChannelLabelInput in{TextOf(d), ch.NAME, channel, ch.talkOn != 0, ch.soundOn != 0};
    m_tree->SetChannelItem(device, channel, image, Q(TreeChannelLabel(in, m_groupMode)));
}

void CPreviewDlg::OnDeviceEvent(int code, intptr_t key) {
    // A device whose slot has been freed since the event was raised gives no text, so the log
    // decides what to do without reading an unused row.
    const DeviceLookup lookup = [](int device) -> std::optional<DeviceText> {
        if (device < 0 || device >= kMaxDevices || !IsSlotUsed(g_DeviceTable[device])) return std::nullopt;
        return TextOf(g_DeviceTable[device]);
    };
    const struct tm t = LocalTime(EngineNow());
    // tm counts years from 1900 and months from 0, hence the two corrections before formatting.
    const auto result = m_eventLog.Add(code, key, lookup, Utf8ToWide(g_CurrentUser.Name()),
                                       FormatEventTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                                       t.tm_min, t.tm_sec));
    // An empty result means the event gets neither a log entry nor a row in the list.
    if (!result) return;
    const QString text = Tr(WideToUtf8(result->row.text).c_str());
    const QString source = key == -1 ? Tr("Systerm") : Q(result->row.source);
    m_engine->AddLog(result->log.type, result->log.event, text.toStdWString(), source.toStdWString(), result->log.user,
                     L"");
    m_events->AddEvent(result->row, source, text);
}

void CPreviewDlg::OnAlarmPopup(intptr_t key, intptr_t kind) {
    // Only kinds 0 and 1 with a key that names a channel reach the hook, so its receiver can
    // decode the key without a further test.
    if (kind != 0 && kind != 1) return;
    if (!DecodeChannelKey(key)) return;
    if (m_hooks.alarm) m_hooks.alarm(int(key), int(kind));
}

// ---------------------------------------------------------------------------------------------------
// Tree

void CPreviewDlg::FillDeviceTree() {
    if (m_groupMode)
        FillGroupTree();
    else
        FillListTree();
}

void CPreviewDlg::FillListTree() {
    DeviceTreeOptions options{DeviceLabel::kNameOrHostPort, true};
    options.armedImage = true;
    options.unassignedAtTop = false;
    const DeviceTree tree = BuildDeviceTree(g_AreaList, g_DeviceTable, options);
    ApplyAreaResets(m_engine, tree.resetAreas);
    m_tree->Reset(false);
    m_tree->AddListNodes(tree.roots);
    m_tree->ScreenNode()->setText(0, Tr("Current Screen"));
    RefreshCurrentScreenNode();
    // Expand after filling so the flags are not rewritten by the inserts.
    std::vector<QTreeWidgetItem*> all;
    // The list grows while it is walked: top-level items first, then the children of each, level
    // by level. It is indexed and not iterated because push_back can move its storage.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) all.push_back(m_tree->topLevelItem(i));
    for (size_t i = 0; i < all.size(); ++i)
        for (int c = 0; c < all[i]->childCount(); ++c) all.push_back(all[i]->child(c));
    // Copies, because setExpanded emits the signals whose handlers write to the two member arrays.
    const auto areaFlags = m_areaExpanded;
    const auto deviceFlags = m_deviceExpanded;
    for (QTreeWidgetItem* item : all) {
        const TreeKind kind = CLiveTreeWidget::Kind(item);
        if (kind == TreeKind::Area) item->setExpanded(areaFlags[CSkinTreeCtrl::GetItemData(item)]);
        if (kind == TreeKind::Device) item->setExpanded(deviceFlags[CLiveTreeWidget::Device(item)]);
        // The channel's picture and label are completed later by OnChannelState, once the queued
        // message arrives.
        if (kind == TreeKind::Channel) m_notify->PostMessage(WM_CHANNEL_STATE, CLiveTreeWidget::Device(item),
                                                             CLiveTreeWidget::Channel(item));
    }
}

void CPreviewDlg::RefreshCurrentScreenNode() {
    // The node exists for the device list only, so callers may call this in group mode and nothing
    // happens.
    if (m_groupMode || !m_tree->ScreenNode()) return;
    std::vector<std::pair<QString, int>> children;
    for (int p = 0; p < kPaneCount; ++p) {
        const auto ref = DecodeChannelKey(m_engine->GetSlotChannel(p));
        if (!ref) continue;
        const DEVICE_INFO& d = g_DeviceTable[ref->device];
        if (!IsSlotUsed(d)) {
            // The device was deleted: the pane lets go of it without touching its player.
            m_engine->SetSlotChannel(p, -1);
            m_engine->SaveCurrentScreen(p, -1);
            continue;
        }
        children.emplace_back(Q(FormatChannel(ChannelLabel::Screen, TextOf(d), ref->channel, p)), d.TYPE * 5 + 3);
    }
    m_tree->SetScreenChildren(children);
}

void CPreviewDlg::OnTreeDrop(int /*itemData*/, QPoint point) {
    if (!m_controller->BeginDrop()) return;
    const QRect split = m_split->geometry();
    // The point is in page coordinates. QRect::right() is left + width - 1, so with left 200 and
    // width 800 it is 999 and the test accepts x up to 1000; bottom works the same way.
    // HitTestPane then gets the point relative to the split window.
    if (point.x() < split.left() || point.x() > split.right() + 1 || point.y() < split.top() ||
        point.y() > split.bottom() + 1)
        return;
    const int pane = m_split->HitTestPane(point.x() - split.left(), point.y() - split.top());
    if (pane < 0) return;
    // What is dropped is the tree's current item, not the item data of the signal; only a channel
    // of the device list can be dropped.
    QTreeWidgetItem* item = m_tree->currentItem();
    if (CLiveTreeWidget::Kind(item) != TreeKind::Channel) return;
    m_controller->Drop(CLiveTreeWidget::Device(item), CLiveTreeWidget::Channel(item), pane);
}

// The rights check may run the login, and a login may rebuild the tree: items are read before it and
// found again after it.
void CPreviewDlg::OnTreeDoubleClick(QTreeWidgetItem* item) {
    const TreeKind kind = CLiveTreeWidget::Kind(item);
    if (kind == TreeKind::Channel) {
        m_controller->DoubleClickChannel(CLiveTreeWidget::Device(item), CLiveTreeWidget::Channel(item));
    } else if (kind == TreeKind::Group) {
        const int group = CSkinTreeCtrl::GetItemData(item);
        if (m_rights->CheckUserRight(kLiveRight)) OpenGroup(group);
    }
}

void CPreviewDlg::OnTreeMenu(QTreeWidgetItem* clicked, QPoint globalPos) {
    TreeKind kind = CLiveTreeWidget::Kind(clicked);
    // Tested before the rights check, so an item without a menu does not bring up a login.
    if (kind == TreeKind::Screen || kind == TreeKind::Other) return;
    const QPoint at = m_tree->viewport()->mapFromGlobal(globalPos);
    if (!m_rights->CheckUserRight(kLiveRight)) return;
    QTreeWidgetItem* item = m_tree->itemAt(at);
    kind = CLiveTreeWidget::Kind(item);
    if (!item || kind == TreeKind::Screen || kind == TreeKind::Other) return;
    m_tree->setCurrentItem(item);
    QMenu menu(this);
    for (const MenuEntry& e : TreeMenu(item)) {
        // Id 0 stands for a separator; the other ids are the commands RunTreeCommand takes.
        if (e.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(Tr(WideToUtf8(e.text).c_str()));
        a->setData(e.id);
        a->setCheckable(e.checked);
        a->setChecked(e.checked);
    }
    if (menu.isEmpty()) return;
    if (QAction* chosen = menu.exec(globalPos)) RunTreeCommand(chosen->data().toInt());
}

std::vector<MenuEntry> CPreviewDlg::TreeMenu(QTreeWidgetItem* item) const {
    MenuContext ctx;
    ctx.singleStream = g_SystemSettings.SHOWMODE == 0;
    const TreeKind kind = CLiveTreeWidget::Kind(item);
    const int device = CLiveTreeWidget::Device(item), channel = CLiveTreeWidget::Channel(item);
    if (kind == TreeKind::Device && IsValidIndex(device)) ctx.setAlarm = g_DeviceTable[device].SETALARM;
    // Filled for an item that names a valid channel. channelWanted is kept apart from channelOpen,
    // as a channel can be wanted while its connection is still down.
    if (ValidRef(device, channel)) {
        const CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
        ctx.channelOpen = ch.mainConnection.Load() != 0;
        const std::vector<int> wanted = WantedChannels(device);
        ctx.channelWanted = std::find(wanted.begin(), wanted.end(), channel) != wanted.end();
        ctx.manualRecord = ch.manualRecord != 0;
        ctx.mainStream = ch.STREAM != 0;
        ctx.autoAdjust = ch.AUTOADJUST != 0;
    }
    return menuFor(kind, ctx);
}

// The (device, channel) pairs a tree item stands for: one channel, a device's loaded channels, or an
// area's (sub-areas included).
static std::vector<std::pair<int, int>> ChannelsOf(const std::vector<int>& devices) {
    std::vector<std::pair<int, int>> out;
    for (int d : devices) {
        if (!IsValidIndex(d) || !IsSlotUsed(g_DeviceTable[d])) continue;
        for (int c = 0; c < kMaxChannels; ++c)
            if (g_DeviceTable[d].channels[c].loaded) out.emplace_back(d, c);
    }
    return out;
}

void CPreviewDlg::RunTreeCommand(int command) {
    // Works on the tree's current item, which OnTreeMenu has set to the one clicked. Connect and
    // disconnect go to ConnectItem, which writes its own log entry. For the rest the item is first
    // resolved to a list of devices and one of channels, so the commands below treat a channel, a
    // device and an area alike.
    QTreeWidgetItem* item = m_tree->currentItem();
    const TreeKind kind = CLiveTreeWidget::Kind(item);
    if (command == 8054 || command == 8055) {
        ConnectItem(item, command == 8054);
        return;
    }
    std::vector<int> devices;
    std::vector<std::pair<int, int>> channels;
    const int device = CLiveTreeWidget::Device(item), channel = CLiveTreeWidget::Channel(item);
    if ((kind == TreeKind::Channel || kind == TreeKind::Member) && ValidRef(device, channel)) {
        channels.emplace_back(device, channel);
        devices.push_back(device);
    } else if (kind == TreeKind::Device && IsValidIndex(device)) {
        devices.push_back(device);
        channels = ChannelsOf(devices);
    } else if (kind == TreeKind::Area) {
        devices = DevicesWithin(g_AreaList, g_DeviceTable, CSkinTreeCtrl::GetItemData(item));
        channels = ChannelsOf(devices);
    } else {
        return;
    }
    const int value = CommandValue(command);
    // Made once before the loop, so that all channels of the command are sent the same time text.
    std::string timeText;
    if (command == 8060) {
        // The PC's own clock, not the client's "now".
        const struct tm t = LocalTime(::Now());
        timeText = CheckTimeText(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
    switch (command) {
        case 8050:
        case 8051:
            for (auto [d, c] : channels) m_engine->SetChannelOption(d, c, 0, value);
            break;
        case 8058:
        case 8059:
            for (auto [d, c] : channels) m_engine->SetChannelOption(d, c, 6, value);
            break;
        case 8052:
        case 8053:
            // Arming belongs to the whole device, so for a single channel or group member no
            // device is changed here.
            if (kind == TreeKind::Channel || kind == TreeKind::Member) break;
            for (int d : devices) {
                m_engine->SetDeviceAlarmEnable(d, 0, value, false);
                if (QTreeWidgetItem* di = m_tree->FindDeviceItem(d))
                    CLiveTreeWidget::SetImage(di, DeviceImage(g_DeviceTable[d].SETALARM));
            }
            for (auto [d, c] : channels) m_engine->UpdateAlarmPreRecord(d, c);
            break;
        case 8060: {
            // All 32 bytes are handed over whatever the length of the text, so the buffer is
            // zeroed first.
            char buffer[32] = {};
            CopyUtf8(buffer, sizeof buffer, timeText);
            for (auto [d, c] : channels) m_engine->SetDeviceConfig(d, c, 0x1017, buffer, 32);
            break;
        }
        case 8061:
        case 8062:
            for (auto [d, c] : channels) SetChannelManualRecord(d, c, command);
            break;
        default: return;
    }
    LogTreeCommand(command, item);
    if (command == 8050 || command == 8051) Message("Modify the stream successfully, reconnect to take effect!");
    if (command == 8052 || command == 8053)
        for (auto& pending : g_PendingSound) pending = 0;
    // A changed channel may be in any pane, so the setting is applied to them all and each is
    // drawn again.
    if (command == 8058 || command == 8059)
        for (int p = 0; p < kPaneCount; ++p) {
            m_engine->ApplyAutoAdjust(p);
            RepaintPane(p);
        }
}

void CPreviewDlg::SetChannelManualRecord(int device, int channel, int command) {
    // A channel that is not connected is skipped without a message, so starting a whole area acts
    // on the connected channels alone.
    if (!ValidRef(device, channel) || g_DeviceTable[device].channels[channel].mainConnection.Load() == 0) return;
    const ManualRecordOutcome out =
        RunManualRecord(*m_live, device, channel, command == 8061 ? RecordRequest::Start : RecordRequest::Stop,
                        m_live->RecordDrive(), m_live->SecondOfDay());
    // Called once for each channel, so every refused one shows its own message.
    if (out.failure) {
        Message(WideToUtf8(out.failure).c_str());
        return;
    }
    // -1 means that nothing changed, for example a stop on a channel without a manual recording:
    // no flag is set and nothing is logged. A start that succeeds gives 1 and the text to log.
    if (out.manualFlag >= 0) {
        m_live->SetManualFlag(device, channel, out.manualFlag);
        m_live->AddUserLog(2, 3, Tr(WideToUtf8(out.logText).c_str()).toStdWString(),
                           FormatChannel(ChannelLabel::RecordSource, TextOf(g_DeviceTable[device]), channel));
    }
    // Posted in either case, which makes the tree work out the channel's record mark again.
    m_live->PostChannelState(device, channel);
}

void CPreviewDlg::LogTreeCommand(int command, QTreeWidgetItem* item) {
    const char* content = command == 8054 ? "Connect" : command == 8055 ? "Disconnect" : command == 8052 ? "Arm"
                        : command == 8053 ? "Disarm" : command == 8050 ? "Main Stream" : command == 8051 ? "Sub Stream"
                        : command == 8060 ? "Check time" : nullptr;
    const TreeKind kind = CLiveTreeWidget::Kind(item);
    const int device = CLiveTreeWidget::Device(item), channel = CLiveTreeWidget::Channel(item);
    QString source;
    if (kind == TreeKind::Area) {
        const int id = CSkinTreeCtrl::GetItemData(item);
        // The area is searched by ID in the linked list; when it is no longer there the source
        // stays empty.
        for (AREA_INFO* a = g_AreaList; a; a = a->next)
            if (a->ID == id) source = Tr("Area:") + " " + QString::fromWCharArray(a->NAME);
    } else if (kind == TreeKind::Device && IsValidIndex(device)) {
        source = Tr("Device:") + " " + Q(FormatChannel(ChannelLabel::Source, TextOf(g_DeviceTable[device]), 0));
    } else if ((kind == TreeKind::Channel || kind == TreeKind::Member) && ValidRef(device, channel)) {
        source = Tr("Channel") + " " + Q(FormatChannel(ChannelLabel::Source, TextOf(g_DeviceTable[device]), channel));
    }
    m_live->AddUserLog(2, 8, content ? Tr(content).toStdWString() : std::wstring(), source.toStdWString());
}

void CPreviewDlg::StartClose(int device, int channel) {
    // Counted before the thread starts, so a fast close cannot reach Done before its own Add.
    m_closes.Add();
    // Read here on the UI thread and copied into the job, because m_groupMode may change while the
    // job waits. In group mode the saved screen is left as it was.
    const bool saveScreen = !m_groupMode;
    m_closeThreads.emplace_back([this, device, channel, saveScreen] {
        // A connect in progress finishes (or gives up: its job was cancelled) before the channel closes.
        while (m_live->ChannelState(device, channel) == kChannelConnecting)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        m_engine->DisconnectChannel(device, channel);
        const int key = EncodeChannelKey(device, channel);
        for (int p = 0; p < kPaneCount; ++p) {
            if (m_engine->GetSlotChannel(p) != key) continue;
            if (saveScreen) m_engine->SaveCurrentScreen(p, -1);
            // -1 as the channel empties the pane. The search ends at the first match, so one pane
            // for each closed channel is cleared.
            m_engine->StartSlot(p, -1, 1);
            break;
        }
        m_live->PostChannelState(device, channel);
        // Last, because the end of the batch joins this thread and turns the page back on;
        // anything after it would run on while the user works again.
        m_closes.Done();
    });
}

void CPreviewDlg::ConnectItem(QTreeWidgetItem* item, bool connectIt) {
    const TreeKind kind = CLiveTreeWidget::Kind(item);
    const int device = CLiveTreeWidget::Device(item), channel = CLiveTreeWidget::Channel(item);
    std::vector<std::pair<int, int>> channels;
    if ((kind == TreeKind::Channel || kind == TreeKind::Member) && ValidRef(device, channel))
        channels.emplace_back(device, channel);
    else if (kind == TreeKind::Device && IsValidIndex(device))
        channels = ChannelsOf({device});
    else if (kind == TreeKind::Area)
        channels = ChannelsOf(DevicesWithin(g_AreaList, g_DeviceTable, CSkinTreeCtrl::GetItemData(item)));
    else
        return;
    if (connectIt) {
        // -1 names no pane. Only a member of the group now on screen gets one, its own place: item
        // data kMemberData + 3 gives pane 3.
        int pane = -1;
        if (kind == TreeKind::Member && item->parent() &&
            CSkinTreeCtrl::GetItemData(item->parent()) == m_rotation.current())
            pane = CSkinTreeCtrl::GetItemData(item) - kMemberData;
        for (auto [d, c] : channels)
            if (g_DeviceTable[d].channels[c].mainConnection.Load() == 0)
                m_controller->OpenChannelInPane(d, c, pane, 1, false);
        RefreshCurrentScreenNode();
        ResetSound();
    } else {
        // Close jobs run off the UI thread; the page stays disabled until the batch is done. Only the closed
        // channels stop being wanted: the others' connects go on.
        for (auto [d, c] : channels) m_connects->Cancel(d, c);
        // Undone by the callback of m_closes in the constructor, so each path from here must end
        // the batch.
        setEnabled(false);
        if (!m_progress) {
            m_progress = new CProgressDlg(this);
            m_progress->SetText(QString(), Tr("Device is disconnected, please wait ..."));
            m_progress->setAttribute(Qt::WA_ShowWithoutActivating);
            m_progress->show();
        }
        m_closes.Add();  // holds the batch open while the jobs start
        for (auto [d, c] : channels) StartClose(d, c);
        // Without the extra Add and this Done, the first job could finish before the second was
        // counted and end the batch early. With no channels at all the pair still ends the batch,
        // which enables the page again.
        m_closes.Done();
    }
    LogTreeCommand(connectIt ? 8054 : 8055, item);
}

int CPreviewDlg::CloseChannel(int device, int channel) { return m_controller->CloseChannel(device, channel); }

// ---------------------------------------------------------------------------------------------------
// Groups

void CPreviewDlg::SetListMode(bool list) {
    // A click has already toggled the button, so both are set to the mode in force first; each
    // early return below then leaves them right.
    m_listButton->setChecked(!m_groupMode);
    m_groupButton->setChecked(m_groupMode);
    if (list == !m_groupMode) return;
    if (!m_rights->CheckUserRight(kLiveRight)) return;
    if (!list) {
        // The panes of the device list are remembered so that leaving group mode can put them
        // back, each channel in the pane it had.
        for (int p = 0; p < kPaneCount; ++p) m_listPanes[p] = m_engine->GetSlotChannel(p);
        m_groupMode = true;
    } else {
        if (m_rotation.running()) {
            Message(kStopGroupFirst);
            return;
        }
        m_groupMode = false;
        // The controller has to know the mode before the panes are cleared and filled again, so
        // that those calls already count as list mode.
        m_controller->SetGroupMode(false);
        m_controller->ClearPane(-1, false, 1);
        for (int p = 0; p < kPaneCount; ++p)
            if (const auto ref = DecodeChannelKey(m_listPanes[p]))
                m_controller->OpenChannelInPane(ref->device, ref->channel, p, 1, false);
        // No group is on screen any more, so the next double click on one opens it and does not
        // take it for a repeat.
        m_rotation.SetCurrent(-1);
    }
    m_controller->SetGroupMode(m_groupMode);
    m_listButton->setChecked(!m_groupMode);
    m_groupButton->setChecked(m_groupMode);
    FillDeviceTree();
}

void CPreviewDlg::FillGroupTree() {
    m_tree->Reset(true);
    // The page works on its own copies from here on. Their index is the group number used by the
    // tree, by OpenGroup and by the rotation, so entries of an earlier fill are cleared first.
    for (auto& g : m_groups) g = GROUP_INFO{};
    int copied = 0;
    for (GROUP_INFO* g = g_GroupList; g && copied < kGroupCopies; g = g->next) {
        // A list entry with ID -1 is passed over and uses up no index, so the copies stay
        // contiguous.
        if (g->ID == -1) continue;
        m_groups[copied] = *g;
        // The copy must not lead back into the shared list, whose entries may change or go.
        m_groups[copied].next = nullptr;
        ++copied;
    }
    std::array<bool, kGroupCopies> named{};
    for (int i = 0; i < kGroupCopies; ++i) {
        const GROUP_INFO& g = m_groups[i];
        // An empty name marks an unused copy; the switching code tests for the same thing.
        named[i] = g.NAME[0] != L'\0';
        if (!named[i]) continue;
        QTreeWidgetItem* group = m_tree->AddGroup(i, QString::fromWCharArray(g.NAME) + "-[" + QString::number(g.SPLIT) + "]");
        // SPLIT says how many panes the group uses, but members has a fixed size, so the smaller
        // of the two bounds the loop.
        for (int slot = 0; slot < std::min(g.SPLIT, kGroupPlaces); ++slot) {
            const GROUP_MEMBER& m = g.members[slot];
            if (!ValidRef(m.device, m.channel)) continue;
            m_tree->AddMember(group, slot, m.device, m.channel,
                              Q(FormatChannel(ChannelLabel::Member, TextOf(g_DeviceTable[m.device]), m.channel)));
            m_notify->PostMessage(WM_CHANNEL_STATE, m.device, m.channel);
        }
        group->setExpanded(true);
    }
    // Counted at every fill, so Previous and Next work before any switching.
    m_rotation.SetNamed(named);
}

void CPreviewDlg::ApplyGroupLayout(int group) {
    // Keeps out -1, the rotation's value for no current group, before it is used as an index.
    if (group < 0 || group >= kGroupCopies) return;
    m_controller->SetSplit(LayoutForSplit(m_groups[group].SPLIT), false);
}

void CPreviewDlg::OpenGroup(int group) {
    if (group < 0 || group >= kGroupCopies) return;
    // Opening the group that is already on screen closes it: with 2 current, OpenGroup(2) clears
    // the panes and leaves -1, and a second call opens it again. The current group is read before
    // it is reset for that reason.
    const bool same = group == m_rotation.current();
    m_controller->ClearPane(-1, false, 0);
    m_rotation.SetCurrent(-1);
    if (same) return;
    ApplyGroupLayout(group);
    const GROUP_INFO& g = m_groups[group];
    for (int slot = 0; slot < std::min(g.SPLIT, kGroupPlaces); ++slot) {
        const GROUP_MEMBER& m = g.members[slot];
        if (m.ID >= 0 && ValidRef(m.device, m.channel)) m_controller->OpenChannelInPane(m.device, m.channel, slot, 1, false);
    }
    // Set only after the members are opened, so the rotation continues from the group really
    // shown.
    m_rotation.SetCurrent(group);
}

void CPreviewDlg::StepGroup(bool next) {
    if (!m_rights->CheckUserRight(kLiveRight)) return;
    // Stepping by hand needs the right, group mode and at least one named group. The timer goes
    // straight to SwitchGroup, so a rotation under way raises none of these messages.
    if (!m_groupMode) {
        Message("Please switch to the packet!");
        return;
    }
    if (m_rotation.namedCount() == 0) {
        Message("Please add a group!");
        return;
    }
    SwitchGroup(next);
}

void CPreviewDlg::SwitchGroup(bool next) {
    const int group = m_rotation.Step(next);
    // A negative result means there is no group to go to; the panes are then left as they are.
    if (group < 0) return;
    m_controller->ClearPane(-1, false, 0);
    ApplyGroupLayout(group);
    const GROUP_INFO& g = m_groups[group];
    for (int slot = 0; slot < kGroupPlaces; ++slot) {
        const GROUP_MEMBER& m = g.members[slot];
        // Only members already connected are shown; switching connected them all up front.
        if (m.ID >= 0 && ValidRef(m.device, m.channel) && g_DeviceTable[m.device].channels[m.channel].mainConnection.Load() != 0)
            m_controller->OpenChannelInPane(m.device, m.channel, slot, 1, false);
    }
    m_rotation.SetCurrent(group);
}

bool CPreviewDlg::IsGroupSwitching() {
    const bool running = m_groupMode && m_rotation.running();
    // Asking has a side effect: while rotation runs, each call starts the current group's interval
    // afresh, so a user who is clicking is not interrupted by a switch. Code that only needs the
    // state should read m_rotation.running(), as PaneMenu does.
    if (running) m_rotation.RestartInterval();
    return running;
}

void CPreviewDlg::StopSwitching() {
    m_rotationTimer.stop();
    m_rotation.Stop();
}

bool CPreviewDlg::ToggleGroupSwitching() {
    // The result is the state the toolbar button takes: true only when the timer has been started.
    // Stopping, a refusal and a single group all give false.
    if (!m_rights->CheckUserRight(kLiveRight)) return false;
    if (!m_groupMode) {
        Message("Please switch to the packet!");
        return false;
    }
    if (m_rotation.running()) {
        StopSwitching();
        // -1 is no channel's key, so the event is listed with the system as its source; the
        // message is queued and handled by OnDeviceEvent.
        m_notify->PostMessage(WM_DEVICE_EVENT, kEventRotaEnd, -1);
        return false;
    }
    if (m_hooks.closeControlPanel) m_hooks.closeControlPanel();
    const RotaStart start = m_rotation.Start(true, g_SystemSettings.ROTALEN);
    // OneGroup passes as well: its group is connected and shown below like the first of several,
    // but the user then gets a message and the timer is not started.
    if (start != RotaStart::Started && start != RotaStart::OneGroup) {
        Message(WideToUtf8(RotaRefusal(start)).c_str());
        return false;
    }
    for (int p = 0; p < kPaneCount; ++p) {
        int muted = 1;
        // A pane counts as audible only when the read succeeds and gives 0; muted starts as 1, so
        // a failed read changes nothing.
        if (m_engine->GetSlotMute(p, 0, &muted) == 0 && muted == 0) m_engine->SetSlotSound(p, 1);
    }
    ResetSound();
    m_controller->ResetDigitalZoom();
    m_toolbar->SetChecked(kIdZoom, false);
    m_controller->ClearPane(-1, false, 0);
    for (int i = 0; i < kGroupCopies; ++i) {
        const GROUP_INFO& g = m_groups[i];
        if (g.NAME[0] == L'\0') continue;
        // The first named group becomes the one on screen; Start may already have left a current
        // group, which then stays.
        if (m_rotation.current() < 0) m_rotation.SetCurrent(i);
        for (int slot = 0; slot < kGroupPlaces; ++slot) {
            const GROUP_MEMBER& m = g.members[slot];
            if (m.ID < 0 || !ValidRef(m.device, m.channel)) continue;
            // The members of all named groups are opened now, but only those of the current group
            // get a pane. If group 1 is current, its slot 2 goes to pane 2, while the members of
            // group 3 are opened with -1 and wait for SwitchGroup to show them.
            m_controller->OpenChannelInPane(m.device, m.channel, i == m_rotation.current() ? slot : -1, 2, false);
        }
    }
    ApplyGroupLayout(m_rotation.current());
    if (start == RotaStart::OneGroup) {
        Message(WideToUtf8(RotaRefusal(start)).c_str());
        return false;
    }
    // Started after all the opens, so no tick can switch groups while the first one is being set
    // up.
    m_rotationTimer.start();
    m_notify->PostMessage(WM_DEVICE_EVENT, kEventRotaStart, -1);
    ShowPanel(-1);  // the open panel closes
    return true;
}

void CPreviewDlg::OnRotationTick() {
    // Rotation can have ended without StopSwitching, so the timer also stops itself when it finds
    // nothing running.
    if (!m_rotation.running()) {
        m_rotationTimer.stop();
        return;
    }
    if (m_rotation.tick()) SwitchGroup(true);
}

// ---------------------------------------------------------------------------------------------------
// Start-up reconnects

std::vector<PlanItem> CPreviewDlg::StartupPlan(const std::array<int, kPaneCount>& saved) const {
    // Only works out what to open: the loaded channels of the used devices, combined with the
    // CONNECT setting and the panes passed in. Both the first start and the later reopening go
    // through it, so they follow the same rules.
    std::vector<PlanChannel> channels;
    for (int d = 0; d < kMaxDevices; ++d) {
        if (!IsSlotUsed(g_DeviceTable[d])) continue;
        for (int c = 0; c < kMaxChannels; ++c)
            if (g_DeviceTable[d].channels[c].loaded) channels.push_back({d, c, g_DeviceTable[d].channels[c].ID});
    }
    return autoConnectPlan(channels, g_SystemSettings.CONNECT == 1, saved);
}

void CPreviewDlg::AutoConnect() {
    if (m_closing) return;
    // Uses the panes read in the constructor, since the saved screen could have been changed by
    // what the user did in the meantime.
    for (const PlanItem& item : StartupPlan(m_savedPanes))
        m_controller->OpenChannelInPane(item.device, item.channel, item.pane, item.tries, false, true);
    RefreshCurrentScreenNode();
}

void CPreviewDlg::OpenStartupChannels(int device) {
    // For a single device, after the table has been checked; the panes and channels of other
    // devices are not touched.
    if (m_closing || !IsValidIndex(device) || !IsSlotUsed(g_DeviceTable[device])) return;
    OpenStartupPlan(device);
}

void CPreviewDlg::StartOver() {
    if (m_closing) return;
    ForgetRemovedChannels();
    // The start-up's panes begin empty; CURSCREEN keeps what they showed for the plan below.
    for (int p = 0; p < kPaneCount; ++p) {
        const auto ref = DecodeChannelKey(m_engine->GetSlotChannel(p));
        // Only panes whose channel is not connected are cleared. A connected one keeps its
        // picture, and OpenStartupPlan leaves it out for the same reason.
        if (ref && g_DeviceTable[ref->device].channels[ref->channel].mainConnection.Load() == 0)
            m_controller->ClearPane(p, false, 1);
    }
    OpenStartupPlan(-1);
    RefreshCurrentScreenNode();
}

void CPreviewDlg::OpenStartupPlan(int device) {
    // The screen as saved now: a pane the user has cleared or filled since the start stays as it is.
    std::array<int, kPaneCount> saved{};
    int code = 0;
    // If the saved screen cannot be read, the panes loaded when the page was built are used in its
    // place.
    if (m_engine->LoadCurrentScreen(saved.data(), &code) != 0) saved = m_savedPanes;
    // A channel being opened is opened again too: its login may be to where the camera was, and the
    // open gets it a try at once at the row as it is now.
    auto open = [](const PlanItem& item) {
        return g_DeviceTable[item.device].channels[item.channel].mainConnection.Load() != 0;
    };
    // Taken before anything opens: with the auto connect a channel comes twice, without and with its pane.
    std::vector<PlanItem> items;
    for (const PlanItem& item : StartupPlan(saved))
        if ((device == -1 || item.device == device) && !open(item)) items.push_back(item);
    for (const PlanItem& item : items)
        m_controller->ReopenChannel(item.device, item.channel, item.pane, item.tries);
}

}  // namespace liveview

CMainPageWidget* MakeLiveViewPage(const PageContext& context) {
    // The page is complete before the panels are installed, as they are attached to it. It belongs
    // to the parent in the context, so the caller should not delete it while that parent lives.
    auto* page = new liveview::CPreviewDlg(context);
    liveview::InstallLivePanels(page);
    return page;
}
