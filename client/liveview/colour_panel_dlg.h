// The colour panel: brightness, saturation, contrast and hue of the channel shown in a pane. The image
// block travels to the camera on the panel's own work queue (the network library blocks for its
// time-out); the result comes back to the UI thread and only then changes the stored block. Each write
// is built from the values the user has set (the pending block), so a second slider released before the
// first write returned does not send the first field's old value back; a refused write puts the pending
// block back to the stored one. The last action on a channel wins: a "Default" that returns after a
// later slider release stores what the camera then held but leaves the sliders and the pending block
// to that release, whose write follows it. A panel that goes does not wait:
// its queue is cancelled and a result still to come is dropped.
#pragma once

#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "client/liveview/colour_ranges.h"
#include "client/liveview/panel_common.h"
#include "client/liveview/window_work.h"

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
    // The values the next write starts from (tests).
    ImageValues Pending() const { return m_pending; }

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
    // Positions only (ranges stay), except the slider `keep` (0 for none).
    void ShowPositions(const ImageValues& values, int keep = 0);
    // Numbers a new action on `r`; IsLastAction tells whether no later one was asked for since.
    unsigned NewAction(const ChannelRef& r);
    bool IsLastAction(const ChannelRef& r, unsigned action) const;

    PanelContext m_ctx;
    int m_pane = -1;
    std::array<CSkinSlider*, 4> m_sliders{};
    std::array<CSkinButton*, 4> m_icons{};
    CSkinButton* m_default;
    // What the user has set for the channel shown (UI thread).
    ImageValues m_pending;
    std::optional<ChannelRef> m_pendingFor;
    // Per channel key, the number of the last write the user asked for (a release or "Default").
    std::map<int, unsigned> m_lastAction;
    unsigned m_actions = 0;
    CWindowWork m_work;
};

}  // namespace liveview
