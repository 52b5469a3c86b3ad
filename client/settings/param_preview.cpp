/*
 * Keeps a copy of the latest picture and paints it over the pane. Pictures come in on the player's
 * thread and are stored under m_lock, then a queued update lets the UI thread paint them; the
 * pane's size goes the other way through two atomics. A newer picture replaces one not yet
 * painted, so slow painting skips pictures instead of piling them up.
 */
#include "client/settings/param_preview.h"

#include <QEvent>
#include <QMetaObject>
#include <QPainter>

CParamPreviewSink::CParamPreviewSink(QWidget* pane) : QWidget(pane) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(pane->rect());
    m_width = pane->width();
    m_height = pane->height();
    // Qt does not resize a child along with its parent, so the pane's own resize events are
    // watched.
    pane->installEventFilter(this);
}

bool CParamPreviewSink::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parent()) {
        const QRect r = parentWidget()->rect();
        setGeometry(r);
        m_width = r.width();
        m_height = r.height();
    }
    // False lets the pane handle the event as well.
    return false;
}

void CParamPreviewSink::GetPaneSize(int* width, int* height) {
    *width = m_width;
    *height = m_height;
}

void CParamPreviewSink::ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return;
    // The pixels are valid only during the call: copy them.
    const QImage view(picture.pixels, picture.width, picture.height, picture.stride, QImage::Format_RGB32);
    // The deep copy is made before taking the lock, so a paint waits only for the short move.
    QImage copy = view.copy();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_picture = std::move(copy);
        m_target = QRect(x, y, w, h);
    }
    QueueRepaint();
}

void CParamPreviewSink::ClearPicture() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_picture = QImage();
    }
    QueueRepaint();
}

bool CParamPreviewSink::HasPicture() const {
    std::lock_guard<std::mutex> g(m_lock);
    return !m_picture.isNull();
}

void CParamPreviewSink::QueueRepaint() {
    // Queued: a sink deleted meanwhile drops the call.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CParamPreviewSink::paintEvent(QPaintEvent*) {
    QImage picture;
    QRect target;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Copying a QImage shares its pixels, so the lock is held briefly and the drawing happens
        // outside it.
        picture = m_picture;
        target = m_target;
    }
    if (picture.isNull()) return;  // the pane's own background shows
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.drawImage(target.isEmpty() ? rect() : target, picture);
}
