/*
 * Lets QComboBox draw itself, then paints a flat frame and a drop button over the result. The
 * mouse handlers track whether the mouse is over the box and, separately, the state of the button;
 * only the first changes what is painted. Events still go on to QComboBox, which runs the list and
 * the selection.
 */
#include "client/shell/controls/skin_combo.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/shell/controls/skin_resources.h"

const QImage& CSkinComboBox::DropButtonImage() {
    // Painted on the first call and shared by all the combo boxes from then on.
    static const QImage image = [] {
        QImage img(15, 16, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 16);
        g.setColorAt(0, QColor(78, 90, 106));
        g.setColorAt(1, QColor(46, 54, 66));
        // A new QImage has undefined pixels, so the gradient must fill all of it before the arrow
        // is drawn.
        p.fillRect(img.rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        arrow.moveTo(3.5, 6);
        arrow.lineTo(11.5, 6);
        arrow.lineTo(7.5, 11);
        arrow.closeSubpath();
        p.fillPath(arrow, QColor(222, 228, 235));
        return img;
    }();
    return image;
}

CSkinComboBox::CSkinComboBox(QWidget* parent) : QComboBox(parent) {
    // Without tracking, Qt sends move events only while a mouse button is held, and the button
    // state would not follow a plain hover.
    setMouseTracking(true);
}

void CSkinComboBox::UpdateButtonState(const QPoint& pos) {
    const bool onButton = rect().contains(pos) && pos.x() >= width() - 17;
    // Pressed lasts only while the mouse stays on the button; after moving off and back it is
    // hover. In a box 100 wide the button starts at x = 83.
    const int state = !onButton ? kNormal : m_buttonState == kPressed ? kPressed : kHover;
    if (state != m_buttonState) {
        m_buttonState = state;
        update();
    }
}

void CSkinComboBox::enterEvent(QEnterEvent* event) {
    m_hover = true;
    UpdateButtonState(event->position().toPoint());
    update();
    QComboBox::enterEvent(event);
}

void CSkinComboBox::leaveEvent(QEvent* event) {
    m_hover = false;
    m_buttonState = kNormal;
    update();
    QComboBox::leaveEvent(event);
}

void CSkinComboBox::mouseMoveEvent(QMouseEvent* event) {
    UpdateButtonState(event->position().toPoint());
    QComboBox::mouseMoveEvent(event);
}

void CSkinComboBox::mousePressEvent(QMouseEvent* event) {
    m_buttonState = kPressed;
    update();
    QComboBox::mousePressEvent(event);
}

void CSkinComboBox::mouseReleaseEvent(QMouseEvent* event) {
    m_buttonState = kHover;
    update();
    QComboBox::mouseReleaseEvent(event);
}

void CSkinComboBox::showPopup() {
    // The base class has to place the list first, since the correction below starts from that
    // position.
    QComboBox::showPopup();
    // A frameless dialog's native window can be told its place late by the window manager; until then
    // mapToGlobal answers from the screen's corner and the list would open there. The widgets know where
    // the dialog stands: move the list by the difference.
    QWidget* list = view()->window();
    // With the dialog at (500, 300) and the box at (20, 40) inside it, a late mapToGlobal answers
    // (20, 40) and the shift is (500, 300). Once both agree the shift is zero.
    const QPoint shift =
        window()->geometry().topLeft() + mapTo(window(), QPoint(0, 0)) - mapToGlobal(QPoint(0, 0));
    // If the view has no window of its own, this would move the dialog itself.
    if (list != window() && !shift.isNull()) list->move(list->pos() + shift);
}

void CSkinComboBox::paintEvent(QPaintEvent* event) {
    // The base drawing comes first because everything below paints over it.
    QComboBox::paintEvent(event);
    QPainter p(this);
    const QRect r = rect();
    p.setPen(m_hover ? QColor(255, 0, 0) : fromColorRef(g_SkinDialogColor));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QRect r1 = r.adjusted(1, 1, -1, -1);
    p.setPen(fromColorRef(g_SkinControlColor));
    p.drawRect(r1.adjusted(0, 0, -1, -1));
    // The button: the rightmost 18 pixels inside the frames, white-framed, the picture over it.
    const QRect button = QRect(r1.left() + r1.width() - 18, r1.top(), 18, r1.height()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::white);
    p.drawRect(button.adjusted(0, 0, -1, -1));
    // The picture is stretched to the height of the box: at 100 x 22 it fills 13 x 14 pixels from
    // (83, 4), inside the white frame.
    p.drawImage(QRect(width() - 17, 4, 13, height() - 8), DropButtonImage());
}
