// The PTZ panel (direction pad, lens buttons, speed, light, wiper, cruise and scan), the preset panel
// and the PTZ control dialog. Pad and lens buttons notify their window of press and release; every
// command goes through the page's ordered PtzSender, so the UI thread never waits on the camera.
#pragma once

#include <QWidget>
#include <map>

#include "client/liveview/panel_common.h"
#include "client/liveview/window_work.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinButton;
class CSkinComboBox;
class CSkinListCtrl;
class CSkinSlider;
class QLabel;

namespace liveview {

// The fifteen pad and lens buttons in their three rows of five, with their skin ids and tooltips.
struct PadButton {
    int id;
    int skin;
    const char* tooltip;
};
extern const PadButton kPadButtons[15];

// The pad, lens buttons and speed slider shared by the panel and the control dialog; press buttons post
// WM_PTZ_BUTTON to `owner`.
struct PtzPad {
    std::map<int, CSkinButton*> buttons;
    CSkinSlider* speed = nullptr;
    QLabel* minus = nullptr;
    QLabel* plus = nullptr;
    void Create(QWidget* owner, QWidget* parent);
    // Pad buttons at (x, y) on a 34-pixel grid, the lens buttons 44 pixels to the right of the pad.
    void Place(int x, int y);
};

class CPtzPanelDlg : public QWidget {
    Q_OBJECT
  public:
    CPtzPanelDlg(const PanelContext& ctx, QWidget* parent);
    // PTZ_STOP for the selected channel without a rights check (the floating panel losing activation).
    void StopSelected();
    void OnPtzButton(unsigned action, int id);
    void OnClick(int id);
    CSkinSlider* SpeedSlider() const { return m_pad.speed; }
    CSkinButton* Button(int id) const;

  signals:
    // Button 1062: the page opens the control dialog for the channel (the test scripts it).
    void openControl(int device, int channel);

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    PanelContext m_ctx;
    PtzPad m_pad;
    std::map<int, CSkinButton*> m_clicks;
};

class CPresetPanelDlg : public QWidget {
    Q_OBJECT
  public:
    CPresetPanelDlg(const PanelContext& ctx, QWidget* parent);
    // Goto (1027), Set (1026) and Del (1057) on the list's selected row.
    void OnPreset(int id);
    CSkinListCtrl* List() const { return m_list; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    PanelContext m_ctx;
    CSkinListCtrl* m_list;
    CSkinButton *m_goto, *m_set, *m_del;
};

class CPtzControlDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CPtzControlDlg(const PanelContext& ctx, QWidget* parent = nullptr);
    void SetChannel(int device, int channel);
    void OnPtzButton(unsigned action, int id);
    void OnClick(int id);
    void OnScanSpeed();
    void OnSave();
    CSkinComboBox* Combo(int id) const;
    CSkinSlider* SpeedSlider() const { return m_pad.speed; }
    CSkinSlider* ScanSpeedSlider() const { return m_scanSpeed; }
    // Waits for the speed frames and saves queued so far and applies their results (tests).
    void FlushForTest() { m_work.FlushForTest(); }

  protected:
    void OnInitDialog() override;
    bool event(QEvent* e) override;

  private:
    bool HasChannel() const { return ValidRef(m_device, m_channel); }
    void Queue(const struct PtzStep& step);

    PanelContext m_ctx;
    int m_device = -1, m_channel = -1;
    PtzPad m_pad;
    CSkinSlider* m_scanSpeed;
    std::map<int, CSkinComboBox*> m_combos;
    CWindowWork m_work;  // the scan speed frame and the scan save: a camera and the database
};

}  // namespace liveview
