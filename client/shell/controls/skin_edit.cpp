#include "client/shell/controls/skin_edit.h"

#include <QEvent>
#include <QPainter>

#include "client/shell/controls/skin_resources.h"

CSkinEdit::CSkinEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(3, 1, 3, 1);
    ApplyDisabledColors();
}

void CSkinEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(95, 142, 164));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CSkinEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A window that gives its edits their colours (white and blue in the skinned dialogs) sets every
    // state at once; the disabled one is made again from what it set.
    if (event->type() == QEvent::PaletteChange) ApplyDisabledColors();
}

void CSkinEdit::ApplyDisabledColors() {
    QPalette pal = palette();
    const QColor back = pal.color(QPalette::Active, QPalette::Window);
    const QColor text = SkinDisabledText(back, pal.color(QPalette::Active, QPalette::WindowText));
    if (pal.color(QPalette::Disabled, QPalette::Base) == back &&
        pal.color(QPalette::Disabled, QPalette::Text) == text)
        return;
    pal.setColor(QPalette::Disabled, QPalette::Base, back);
    pal.setColor(QPalette::Disabled, QPalette::Text, text);
    setPalette(pal);  // its PaletteChange finds the colours set
}
