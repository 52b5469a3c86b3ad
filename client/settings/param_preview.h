#pragma once
// The parameter dialog's preview: the camera SDK plays into a frame sink, and the live view's single
// video pane shows it. Until the pane is a frame sink itself, this small widget lies over the pane
// (mouse events pass through to it), copies each picture on the player's thread and repaints on the UI
// thread.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "sdk/qvplayer/qvplayer.h"

class CParamPreviewSink : public QWidget, public IQvFrameSink {
    Q_OBJECT
  public:
    // Covers `pane` and follows its size.
    explicit CParamPreviewSink(QWidget* pane);

    // IQvFrameSink, on the player's thread.
    void GetPaneSize(int* width, int* height) override;
    void ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) override;
    void ClearPicture() override;

    bool HasPicture() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void QueueRepaint();

    std::atomic<int> m_width{0}, m_height{0};
    mutable std::mutex m_lock;
    QImage m_picture;  // guarded by m_lock
    QRect m_target;    // guarded by m_lock
};
