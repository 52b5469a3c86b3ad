/*
 * Each caption or text is read from the widget, looked up with TranslateText and written back, so
 * the English text already on screen serves as the lookup key.
 */
#include "client/shell/translate_window.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "client/shell/ui_text.h"

namespace {

QString Translate(const QString& text) {
    return QString::fromStdString(TranslateText(text.toStdString()));
}

}  // namespace

void TranslateWindow(QWidget* window) {
    if (!window) return;
    if (!window->windowTitle().isEmpty()) window->setWindowTitle(Translate(window->windowTitle()));
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A QLineEdit matches none of the casts below either, so this skip only spares them.
        if (qobject_cast<QLineEdit*>(child)) continue;
        if (auto* label = qobject_cast<QLabel*>(child)) label->setText(Translate(label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(child)) button->setText(Translate(button->text()));
        else if (auto* group = qobject_cast<QGroupBox*>(child)) group->setTitle(Translate(group->title()));
    }
}
