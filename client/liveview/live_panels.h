// Plugs the panels and pop-ups into the live-view page: one ordered PTZ sender for all of them, the
// four left-column panels, the alarm pop-up fed by the page's alarms, the broadcast dialog of the
// toolbar, the PTZ control dialog and the floating control panel of the pane menu.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "client/liveview/alarm_popup_dlg.h"
#include "client/liveview/control_panel_dlg.h"
#include "client/liveview/panel_common.h"
#include "client/shell/page_widgets.h"

namespace liveview {

class CColorPanelDlg;
class CPreviewDlg;
class CPtzPanelDlg;

class CLivePanels : public QObject {
    Q_OBJECT
  public:
    // Owned by the page (a child object); installs the panels and the page's hooks.
    CLivePanels(CPreviewDlg* page, const PageContext& context);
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

}  // namespace liveview
