/*
 * Sets the application's default font from a family list tried in order.
 */
#include "client/shell/client_font.h"

#include <QApplication>
#include <QFont>

void ApplyClientFont() {
    QFont font;
    font.setFamilies({"Liberation Sans", "Noto Sans CJK SC", "Noto Sans"});
    font.setPixelSize(12);
    QApplication::setFont(font);
}
