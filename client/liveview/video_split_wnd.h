// The video panes and the 16-pane split window. Panes draw nothing themselves (the player's picture is
// painted over them) and turn mouse input into notices; the split window lays them out by SplitState,
// frames the selected pane and passes the notices on to its page.
#pragma once

#include <QWidget>
#include <array>

#include "client/liveview/split_layout.h"

namespace liveview {

class CVideoPane : public QWidget {
    Q_OBJECT
  public:
    explicit CVideoPane(QWidget* parent = nullptr);
    void SetIndex(int index) { m_index = index; }
    int index() const { return m_index; }

  signals:
    void paneNotice(int note, int index, int x, int y);
    void mouseLeft(int index);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    int m_index = -1;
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
    std::array<CVideoPane*, kPaneCount> m_panes{};
};

}  // namespace liveview
