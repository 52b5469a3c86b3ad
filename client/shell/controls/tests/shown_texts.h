#pragma once
// What a window shows a Chinese user in English: the texts of its labels, buttons, group titles, combo
// items and tree headers that hold a word in Latin letters and no Chinese, less names and units that
// every language keeps. Windows tests compare it with an empty list once the language file is in place.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTreeWidget>

inline bool KeptInEveryLanguage(const QString& text) {
    static const QStringList kept = {"AVI", "JPG", "BMP", "GB", "OSD", "MB", "IP", "PTZ", "ID"};
    static const QRegularExpression chinese("[\\x{4e00}-\\x{9fff}]"), word("[A-Za-z]{2,}");
    if (text.contains(chinese) || text.startsWith('/')) return true;  // translated, or a path
    QString rest = text;
    for (const QString& k : kept) rest.remove(QRegularExpression("\\b" + k + "\\b"));
    return !word.match(rest).hasMatch();
}

inline QStringList EnglishTexts(QWidget* window) {
    QStringList texts;
    auto add = [&](const QString& t) {
        if (!t.trimmed().isEmpty() && !KeptInEveryLanguage(t) && !texts.contains(t)) texts << t;
    };
    for (QLabel* w : window->findChildren<QLabel*>())
        if (w->isVisibleTo(window)) add(w->text());
    for (QAbstractButton* w : window->findChildren<QAbstractButton*>())
        if (w->isVisibleTo(window)) add(w->text());
    for (QGroupBox* w : window->findChildren<QGroupBox*>()) add(w->title());
    for (QComboBox* w : window->findChildren<QComboBox*>())
        for (int i = 0; i < w->count(); ++i) add(w->itemText(i));
    for (QTreeWidget* w : window->findChildren<QTreeWidget*>())
        for (int i = 0; i < w->columnCount(); ++i) add(w->headerItem()->text(i));
    return texts;
}
