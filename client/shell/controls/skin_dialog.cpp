/*
 * Puts a dialog together from two independent inputs: the shared skin globals, and the size that
 * Qt reports. InitSkin settles the background and the close button picture, and the first show
 * runs OnInitDialog and colours the edits. Each resize passes through OnSkinSize, which places the
 * button and cuts the window shape. Painting only reads the results. Mouse presses in the caption
 * go to the window system first, with a manual drag as the fallback, and closing by key or button
 * ends in the virtual OnOK or OnCancel.
 */
#include "client/shell/controls/skin_dialog.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include "client/shell/controls/round_region.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"

CSkinDialog::CSkinDialog(QWidget* parent, bool withCloseButton) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, fromColorRef(g_SkinTextColor));
    setPalette(pal);
    if (withCloseButton) {
        m_closeButton = new CSkinButton(this);
        m_closeButton->setObjectName("2");
        m_closeButton->setFocusPolicy(Qt::NoFocus);
        // Goes through the virtual OnCancel, so a derived override also catches the close button.
        connect(m_closeButton, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    }
}

CSkinDialog::~CSkinDialog() = default;

bool CSkinDialog::InitSkin(uint32_t background, bool movable) {
    m_movable = movable;
    // The default marker is replaced by the skin colour here, once. If g_SkinDialogColor changes
    // later, the dialog keeps the old colour until InitSkin runs again.
    m_background = background == kSkinDefaultColor ? g_SkinDialogColor : background;
    if (m_closeButton) m_closeButton->SetBitmap(g_SkinBitmaps[2], width() - 40, 2);
    ApplyEditColors();
    update();
    return true;
}

void CSkinDialog::ApplyEditColors() {
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // The edit inside a combo or spin box belongs to that control, not to the dialog.
        QWidget* owner = edit->parentWidget();
        if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) continue;
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, QColor(0, 0, 255));
        pal.setColor(QPalette::Base, Qt::white);
        edit->setPalette(pal);
    }
}

void CSkinDialog::OnSkinSize(int /*type*/, int cx, int cy) {
    m_cx = cx;
    m_cy = cy;
    // At a width of 300 the button covers x 260 to 294, which leaves 5 pixels free on the right.
    if (m_closeButton) m_closeButton->setGeometry(cx - 40, 2, 35, 18);
    QRegion shape;
    for (const CtlRect& row : RoundRectRows(cx, cy, 5, 5)) shape += QRect(row.x, row.y, row.w, row.h);
    // The mask clips both painting and mouse input and does not follow the widget's size, so it is
    // rebuilt on each resize. A mask kept from a smaller size would hide the newly gained area.
    setMask(shape);
}

void CSkinDialog::OnOK() {
    accept();
}

void CSkinDialog::OnCancel() {
    reject();
}

void CSkinDialog::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        // Set before the hook runs, so a show event raised from inside OnInitDialog cannot start
        // the initialisation again.
        m_initialised = true;
        OnInitDialog();
        // Repeated after the hook because OnInitDialog may have created edits that InitSkin could
        // not see.
        ApplyEditColors();
    }
    QDialog::showEvent(event);
}

void CSkinDialog::PaintSkinFrame(QPainter& p) const {
    const QImage& frame = g_SkinBitmaps[0];
    if (frame.isNull()) return;
    const int cx = width(), cy = height();
    // The edges are slices one pixel wide or high, stretched along the whole side. The corners
    // must follow unscaled, because they cover the ends where the stretched strips overlap.
    p.drawImage(QRect(0, 0, cx, 25), frame, QRect(25, 0, 1, 25));         // caption strip
    p.drawImage(QRect(0, cy - 4, cx, 4), frame, QRect(30, 86, 1, 4));      // bottom border
    p.drawImage(QRect(0, 0, 3, cy), frame, QRect(0, 30, 3, 1));            // left border
    p.drawImage(QRect(cx - 3, 0, 3, cy), frame, QRect(95, 30, 3, 1));      // right border
    p.drawImage(QPoint(0, 0), frame, QRect(0, 0, 10, 25));                 // corners
    p.drawImage(QPoint(cx - 10, 0), frame, QRect(88, 0, 10, 25));
    p.drawImage(QPoint(0, cy - 10), frame, QRect(0, 80, 10, 10));
    p.drawImage(QPoint(cx - 10, cy - 10), frame, QRect(88, 80, 10, 10));
}

void CSkinDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fromColorRef(m_background));
    PaintSkinFrame(p);
}

void CSkinDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const Qt::WindowStates state = windowState();
    const int type = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    OnSkinSize(type, width(), height());
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    // Rows 0 to 24 start a drag; row 25 already belongs to the content.
    if (event->button() != Qt::LeftButton || !m_movable || event->position().y() >= kCaptionHeight) return;
    QWindow* window = windowHandle();
    if (isWindow() && window && window->startSystemMove()) return;
    // The window system cannot move it (offscreen, some Wayland set-ups): follow the mouse ourselves.
    m_dragging = true;
    // The offset stays fixed during the drag. Pressed at (500,310) with the window at (400,300) it
    // is (100,10), so a pointer at (520,330) moves the window to (420,320).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CSkinDialog::keyPressEvent(QKeyEvent* event) {
    // Qt reports Enter on the numeric pad with KeypadModifier, so that one is let through.
    // Returning before the base call keeps QDialog from also clicking its default button.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                OnOK();
                return;
            case Qt::Key_Escape:
                OnCancel();
                return;
            default:
                break;
        }
    }
    QDialog::keyPressEvent(event);
}
