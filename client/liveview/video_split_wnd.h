// The video panes and the 16-pane split window. A pane is the frame sink of its display slot: it lends
// the slot's player the back one of its two pictures, the player converts each picture into it at the
// pane's size (in device pixels) and hands it back on the player's thread; the pane swaps it to the front
// and is repainted by its holder's repaint clock, which paints it 1:1 on the UI thread. Panes turn mouse
// input into notices; the split window lays them out by SplitState, frames the selected pane and passes
// the notices on to its page.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "client/liveview/repaint_clock.h"
#include "client/liveview/split_layout.h"
#include "sdk/qvplayer/qvplayer.h"

namespace liveview {

// Pass paneWindow() as the PaneWindow of OpenSlot/SetSlotWindow (not the pane's address: PaneWindow is
// void* and the sink is not the pane's first base). Whoever owns a pane detaches it from its player
// (SetSlotWindow(slot, nullptr) or QV_ChnM_Stop) before destroying it.
class CVideoPane : public QWidget, public IQvFrameSink {
    Q_OBJECT
  public:
    explicit CVideoPane(QWidget* parent = nullptr);
    void SetIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void* paneWindow() { return static_cast<IQvFrameSink*>(this); }
    // The clock that repaints this pane (its holder's); without one each picture asks for a repaint.
    void SetRepaintClock(CRepaintClock* clock) { m_clock = clock; }

    // IQvFrameSink, called on the player's thread.
    void GetPaneSize(int* width, int* height) override;
    double GetPixelRatio() override { return m_ratio; }
    bool LendBuffer(int width, int height, QVP_PICTURE* picture) override;
    void ReturnBuffer() override;
    void ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) override;
    void ClearPicture() override;

    // Holds a picture it paints (else it paints black).
    bool HasPicture();

    // The repaint clock: a picture came since the last repaint (taken: the flag falls).
    bool TakeDirty() { return m_dirty.exchange(false); }
    bool IsDirty() const { return m_dirty; }
    // UI thread: asks for the repaint a new picture needs: its rectangle alone while it stays where the
    // last painted one was (the black around it is still in the window), else the whole pane.
    void UpdatePicture();

    // Pictures received and paints made since creation (tests, benchmarks).
    uint64_t picturesReceived() const { return m_received; }
    uint64_t paintsMade() const { return m_paints; }

  signals:
    void paneNotice(int note, int index, int x, int y);
    void mouseLeft(int index);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void PublishSize();
    void MarkDirty();

    int m_index = -1;
    CRepaintClock* m_clock = nullptr;
    // Width in the high and height in the low 32 bits, both -1 while the pane is not shown; written by
    // the UI thread, read by the player in one load so the two always belong together.
    std::atomic<uint64_t> m_size{~uint64_t(0)};
    std::atomic<double> m_ratio{1.0};
    std::atomic<bool> m_dirty{false};
    std::atomic<bool> m_repaintQueued{false};  // without a clock
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_paints{0};
    std::mutex m_pictureLock;  // everything below
    QImage m_front;            // painted
    QImage m_back;             // lent to a player while m_lent; never painted, so it may be resized
    bool m_lent = false;
    QRect m_pictureRect;  // where the front picture goes, pane pixels
    bool m_hasPicture = false;
    QRect m_paintedRect;  // where the last paint put a picture, with black around it
    bool m_paintedPicture = false;
};

class CVideoSplitWnd : public QWidget {
    Q_OBJECT
  public:
    explicit CVideoSplitWnd(QWidget* parent = nullptr);
    void SetSplit(int code);
    int HitTestPane(int x, int y);
    bool IsZoomed() const { return m_state.zoomed(); }
    int selected() const { return m_state.selected(); }
    CVideoPane* pane(int i) { return m_panes[i]; }
    const SplitState& state() const { return m_state; }
    CRepaintClock* repaintClock() { return m_clock; }

  signals:
    // note is a PaneNote; the page connects with a queued connection (the notices are posted).
    void paneNotice(int note, int wparam, int x, int y);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void OnPane(int note, int index, int x, int y);
    void Emit(const std::vector<Notice>& notes);
    void PlacePanes();

    SplitState m_state;
    CRepaintClock* m_clock;
    std::array<CVideoPane*, kPaneCount> m_panes{};
};

}  // namespace liveview
