/*
 * Carries pictures from a player's thread to the UI thread. ShowPicture and ClearPicture change
 * the stored image under m_lock and queue a repaint; paintEvent takes the image under the same
 * lock and draws it. The size is kept in atomics, refreshed on each pane resize, so GetPaneSize
 * never touches the widget.
 */
#include "client/playback/pane_sink.h"

#include <QEvent>
#include <QMetaObject>
#include <QPainter>

CPaneSink::CPaneSink(QWidget* pane) : QWidget(pane) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // A child widget is not resized with its parent, so the sink watches the pane's resize events.
    pane->installEventFilter(this);
    Follow();
    show();
}

void CPaneSink::Follow() {
    QWidget* pane = parentWidget();
    setGeometry(0, 0, pane->width(), pane->height());
    m_width = pane->width();
    m_height = pane->height();
}

bool CPaneSink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) Follow();
    return QWidget::eventFilter(watched, event);
}

void CPaneSink::GetPaneSize(int* width, int* height) {
    *width = m_width.load();
    *height = m_height.load();
}

// Player thread: copy, then ask the UI thread to paint. The player stops calling before the page that
// owns this sink goes, so the queued call never outlives it.
void CPaneSink::ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) {
    QImage copy(picture.pixels, picture.width, picture.height, picture.stride, QImage::Format_RGB32);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The first QImage only wraps the player's buffer; the deep copy keeps the pixels valid
        // after this call returns.
        m_picture = copy.copy();
        m_place = QRect(x, y, w, h);
    }
    ++m_shown;
    RequestRepaint();
}

void CPaneSink::ClearPicture() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_picture = QImage();
    }
    RequestRepaint();
}

bool CPaneSink::HasPicture() {
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_picture.isNull();
}

void CPaneSink::RequestRepaint() {
    // Widgets may be updated only on the UI thread, hence the queued call.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CPaneSink::paintEvent(QPaintEvent*) {
    QImage picture;
    QRect place;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // This copy shares the pixels, so the lock is held briefly and the drawing runs outside
        // it.
        picture = m_picture;
        place = m_place;
    }
    if (picture.isNull()) return;  // the pane's own black shows through
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(place.isEmpty() ? rect() : place, picture);
}
