/*
 * Draws a scroll bar from a skin bitmap and handles its mouse input, leaving range, value and
 * signals to QScrollBar. Painting, hit testing and dragging each build a fresh ScrollBarGeometry
 * from the widget's current size and range, so they work from the same numbers. A press starts
 * either a thumb drag or a pressed arrow or track part; the latter steps at once and then from the
 * timer through OnRepeat until the release. The attach and detach functions swap such bars in and
 * out of a scroll area.
 */
#include "client/shell/controls/skin_scrollbar.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The size box in the corner between the two bars: cell column 8, row 0.
class CSkinSizeBox : public QWidget {
public:
    CSkinSizeBox(const QImage& skin, QWidget* parent) : QWidget(parent), m_skin(skin) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // The cell is a ninth of the skin's width: a 144-pixel skin gives 16, and the box is cut
        // from x 128. A skin narrower than 9 pixels gives 0 and nothing is drawn.
        const int c = m_skin.width() / 9;
        if (c <= 0) return;
        QPainter p(this);
        p.drawImage(QRect(width() - c, height() - c, c, c), m_skin, QRect(8 * c, 0, c, c));
    }

private:
    QImage m_skin;
};

}  // namespace

CSkinScrollBar::CSkinScrollBar(Qt::Orientation orientation, QWidget* parent, const ControlTimerFactory& timerFactory)
    : QScrollBar(orientation, parent), m_timer(timerFactory ? timerFactory() : NewQtControlTimer(this)) {
    m_timer->onTimeout = [this] { OnRepeat(); };
    // Without tracking, Qt sends move events only while a button is held, and parts would not
    // light up as the cursor passes.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

CSkinScrollBar::~CSkinScrollBar() = default;

void CSkinScrollBar::SetSkin(const QImage& skin) {
    m_skin = skin;
    // A skin narrower than 9 pixels, a null one included, falls back to 16, so m_cell is never 0
    // and the tiling loop in DrawCell always advances.
    m_cell = skin.width() / 9 > 0 ? skin.width() / 9 : 16;
    // Both size hints depend on m_cell, so the layout has to ask for them again.
    updateGeometry();
    update();
}

ScrollBarGeometry CSkinScrollBar::Geometry() const {
    ScrollBarGeometry g;
    g.length = orientation() == Qt::Vertical ? height() : width();
    g.cell = m_cell;
    g.minimum = minimum();
    g.maximum = maximum();
    g.page = pageStep();
    return g;
}

QSize CSkinScrollBar::sizeHint() const {
    return orientation() == Qt::Vertical ? QSize(m_cell, 4 * m_cell) : QSize(4 * m_cell, m_cell);
}

QSize CSkinScrollBar::minimumSizeHint() const {
    return orientation() == Qt::Vertical ? QSize(m_cell, 2 * m_cell) : QSize(2 * m_cell, m_cell);
}

int CSkinScrollBar::Along(const QPoint& p) const {
    return orientation() == Qt::Vertical ? p.y() : p.x();
}

// HitTest gets only the coordinate along the bar, so the rect check is what rejects a cursor that
// has slid off sideways.
bool CSkinScrollBar::InsidePart(int part, const QPoint& p) const {
    return rect().contains(p) && Geometry().HitTest(Along(p), sliderPosition()) == part;
}

void CSkinScrollBar::DrawCell(QPainter& p, int column, int row, const QRect& target, bool tile) const {
    const QRect source(column * m_cell, row * m_cell, m_cell, m_cell);
    if (target.isEmpty()) return;
    if (!tile) {
        if (target.size() == source.size()) {
            p.drawImage(target.topLeft(), m_skin, source);
        } else {
            p.drawImage(target, m_skin, source);
        }
        return;
    }
    p.save();
    p.setClipRect(target);
    const bool vertical = orientation() == Qt::Vertical;
    // Copies are laid every m_cell pixels and the clip cuts the last one: a 40-pixel track with
    // 16-pixel cells gets copies at 0, 16 and 32, the last showing 8 pixels.
    for (int at = 0; at < (vertical ? target.height() : target.width()); at += m_cell) {
        p.drawImage(vertical ? QPoint(target.left(), target.top() + at) : QPoint(target.left() + at, target.top()),
                    m_skin, source);
    }
    p.restore();
}

// The thumb: its first and last 3 pixels from the cell's ends, the cell's middle tiled between.
void CSkinScrollBar::DrawThumb(QPainter& p, int row, const QRect& target) const {
    const bool vertical = orientation() == Qt::Vertical;
    const int column = vertical ? 2 : 6;
    const int c = m_cell, x0 = column * c, y0 = row * c;
    const int len = vertical ? target.height() : target.width();
    if (len <= 0) return;
    // A thumb shorter than 6 pixels shares its length between the ends: 5 pixels give two ends of
    // 2 and 1 middle pixel.
    const int end = std::min(3, len / 2);
    auto piece = [&](int at, int from, int n) {
        const QRect source = vertical ? QRect(x0, y0 + from, c, n) : QRect(x0 + from, y0, n, c);
        const QPoint to = vertical ? QPoint(target.left(), target.top() + at) : QPoint(target.left() + at, target.top());
        p.drawImage(to, m_skin, source);
    };
    piece(0, 0, end);
    // At least 1, since a cell of 6 pixels or fewer would otherwise keep the loop below from
    // advancing.
    const int middle = std::max(c - 6, 1);
    // With a 16-pixel cell and a thumb of 20, the ends cover 0 to 2 and 17 to 19, and the 10-pixel
    // middle is drawn at 3 in full and at 13 cut to 4.
    for (int at = end; at < len - end; at += middle) piece(at, 3, std::min(middle, len - end - at));
    piece(len - end, c - end, end);
}

void CSkinScrollBar::paintEvent(QPaintEvent*) {
    if (m_skin.isNull()) return;
    QPainter p(this);
    const ScrollBarGeometry g = Geometry();
    const bool vertical = orientation() == Qt::Vertical;
    const int base = vertical ? 0 : 4;
    // The slider position, not the value, so the thumb follows a drag even when tracking is off
    // and the value lags behind.
    const int position = sliderPosition();
    auto partRect = [&](int part) {
        int from, to;
        g.PartSpan(part, position, &from, &to);
        return vertical ? QRect(0, from, m_cell, to - from) : QRect(from, 0, to - from, m_cell);
    };
    // The skin row follows the state: 2 while pressed or dragged, 1 under the cursor, 0 otherwise.
    // A pressed part whose cursor has slid away drops to 0, and nothing shows as hovered while a
    // press or drag lasts.
    auto rowOf = [&](int part) {
        if (part == kScrollThumb && m_dragging) return 2;
        if (part == m_pressedPart && !m_cursorOutside) return 2;
        if (part == m_hoverPart && m_pressedPart == kScrollNone && !m_dragging) return 1;
        return 0;
    };
    DrawCell(p, base + 0, rowOf(kScrollFirstArrow), partRect(kScrollFirstArrow), false);
    DrawCell(p, base + 1, rowOf(kScrollSecondArrow), partRect(kScrollSecondArrow), false);
    DrawCell(p, base + 3, 0, partRect(kScrollTrackBefore), true);
    DrawCell(p, base + 3, 0, partRect(kScrollTrackAfter), true);
    if (g.Thumb() > 0) DrawThumb(p, rowOf(kScrollThumb), partRect(kScrollThumb));
}

// Goes through triggerAction so that the range is respected and listeners of actionTriggered hear
// of the step, as with Qt's own bars. The thumb and kScrollNone do nothing.
void CSkinScrollBar::Step(int part) {
    switch (part) {
        case kScrollFirstArrow:
            triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case kScrollSecondArrow:
            triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case kScrollTrackBefore:
            triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case kScrollTrackAfter:
            triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        default:
            break;
    }
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    m_lastPos = pos;
    m_hoverPart = kScrollNone;
    const int part = Geometry().HitTest(Along(pos), sliderPosition());
    if (part == kScrollThumb) {
        m_dragging = true;
        // The drag keeps its starting point and value; later moves are measured from these, not
        // from the previous move, so rounding does not add up.
        m_dragStart = Along(pos);
        m_dragStartPosition = value();
        setSliderDown(true);
    } else if (part != kScrollNone) {
        m_pressedPart = part;
        m_cursorOutside = false;
        // Cleared before the timer starts, so that the first tick knows to switch from the long
        // wait to the short interval.
        m_repeating = false;
        Step(part);
        m_timer->Start(kFirstRepeatMs);
    }
    update();
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    m_lastPos = pos;
    if (m_dragging) {
        const int position = Geometry().DragPosition(m_dragStartPosition, Along(pos) - m_dragStart);
        if (position != sliderPosition()) {
            setSliderPosition(position);
            update();
        }
        return;
    }
    if (m_pressedPart != kScrollNone) {
        const bool outside = !InsidePart(m_pressedPart, pos);
        if (outside != m_cursorOutside) {
            m_cursorOutside = outside;
            update();
        }
        return;
    }
    const int hover = rect().contains(pos) ? Geometry().HitTest(Along(pos), sliderPosition()) : kScrollNone;
    if (hover != m_hoverPart) {
        m_hoverPart = hover;
        update();
    }
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_lastPos = event->position().toPoint();
    if (m_dragging) {
        // Cleared first, since setSliderDown(false) emits sliderReleased and a listener that asks
        // IsDragging then gets false.
        m_dragging = false;
        setSliderDown(false);  // the value follows the thumb; this ends the drag
    }
    if (m_pressedPart != kScrollNone) {
        m_timer->Stop();
        m_repeating = false;
        m_pressedPart = kScrollNone;
    }
    // The press cleared the hover part and the thumb may have moved since, so the part is found
    // anew from the release point.
    m_hoverPart = rect().contains(m_lastPos) ? Geometry().HitTest(Along(m_lastPos), sliderPosition()) : kScrollNone;
    update();
}

void CSkinScrollBar::mouseDoubleClickEvent(QMouseEvent*) {
    // Swallowed: the second click of a double click does not step again.
}

void CSkinScrollBar::leaveEvent(QEvent* event) {
    // No more hover moves arrive once the cursor has left, so the highlight has to be cleared
    // here.
    if (m_hoverPart != kScrollNone) {
        m_hoverPart = kScrollNone;
        update();
    }
    QScrollBar::leaveEvent(event);
}

void CSkinScrollBar::OnRepeat() {
    // The interval is changed only on the first tick; the later steps count on the timer to keep
    // firing at it.
    if (!m_repeating) {
        m_repeating = true;
        m_timer->Start(kRepeatMs);
    }
    // The timer keeps running while the cursor is off the part, so stepping resumes when it comes
    // back.
    if (m_cursorOutside || m_pressedPart == kScrollNone) return;
    switch (m_pressedPart) {
        case kScrollFirstArrow:
            // Already at the end, so the timer stops; the part still counts as pressed until the
            // button is released.
            if (value() == minimum()) {
                m_timer->Stop();
                return;
            }
            break;
        case kScrollSecondArrow:
            if (value() == maximum()) {
                m_timer->Stop();
                return;
            }
            break;
        default:  // track: stop once the thumb has reached the cursor
            // m_lastPos is refreshed by mouse moves, so the thumb is compared with the cursor's
            // present place, not that of the press.
            if (Geometry().HitTest(Along(m_lastPos), sliderPosition()) == kScrollThumb) {
                m_timer->Stop();
                return;
            }
            break;
    }
    Step(m_pressedPart);
    update();
}

// The scroll area takes ownership of each new bar, copies the old bar's range and value to it and
// deletes the old one, so pointers to the former bars must not be kept.
bool AttachSkinScrollBars(QAbstractScrollArea* control, const QImage& skin) {
    if (!control || skin.isNull()) return false;
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        auto* bar = new CSkinScrollBar(o);
        bar->SetSkin(skin);
        if (o == Qt::Vertical) {
            control->setVerticalScrollBar(bar);
        } else {
            control->setHorizontalScrollBar(bar);
        }
    }
    control->setCornerWidget(new CSkinSizeBox(skin, control));
    return true;
}

// The vertical bar alone tells whether skinned bars are in place; if it is a plain one, nothing is
// touched, so a second call has no effect.
bool DetachSkinScrollBars(QAbstractScrollArea* control) {
    if (!control || !qobject_cast<CSkinScrollBar*>(control->verticalScrollBar())) return true;
    control->setVerticalScrollBar(new QScrollBar(Qt::Vertical));
    control->setHorizontalScrollBar(new QScrollBar(Qt::Horizontal));
    // setCornerWidget does not delete the widget it replaces, so that is done here, after the area
    // has let go of its pointer.
    if (QWidget* corner = control->cornerWidget()) {
        control->setCornerWidget(nullptr);
        delete corner;
    }
    return true;
}
