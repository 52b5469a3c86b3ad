/*
 * Gives the finder's windows their captions, font and fixed size, and supplies its message boxes
 * and clickable labels. Captions are matched by objectName, which PlainLabel and CLinkLabel
 * therefore set on creation; a widget whose name has no entry keeps its text. FinishFixedDialog
 * looks up the children of a dialog, so it has to run after they have been created.
 */
#include "finder/ui/widget_text.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include "finder/msg_box.h"

void ApplyCaptions(QWidget* root, const TCaptionTable& table, TFinderLang lang) {
    if (const char* t = table.Find("window", lang)) root->setWindowTitle(QString::fromUtf8(t));
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const char* t = table.Find(w->objectName().toStdString(), lang);
        if (!t) continue;
        QString text = QString::fromUtf8(t);
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(text);
        // A tab page takes its caption on its tab.
        if (auto* tabs =
                w->parentWidget() ? qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()) : nullptr) {
            int i = tabs->indexOf(w);
            if (i >= 0) tabs->setTabText(i, text);
        }
    }
}

QLabel* PlainLabel(QWidget* parent, const char* objectName) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    return l;
}

void UseFinderFont(QWidget* w) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    w->setFont(f);
}

void FinishFixedDialog(QDialog* d, const TCaptionTable& table, TFinderLang lang, int w, int h) {
    UseFinderFont(d);
    for (QLabel* l : d->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    ApplyCaptions(d, table, lang);
    d->setFixedSize(w, h);
    // This replaces all the flags and hides a window already on show, so it belongs before show().
    d->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
}

int TitleWidth(const QWidget* box, const QString& title) {
    QFont bold = box->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title);
}

int FinderMsgBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags,
                 TFinderLang lang) {
    const std::string title = caption.empty() ? kMainCaptions.Get("apptitle", lang) : caption;
    return ShowMsgBox(owner, text, title, flags, [](QMessageBox& box) {
        // The font comes first because TitleWidth measures with the box's font.
        UseFinderFont(&box);
        // The box sizes itself to its layout, which the button row spans.
        if (auto* buttons = box.findChild<QDialogButtonBox*>())
            buttons->setMinimumWidth(TitleWidth(&box, box.windowTitle()) + kTitleBarRoom);
    });
}

#include <QMouseEvent>

CLinkLabel::CLinkLabel(QWidget* parent, const char* objectName) : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 200));
    setPalette(p);
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the label cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void CLinkLabel::enterEvent(QEnterEvent* e) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QLabel::enterEvent(e);
}

void CLinkLabel::leaveEvent(QEvent* e) {
    QFont f = font();
    f.setUnderline(false);
    setFont(f);
    QLabel::leaveEvent(e);
}
