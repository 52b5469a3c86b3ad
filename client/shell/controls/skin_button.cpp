/*
 * Draws a button from a strip of images and reports left presses and releases as posted messages.
 * The event handlers keep the hover and press flags, CurrentImage combines them with Qt's own
 * button state, and paintEvent draws the image it names. Clicking, checking and grouping stay with
 * QAbstractButton, so the handlers must pass their events on to it.
 */
#include "client/shell/controls/skin_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "client/shell/controls/posted_messages.h"
#include "client/shell/controls/skin_resources.h"

int ControlId(const QWidget* widget) {
    // A null widget, or a name that is not a number, gives 0.
    return widget ? widget->objectName().toInt() : 0;
}

CSkinButton::CSkinButton(QWidget* parent, Kind kind) : CSkinButton(QString(), parent, kind) {}

CSkinButton::CSkinButton(const QString& text, QWidget* parent, Kind kind)
    : QAbstractButton(parent), m_kind(kind) {
    setText(text);
    m_textColor = palette().color(QPalette::ButtonText);
    setCheckable(kind != kPushButton);
    // Qt then unchecks the other auto-exclusive buttons of the same parent when this one is
    // checked.
    setAutoExclusive(kind == kRadioButton);
    setAttribute(Qt::WA_Hover);
}

void CSkinButton::SetBitmap(const QImage& bitmap, int x, int y, int, int drawMode, int, int) {
    m_bitmap = bitmap;
    m_drawMode = drawMode == 1 ? 1 : 0;
    if (!bitmap.isNull()) {
        // The strip's height is shared by six images: a 60 x 120 bitmap makes a 60 x 20 button. A
        // null bitmap leaves the size and place as they are.
        const QSize size(bitmap.width(), bitmap.height() / 6);
        if (x == kKeepPosition && y == kKeepPosition) {
            resize(size);
        } else {
            setGeometry(x, y, size.width(), size.height());
        }
    }
    update();
}

uint32_t CSkinButton::SetTextColor(uint32_t colorRef) {
    const uint32_t previous = toColorRef(m_textColor);
    m_textColor = fromColorRef(colorRef);
    update();
    return previous;
}

void CSkinButton::SetTooltipText(const QString& text) {
    setToolTip(text);
}

void CSkinButton::SetNotifyTarget(QObject* target, unsigned message) {
    m_notifyTarget = target;
    m_notifyMessage = message;
}

QSize CSkinButton::sizeHint() const {
    if (!m_bitmap.isNull()) return QSize(m_bitmap.width(), m_bitmap.height() / 6);
    return QSize(fontMetrics().horizontalAdvance(text()) + 16, fontMetrics().height() + 8);
}

int CSkinButton::CurrentImage() const {
    // The order decides when several states hold: a disabled button shows 3 even when checked, and
    // a checked one shows 1 even under the mouse.
    if (!isEnabled()) return 3;
    if (isDown() || isChecked()) return 1;
    if (m_hover) return 2;
    if (hasFocus()) return 4;
    return 0;
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int image = CurrentImage();
    const int ih = m_bitmap.height() / 6;
    // A strip less than six pixels high has no full image row, so it is treated like a missing
    // one.
    if (m_bitmap.isNull() || ih == 0) {
        if (image != 3) p.fillRect(rect(), palette().color(QPalette::Button));
    } else {
        const QRect source(0, image * ih, m_bitmap.width(), ih);
        if (m_drawMode == 1) {
            p.drawImage(rect(), m_bitmap, source);
        } else {
            p.drawImage(QPoint(0, 0), m_bitmap, source);
        }
    }
    if (text().isEmpty()) return;
    QRect textRect = rect().adjusted(2, 0, -2, 0);
    p.setFont(font());
    if (image == 3) {
        // Disabled text looks engraved: a white copy first, then the grey text one pixel up and to
        // the left over it.
        p.setPen(QColor(255, 255, 255));
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
        p.setPen(QColor(109, 109, 109));
        p.drawText(textRect.translated(-1, -1), Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // The caption moves with the pressed look, one pixel right and down.
    if (image == 1) textRect.translate(1, 1);
    textRect.setTop(textRect.top() + 1);
    p.setPen(m_textColor);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CSkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    // Hover stays off after the release too, until the mouse enters the button again.
    m_hover = false;
    // Posted before the base class emits pressed(), so the message is already queued when
    // connected slots run. The guarded pointer reads as null once the target is destroyed.
    if (m_notifyTarget) PostMessageTo(m_notifyTarget, m_notifyMessage, WM_LBUTTONDOWN, ControlId(this));
    QAbstractButton::mousePressEvent(event);
    m_pressing = true;
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release whose press began elsewhere is not ours.
    if (event->button() != Qt::LeftButton || !m_pressing) return;
    m_pressing = false;
    if (m_notifyTarget) PostMessageTo(m_notifyTarget, m_notifyMessage, WM_LBUTTONUP, ControlId(this));
    QAbstractButton::mouseReleaseEvent(event);
    update();
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    if (!m_pressing) {
        m_hover = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::focusOutEvent(QFocusEvent* event) {
    m_pressing = false;
    QAbstractButton::focusOutEvent(event);
}
