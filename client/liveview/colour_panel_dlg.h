// The colour panel: brightness, saturation, contrast and hue of the channel shown in a pane. The image
// block travels to the camera on the panel's own worker thread (the network library blocks for its
// time-out); the result comes back to the UI thread and only then changes the stored block.
#pragma once

#include <QWidget>
#include <array>

#include "client/liveview/colour_ranges.h"
#include "client/liveview/ordered_worker.h"
#include "client/liveview/panel_common.h"

class CSkinButton;
class CSkinSlider;

namespace liveview {

inline constexpr int kCfgImageBlock = 0x1001;

class CColorPanelDlg : public QWidget {
    Q_OBJECT
  public:
    CColorPanelDlg(const PanelContext& ctx, QWidget* parent);
    ~CColorPanelDlg() override;
    void SetPane(int pane);
    int Pane() const { return m_pane; }
    void OnSliderMoved(int id, int position);
    void OnDefault();
    CSkinSlider* Slider(int id) const { return m_sliders[id - 1308]; }
    CSkinButton* DefaultButton() const { return m_default; }
    // Waits for the camera calls queued so far and applies their results (tests).
    void FlushForTest();

  signals:
    // A set or a default finished (0 on success): tests and the page may follow it.
    void configApplied(int result);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // Opening the panel shows the selected pane's values (its channel may have connected since).
    void showEvent(QShowEvent* e) override;

  private:
    std::optional<ChannelRef> PaneChannel() const;
    void ShowValues(const ImageValues& values, const ColourRanges& ranges);

    PanelContext m_ctx;
    int m_pane = -1;
    std::array<CSkinSlider*, 4> m_sliders{};
    std::array<CSkinButton*, 4> m_icons{};
    CSkinButton* m_default;
    OrderedWorker m_worker;  // last member: joined before the widgets go
};

}  // namespace liveview
