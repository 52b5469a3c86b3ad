#include "client/settings/param_dialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScreen>
#include <QTreeWidget>

#include "client/engine/channel_manager.h"
#include "client/liveview/single_video_wnd.h"
#include "client/liveview/split_layout.h"
#include "client/settings/device_manage_dlg.h"
#include "client/settings/param_network.h"
#include "client/settings/param_pages.h"
#include "client/settings/settings_menu_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/shell/area_tree.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/current_user.h"
#include "client/store/channel_texts.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

namespace {

constexpr int kPreviewWidth = 322;

// Channels the network page closed that could not be opened again (the camera was not found where it
// went): the log row's content and the message's line, each followed by the channels.
constexpr const char* kChannelsLeftClosedLog = "Live channels left closed";
constexpr const char* kChannelsLeftClosedText = "These live channels were closed for the write and stay closed:";
constexpr int kPreviewHeight = 264;

struct PageButtonSpec {
    int id;
    const char* caption;
};
// By page index; left to right on screen in the same order.
const PageButtonSpec kPageButtons[kParamPageCount] = {
    {1029, "Color"}, {1127, "Video"},    {1128, "Audio"}, {1134, "OSD"},     {1132, "Network"},
    {1129, "MD"},    {1130, "Alarm In"}, {1028, "PTZ"},   {1133, "Systerm"},
};

}  // namespace

CDeviceParamDlg::CDeviceParamDlg(const SettingsContext& ctx, IQvSdk& sdk, QWidget* parent, int screenWidth)
    : QWidget(parent),
      m_ctx(ctx),
      m_sdk(sdk),
      m_worker(std::make_unique<ParamWorker>(
          // To the application, not to the dialog: the dialog may be gone when a job ends (the worker
          // then drops the continuation on the UI thread).
          [](ParamWorker::Task task) {
              QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
          },
          ParamWorker::BusyHooks{[this](const std::string& text) { ShowBusy(text); },
                                 [this] { HideBusy(); }})),
      m_session(sdk, *m_worker,
                ParamSession::Hooks{[this](const std::string& text) { Say(text); }, [this] { LoggedIn(); },
                                    [this] {
                                        if (m_preview) m_preview->update();
                                        // Without a login the colour page shows its first-time state.
                                        if (m_pages[kParamColour]) m_pages[kParamColour]->LoadSettings();
                                    },
                                    kParamStillBusyText}) {
    setObjectName("273");
    if (screenWidth <= 0 && QGuiApplication::primaryScreen())
        screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    m_treeWidth = screenWidth > 0 && screenWidth <= 1024 ? 200 : 250;
    m_areaExpanded.fill(true);
    m_deviceExpanded.fill(false);

    m_preview = new liveview::CSingleVideoWnd(this);
    m_preview->setObjectName("3101");
    m_preview->setGeometry(m_treeWidth + 20, 53, kPreviewWidth, kPreviewHeight);
    m_relay = std::make_shared<CPreviewRelay>(static_cast<IQvFrameSink*>(m_preview->pane()->paneWindow()));
    connect(m_preview, &liveview::CSingleVideoWnd::paneNotice, this,
            [this](int note, int, int x, int y) { OnPaneNotice(note, x, y); });
    // The pointer left the preview: a drag there has ended.
    connect(m_preview, &liveview::CSingleVideoWnd::mouseLeft, this, [this](int) { m_mouseDown = false; });

    m_tree = new CSkinTreeCtrl(this);
    m_tree->setObjectName("1233");
    m_tree->setHeaderHidden(true);
    AttachSkinScrollBars(m_tree, g_SkinBitmaps[1]);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnTreeDblClk(item); });
    auto remember = [this](QTreeWidgetItem* item, bool expanded) {
        const int data = ItemData(item);
        if (data >= 0 && data < 128) m_areaExpanded[data] = expanded;
        if (data >= kDeviceItemBase && data < kDeviceItemBase + 128)
            m_deviceExpanded[data - kDeviceItemBase] = expanded;
    };
    connect(m_tree, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem* i) { remember(i, true); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
            [remember](QTreeWidgetItem* i) { remember(i, false); });

    for (int i = 0; i < kParamPageCount; ++i) {
        auto* b = new CSkinButton(Tx(kPageButtons[i].caption), this, CSkinButton::kRadioButton);
        b->setObjectName(QString::number(kPageButtons[i].id));
        b->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
        b->SetTextColor(0xFFFFFF);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        UseButtonFont(b);
        connect(b, &QAbstractButton::clicked, this, [this, i] { ShowParamPage(i); });
        m_buttons[i] = b;
    }
    m_buttons[kParamColour]->setChecked(true);

    // Created in the order Color, Video, Audio, PTZ, MD, Alarm In, Network, System, OSD.
    m_pages[kParamColour] = new CColorParamDlg(*this);
    m_pages[kParamVideo] = new CVideoParamDlg(*this);
    m_pages[kParamAudio] = new CAudioParamDlg(*this);
    m_pages[kParamPtz] = new CPtzParamDlg(*this);
    m_pages[kParamMotion] = m_motion = new CMotionParamDlg(*this);
    m_pages[kParamAlarmIn] = new CAlarmInParamDlg(*this);
    m_pages[kParamNetwork] = new CNetworkParamDlg(*this);
    m_pages[kParamSystem] = new CSystemParamDlg(*this);
    m_pages[kParamOsd] = new COsdParamDlg(*this);
    for (int i = 0; i < kParamPageCount; ++i) m_pages[i]->setVisible(i == kParamColour);

    m_busy = new CProgressDlg(this);
    m_busy->setWindowFlags(Qt::Widget);  // a child, not a window of its own: it goes with the page
    m_busy->hide();
    FillDeviceTree();
    LayoutControls(height());
}

CDeviceParamDlg::~CDeviceParamDlg() {
    // The session's destructor queues the logout (also of a login still running) and the worker is
    // cancelled; nothing waits for the camera. The pane stops getting pictures now.
    m_relay->Detach();
}

void CDeviceParamDlg::Refresh() {
    FillDeviceTree();
    // Back on the page while a job is out: its page stays under the busy window, which says why. A
    // message here would be modal under the job's own result and still be shown once that is closed.
    if (Busy()) return;
    m_buttons[kParamColour]->setChecked(true);
    ShowParamPage(kParamColour);
}

void CDeviceParamDlg::StopPreviewAndLogout() {
    if (m_motion && m_motionPage) m_motion->LeavePage();
    m_session.StopPreviewAndLogout();
}

void CDeviceParamDlg::FillDeviceTree() {
    FillPageDeviceTree(m_tree, m_ctx.store, m_areaExpanded, m_deviceExpanded);
}

void CDeviceParamDlg::OnTreeDblClk(QTreeWidgetItem* item) {
    const int data = ItemData(item);
    if (data < kChannelItemBase || data > 2999 || !item->parent()) return;
    const int slot = ItemData(item->parent()) % 1000;
    const int channel = data % 1000;
    if (slot < 0 || slot >= kMaxDevices || !IsSlotUsed(g_DeviceTable[slot])) return;
    const DEVICE_INFO& d = g_DeviceTable[slot];
    LoginBuffers login;
    const bool fits = MakeLoginBuffers(d.HOST, d.USER, d.PASS, d.PORT, &login);
    if (m_motionPage && GetLoginHandle() != 0 && !(slot == Slot() && channel == Channel()) && !Busy())
        m_motion->LeavePage();
    m_session.OpenChannel(slot, channel, login, fits, m_relay);
}

void CDeviceParamDlg::LoggedIn() {
    m_buttons[kParamColour]->setChecked(true);
    ShowParamPage(kParamColour);
}

void CDeviceParamDlg::ShowParamPage(int page) {
    if (page < 0 || page >= kParamPageCount) return;
    if (m_worker->Busy()) {  // a job still runs; the page stays
        m_buttons[m_currentPage]->setChecked(true);
        Say(kParamStillBusyText);
        return;
    }
    m_buttons[page]->setChecked(true);
    if (page != kParamMotion && m_motionPage) m_motion->LeavePage();
    m_motionPage = page == kParamMotion;
    m_currentPage = page;
    for (int i = 0; i < kParamPageCount; ++i) m_pages[i]->setVisible(i == page);
    m_pages[page]->LoadSettings();
}

bool CDeviceParamDlg::Say(const std::string& english, bool withCancel) {
    return Message(m_ctx, english.c_str(), "", withCancel);
}

void CDeviceParamDlg::SayWith(const std::string& english, const std::string& detail) {
    MessageText(m_ctx, Tx(english.c_str()) + "\n" + QString::fromStdString(detail));
}

void CDeviceParamDlg::ShowBusy(const std::string& english) {
    PlaceBusy();
    m_busy->SetText(QString(), Tx(english.c_str()));
    m_busy->raise();
    m_busy->show();
    EnableControls(false);
}

void CDeviceParamDlg::HideBusy() {
    m_busy->hide();
    EnableControls(true);
}

void CDeviceParamDlg::PlaceBusy() {
    m_busy->setGeometry(m_preview->x() + 1, m_preview->y() + 100, 320, 50);
}

void CDeviceParamDlg::EnableControls(bool enabled) {
    m_tree->setEnabled(enabled);
    m_preview->setEnabled(enabled);
    for (CSkinButton* b : m_buttons) b->setEnabled(enabled);
    for (CParamPage* p : m_pages) p->setEnabled(enabled);
}

bool CDeviceParamDlg::AddressTaken(const QV_NETWORK_CFG& before, const QV_NETWORK_CFG& after) {
    const int slot = Slot();
    if (slot < 0 || slot >= kMaxDevices) return false;
    const std::wstring typed = Utf8ToWide(FieldText(after.ip, sizeof after.ip));
    if (!OtherDeviceHasAddress(g_DeviceTable, slot, typed, after.httpPort) &&
        !DecideRowAfterWrite(g_DeviceTable, slot, before, after).clash)
        return false;
    Say("Equipment already exists, please re-edit!");
    return true;
}

ClosedChannels CDeviceParamDlg::CloseDeviceChannels() { return CloseLiveChannels(m_ctx.liveView, Slot()); }

void CDeviceParamDlg::ReopenChannels(const ClosedChannels& closed) { ReopenLiveChannels(m_ctx.liveView, closed); }

std::string CDeviceParamDlg::NoteChannelsLeftClosed(const ClosedChannels& closed) {
    if (closed.channels.empty()) return std::string();
    LogParamChange(kChannelsLeftClosedLog, closed.names);
    return Tx(kChannelsLeftClosedText).toStdString() + " " + closed.names;
}


ParamTarget CDeviceParamDlg::Target() const {
    ParamTarget t;
    t.handle = GetLoginHandle();
    t.slot = Slot();
    t.channel = Channel();
    if (t.slot < 0 || t.slot >= kMaxDevices || t.channel < 0) return t;
    const DEVICE_INFO& d = g_DeviceTable[t.slot];
    t.deviceId = d.ID;
    t.source = ChannelLogSource(d, t.channel, d.NAME);
    return t;
}

WriteLogins CDeviceParamDlg::LoginsAfter(const QV_NETWORK_CFG& asked) const {
    const int slot = Slot();
    if (slot < 0 || slot >= kMaxDevices) return {};
    return LoginsAfterWrite(g_DeviceTable[slot], asked);
}

CDeviceParamDlg::RowFollowResult CDeviceParamDlg::ApplyNewAddress(const QV_NETWORK_CFG& before,
                                                                  const QV_NETWORK_CFG& after) {
    const ParamTarget t = JobTarget();
    if (t.slot < 0 || t.slot >= kMaxDevices || t.channel < 0) return {};
    m_preview->update();
    const DEVICE_INFO& d = g_DeviceTable[t.slot];
    // The device was removed or replaced meanwhile.
    if (!IsSlotUsed(d) || d.ID != t.deviceId) return {RowFollow::kNotSaved, {}};
    // Checked again here: another row may have taken the address while the write was out.
    const RowAfterWrite row = DecideRowAfterWrite(g_DeviceTable, t.slot, before, after);
    RowFollowResult result;
    if (row.clash) {
        result = {RowFollow::kClash, AddressText(row.change.host, row.change.port)};
    } else if (row.change.rowChanged) {
        if (!m_ctx.store || m_ctx.store->UpdateDeviceAddress(t.slot, row.change.host, row.change.port) != 0)
            result.result = RowFollow::kNotSaved;
        else if (m_devicesChanged)
            m_devicesChanged();
    }
    if (!row.change.cameraMoved) return result;
    // The login the write went through, when it is still open (the page may have been left since).
    if (t.handle != 0 && GetLoginHandle() == t.handle) {
        if (m_motionPage) m_motion->LeavePage();
        m_session.DropLogin();
    }
    FillDeviceTree();
    return result;
}

void CDeviceParamDlg::LogParamChange(const std::string& content, const std::string& about) {
    const ParamTarget t = JobTarget();
    if (t.slot < 0 || t.slot >= kMaxDevices || t.channel < 0 || !m_ctx.store) return;
    m_ctx.store->AddLog(2, 8, ToWide(Tx(content.c_str())), t.source, Utf8ToWide(g_CurrentUser.Name()),
                        Utf8ToWide(about));
}

void CDeviceParamDlg::OnPaneNotice(int note, int x, int y) {
    using liveview::PaneNote;
    const bool inside = x >= 0 && x <= kPreviewWidth && y >= 0 && y <= kPreviewHeight;
    const QV_HANDLE h = GetLoginHandle();
    switch (PaneNote(note)) {
        case PaneNote::LButtonDown:
            m_mouseDown = true;
            if (h != 0 && m_motionPage && inside) m_sdk.SelectPic(h, x, y);
            break;
        case PaneNote::MouseMove:
            if (h != 0 && m_motionPage && inside)
                m_sdk.MouseMove(h, m_mouseDown ? 1 : 0, x, y, QV_RECT{0, 0, kPreviewWidth, kPreviewHeight});
            break;
        case PaneNote::LButtonUp:
        case PaneNote::RButtonDown:
            m_mouseDown = false;
            break;
        default:
            break;
    }
}

void CDeviceParamDlg::resizeEvent(QResizeEvent*) {
    LayoutControls(height());
}

void CDeviceParamDlg::LayoutControls(int h) {
    const int w = m_treeWidth;
    m_preview->setGeometry(w + 20, 53, kPreviewWidth, kPreviewHeight);
    m_tree->setGeometry(10, 10, w, std::max(0, h - 20));
    for (int i = 0; i < kParamPageCount; ++i) m_buttons[i]->setGeometry(w + 20 + 60 * i, 10, 60, 25);
    for (CParamPage* p : m_pages) p->setGeometry(w + 350, 45, 300, std::max(0, h - 100));
    PlaceBusy();
}

void CDeviceParamDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InstallDeviceParamPage(CSettingsMenuDlg* menu, const SettingsContext& ctx) {
    auto* page = new CDeviceParamDlg(ctx, LibQvSdk(), menu);
    // Both pages are the menu's; answers come by its event loop, never while it is being destroyed. The
    // answer may come inside a dialog of the device page, whose handler holds its tree items: the texts
    // change in place, no item goes.
    page->SetDevicesChanged([menu] { menu->DevicePage()->UpdateDeviceTexts(); });
    menu->InstallPage(kSettingsParam, page, page);
}
