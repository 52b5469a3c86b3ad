// One video pane with a one-pixel border in the skin's control colour (alarm pop-up, pop-up video,
// device parameter dialog). The pane's notices carry index 1.
#pragma once

#include <QWidget>

#include "client/liveview/video_split_wnd.h"

namespace liveview {

class CSingleVideoWnd : public QWidget {
    Q_OBJECT
  public:
    explicit CSingleVideoWnd(QWidget* parent = nullptr);
    CVideoPane* pane() { return m_pane; }
    int lastSelected() const { return m_lastSelected; }

  signals:
    void paneNotice(int note, int wparam, int x, int y);
    void mouseLeft(int index);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void OnPane(int note, int index, int x, int y);

    CVideoPane* m_pane;
    int m_lastSelected = 0;
};

}  // namespace liveview
