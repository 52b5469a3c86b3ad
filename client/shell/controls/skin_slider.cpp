/*
 * Paints a horizontal slider from images and turns left-button drags into positions.
 * SliderGeometry converts between pixels and positions, and painting and dragging both use it with
 * the width, thumb and range of the moment. A press records where the thumb was grabbed, DragTo
 * then moves the position with the cursor, and queued signals report moves and releases, while
 * SetPos changes the position silently. SetRange leaves the position as it is, so SetPos belongs
 * after it.
 */
#include "client/shell/controls/skin_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"

namespace {

// A copy of `image` whose pixels of the transparent colour are clear; the shared original is kept.
QImage Transparent(const QImage& image, uint32_t colorRef, int x, int y) {
    if (image.isNull()) return image;
    // This format lets the rows be read as QRgb. An image already in it shares its data with the
    // copy until the non-const scanLine call detaches it, so the original is not written to.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    QRgb key;
    if (colorRef == CSkinSlider::kColorFromImage) {
        // A point outside the image gives a null result, which the setters report as false for the
        // main image.
        if (!copy.rect().contains(x, y)) return QImage();
        // Alpha is forced to opaque here and in the comparison below, so only red, green and blue
        // decide a match.
        key = copy.pixel(x, y) | 0xFF000000u;
    } else {
        key = fromColorRef(colorRef).rgb();
    }
    for (int row = 0; row < copy.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(row));
        for (int col = 0; col < copy.width(); ++col)
            if ((line[col] | 0xFF000000u) == key) line[col] = 0;
    }
    return copy;
}

}  // namespace

CSkinSlider::CSkinSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
}

SliderGeometry CSkinSlider::Geometry() const {
    SliderGeometry g;
    g.length = width();
    g.thumbWidth = m_thumb.isNull() ? 0 : m_thumb.width();
    g.minimum = m_min;
    g.maximum = m_max;
    return g;
}

void CSkinSlider::SetRange(int minimum, int maximum, bool redraw) {
    m_min = minimum;
    m_max = maximum;
    if (redraw) update();
}

void CSkinSlider::SetPos(int position) {
    m_pos = Geometry().Clamp(position);
    update();
}

// The old images go first, so a failed call leaves no channel at all. Only the main image decides
// the result: an active image that cannot be used becomes null and is not drawn. With
// kColorFromImage, each image takes the key from its own pixel at (x, y).
bool CSkinSlider::SetChannelBitmaps(const QImage& channel, const QImage& activeChannel, bool transparent,
                                    uint32_t color, int x, int y) {
    m_channel = m_activeChannel = QImage();
    m_channelTransparent = transparent;
    if (!channel.isNull()) {
        m_channel = transparent ? Transparent(channel, color, x, y) : channel;
        m_activeChannel = transparent ? Transparent(activeChannel, color, x, y) : activeChannel;
        if (m_channel.isNull()) return false;
    }
    update();
    return true;
}

// Follows the same rules as SetChannelBitmaps. The thumb's width also enters the geometry, so a
// new thumb may move the centre of an unchanged position.
bool CSkinSlider::SetThumbBitmaps(const QImage& thumb, const QImage& activeThumb, bool transparent, uint32_t color,
                                  int x, int y) {
    m_thumb = m_activeThumb = QImage();
    m_thumbTransparent = transparent;
    if (!thumb.isNull()) {
        m_thumb = transparent ? Transparent(thumb, color, x, y) : thumb;
        m_activeThumb = transparent ? Transparent(activeThumb, color, x, y) : activeThumb;
        if (m_thumb.isNull()) return false;
    }
    update();
    return true;
}

void CSkinSlider::EnableSlider(bool enable) {
    m_enabled = enable;
    // A drag cut short here ends without WM_SLIDER_MOVED, since the release handler ignores a
    // disabled slider.
    if (!enable && m_dragging) m_dragging = false;
    update();
}

void CSkinSlider::SetDrawFocusRect(bool draw, bool redraw) {
    m_drawFocus = draw;
    if (redraw) update();
}

void CSkinSlider::SetTooltipText(const QString& text) {
    setToolTip(text);
}

void CSkinSlider::DrawImage(QPainter& p, const QImage& image, const QRect& target, bool transparent) const {
    if (image.isNull() || target.isEmpty()) return;
    // Stretched when the target is at least the image's size, else copied at its size and clipped.
    p.save();
    p.setClipRect(target);
    // Transparent images are never stretched. An opaque 100 x 20 image is scaled to fill a 150 x
    // 20 target, but a 60 x 20 target shows its left 60 columns.
    if (!transparent && target.width() >= image.width() && target.height() >= image.height()) {
        p.drawImage(target, image);
    } else {
        p.drawImage(target.topLeft(), image);
    }
    p.restore();
}

void CSkinSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(backgroundRole()));
    const SliderGeometry g = Geometry();
    const int centre = g.CentreOf(m_pos);
    if (!m_channel.isNull()) {
        DrawImage(p, m_channel, rect(), m_channelTransparent);
        if (!m_activeChannel.isNull()) DrawImage(p, m_activeChannel, QRect(0, 0, centre, height()), m_channelTransparent);
    }
    if (!m_thumb.isNull()) {
        const QImage& thumb = m_dragging && !m_activeThumb.isNull() ? m_activeThumb : m_thumb;
        // Both thumbs are placed by the normal thumb's width, so the left edge stays put when an
        // active one of another width takes over.
        p.drawImage(QPoint(centre - m_thumb.width() / 2, 0), thumb);
    }
    if (m_drawFocus && m_enabled && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // A 1-pixel pen draws the right and bottom edges one pixel beyond the rectangle, hence the
        // -1.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CSkinSlider::PostMoving() {
    // Read now, because the signal goes out later from the event loop, when m_pos may have
    // changed. With this slider as context, a call still waiting is dropped if the slider is
    // destroyed.
    const int id = ControlId(this), pos = m_pos;
    QMetaObject::invokeMethod(this, [this, id, pos] { emit WM_SLIDER_MOVING(id, pos); }, Qt::QueuedConnection);
}

void CSkinSlider::PostMoved() {
    const int id = ControlId(this), pos = m_pos;
    QMetaObject::invokeMethod(this, [this, id, pos] { emit WM_SLIDER_MOVED(id, pos); }, Qt::QueuedConnection);
}

void CSkinSlider::DragTo(int x) {
    if (!m_dragging || !m_enabled) return;
    const SliderGeometry g = Geometry();
    const int centre = g.ClampCentre(x - m_grab);
    // Pixels are compared, not positions, so with a coarse range the same position can be sent
    // more than once.
    if (centre != g.CentreOf(m_pos)) {
        m_pos = g.PositionOf(centre);
        PostMoving();
        update();
    }
}

void CSkinSlider::mousePressEvent(QMouseEvent* event) {
    if (!m_enabled || event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    const SliderGeometry g = Geometry();
    const int x = int(event->position().x());
    const int offset = x - g.CentreOf(m_pos);
    // A press on the thumb keeps its distance from the centre so the thumb does not jump; a press
    // elsewhere brings the centre to the cursor. With a 10-pixel thumb centred at 55, x 58 gives a
    // grab of 3 and x 80 gives 0.
    m_grab = std::abs(offset) > g.thumbWidth / 2 ? 0 : offset;
    DragTo(x);
    update();
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event) {
    DragTo(int(event->position().x()));
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_enabled || event->button() != Qt::LeftButton) return;
    m_dragging = false;
    update();
    // Sent even if the thumb never moved, so it marks the end of a plain click too.
    PostMoved();
}

void CSkinSlider::keyPressEvent(QKeyEvent* event) {
    event->accept();  // keys do nothing, arrows included
}

void CSkinSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CSkinSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
