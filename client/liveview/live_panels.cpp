#include "client/liveview/live_panels.h"

#include "client/engine/channel_manager.h"
#include "client/liveview/alarm_popup_dlg.h"
#include "client/liveview/broadcast_dlg.h"
#include "client/liveview/colour_panel_dlg.h"
#include "client/liveview/control_panel_dlg.h"
#include "client/liveview/cruise_dlg.h"
#include "client/liveview/preview_dlg.h"
#include "client/liveview/ptz_panel_dlg.h"
#include "client/liveview/ptz_sender.h"
#include "client/liveview/video_split_wnd.h"

namespace liveview {

void InstallLivePanels(CPreviewDlg* page) {
    new CLivePanels(page);
}

CLivePanels::CLivePanels(CPreviewDlg* page) : QObject(page), m_page(page) {
    CChannelManager* engine = page->Engine();
    m_sender = std::make_unique<PtzSender>(
        [engine](int d, int c, int code, int parameter) { return engine->SendPtzCommand(d, c, code, parameter); });
    m_ctx.engine = engine;
    m_ctx.rights = page->Rights();
    m_ctx.messages = page->Messages();
    m_ctx.ptz = m_sender.get();
    m_ctx.selectedPane = [page] { return page->GetSelectedPane(); };

    m_ptz = new CPtzPanelDlg(m_ctx, page);
    m_colour = new CColorPanelDlg(m_ctx, page);
    page->AddPanel(0, m_ptz);
    page->AddPanel(1, new CPresetPanelDlg(m_ctx, page));
    page->AddPanel(2, new CCruisePanelDlg(m_ctx, page));
    page->AddPanel(3, m_colour);
    m_colour->SetPane(page->GetSelectedPane());
    connect(m_ptz, &CPtzPanelDlg::openControl, this, [this](int device, int channel) {
        CPtzControlDlg dlg(m_ctx, m_page);
        dlg.SetChannel(device, channel);
        dlg.exec();
    });
    connect(page, &CPreviewDlg::paneSelected, this, [this](int pane) {
        m_colour->SetPane(pane);
        if (m_control) m_control->SetPane(pane);
    });

    LivePanelHooks& hooks = page->Hooks();
    hooks.alarm = [this](int key, int kind) { OnAlarm(key, kind); };
    hooks.broadcast = [this] {
        CBroadcastDlg dlg(m_ctx, m_page);
        dlg.exec();
    };
    hooks.controlPanel = [this](QWidget*, int pane) { OpenControlPanel(pane); };
    hooks.closeControlPanel = [this] { CloseControlPanel(); };
    hooks.closePopups = [this] { ClosePopups(); };
}

// The page's shutdown has closed the pop-ups already (its hooks run before its children go); the page
// is no longer whole here, so only what this object owns is touched.
CLivePanels::~CLivePanels() { ClosePopups(); }

void CLivePanels::OnAlarm(int key, int kind) {
    if (kind != 0 && kind != 1) return;
    if (g_AlarmPopupKey == -1) {
        // The previous pop-up (hidden by Cancel, or emptied) goes with its queue; a fresh one takes over.
        delete m_alarm;
        m_alarm = new CAlarmPopupDlg(m_ctx);
        m_alarm->show();
        m_alarm->raise();
    }
    if (m_alarm) m_alarm->AddAlarm(key, kind);
}

void CLivePanels::OpenControlPanel(int pane) {
    CloseControlPanel();
    m_control = new CControlPanelDlg(m_ctx);
    // While the panes fill the screen the panel rides on them, so it stays above the video.
    if (m_page->IsFullScreen()) m_control->EmbedIn(m_page->SplitWnd());
    m_control->SetPane(pane);
    m_control->show();
    m_control->raise();
}

void CLivePanels::CloseControlPanel() {
    delete m_control;
}

void CLivePanels::ClosePopups() {
    CloseControlPanel();
    delete m_alarm;
}

}  // namespace liveview
