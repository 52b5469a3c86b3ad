#pragma once
// The picture of a playback pane: a player hands its pictures to this sink on its own thread; the sink
// keeps a copy and an overlay over the pane paints it on the UI thread. The overlay lets every mouse
// event through to the pane underneath, so the pane's notices reach the page as before.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "sdk/qvplayer/qvplayer.h"

class CPaneSink : public QWidget, public IQvFrameSink {
    Q_OBJECT
  public:
    // Covers `pane` and follows its size.
    explicit CPaneSink(QWidget* pane);

    void GetPaneSize(int* width, int* height) override;
    void ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) override;
    void ClearPicture() override;

    // Pictures shown so far (tests wait for them).
    int PicturesShown() const { return m_shown.load(); }
    bool HasPicture();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Follow();
    void RequestRepaint();

    std::atomic<int> m_width{0}, m_height{0};
    std::atomic<int> m_shown{0};
    std::mutex m_lock;  // guards the picture and its place
    QImage m_picture;
    QRect m_place;
};
