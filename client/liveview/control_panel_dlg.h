// The floating control panel: a small stay-on-top window with the four control pages (PTZ, presets,
// cruise, colour) for the selected pane while the video fills the screen. Losing activation stops a
// PTZ movement the user left running.
#pragma once

#include <array>

#include "client/liveview/panel_common.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinButton;

namespace liveview {

class CColorPanelDlg;
class CCruisePanelDlg;
class CPresetPanelDlg;
class CPtzPanelDlg;

class CControlPanelDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CControlPanelDlg(const PanelContext& ctx, QWidget* parent = nullptr);
    // Passes the pane to the colour page.
    int SetPane(int pane);
    // 0 PTZ, 1 presets, 2 cruise, 3 colour; above 3 ignored.
    void ShowPage(int page);
    int CurrentPage() const { return m_page; }
    CPtzPanelDlg* PtzPage() const { return m_ptz; }
    CPresetPanelDlg* PresetPage() const { return m_preset; }
    CCruisePanelDlg* CruisePage() const { return m_cruise; }
    CColorPanelDlg* ColourPage() const { return m_colour; }
    // The panel lost activation: stop the selected channel's movement.
    void OnDeactivated();
    // Makes the panel a child of `host` (the split window while it fills the screen), so it shows above
    // the video on any window system; a press anywhere outside the panel then counts as deactivation.
    void EmbedIn(QWidget* host);

  protected:
    void OnInitDialog() override;
    void OnOK() override {}
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    PanelContext m_ctx;
    CPtzPanelDlg* m_ptz;
    CPresetPanelDlg* m_preset;
    CCruisePanelDlg* m_cruise;
    CColorPanelDlg* m_colour;
    std::array<QWidget*, 4> m_pages{};
    std::array<CSkinButton*, 4> m_tabs{};
    int m_page = 0;
    bool m_embedded = false;
};

}  // namespace liveview
