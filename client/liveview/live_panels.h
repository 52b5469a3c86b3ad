// The right-hand windows of the live-view page plug in here: the page calls InstallLivePanels once it
// is built. One ordered PTZ sender serves them all; the four left-column panels go to their places
// (CPreviewDlg::AddPanel) and the page's hooks (CPreviewDlg::Hooks) get the alarm pop-up, the voice
// broadcast dialog, the floating control panel and their clean-up; the PTZ panel opens the PTZ control
// dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "client/liveview/alarm_popup_dlg.h"
#include "client/liveview/control_panel_dlg.h"
#include "client/liveview/panel_common.h"

namespace liveview {

class CColorPanelDlg;
class CPreviewDlg;
class CPtzPanelDlg;

class CLivePanels : public QObject {
    Q_OBJECT
  public:
    // Owned by the page (a child object); installs the panels and the page's hooks.
    explicit CLivePanels(CPreviewDlg* page);
    ~CLivePanels() override;

    CAlarmPopupDlg* AlarmPopup() const { return m_alarm; }
    CControlPanelDlg* ControlPanel() const { return m_control; }
    CColorPanelDlg* ColourPanel() const { return m_colour; }
    const PanelContext& Context() const { return m_ctx; }
    // The page's alarm (WM_ALARM_POPUP with kind 0 or 1): a new pop-up when none shows a channel.
    void OnAlarm(int key, int kind);
    void OpenControlPanel(int pane);
    void CloseControlPanel();
    void ClosePopups();

  private:
    CPreviewDlg* m_page;
    std::unique_ptr<PtzSender> m_sender;
    PanelContext m_ctx;
    CPtzPanelDlg* m_ptz = nullptr;
    CColorPanelDlg* m_colour = nullptr;
    QPointer<CAlarmPopupDlg> m_alarm;
    QPointer<CControlPanelDlg> m_control;
};

// Builds the page's CLivePanels (a child object of the page).
void InstallLivePanels(CPreviewDlg* page);

}  // namespace liveview
