#pragma once
// Small helpers the finder's windows share: captions by object name, texts as plain text.
#include <QString>
#include <string>

#include "finder/ui/captions.h"

class QDialog;
class QWidget;
class QLabel;

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

// Sets the text of every child of root whose object name the table has (labels, buttons, group
// boxes, check boxes, tab pages); "window" sets root's title.
void ApplyCaptions(QWidget* root, const TCaptionTable& table, TFinderLang lang);
// A label for device texts: shown as plain text, never as markup.
QLabel* PlainLabel(QWidget* parent, const char* objectName);
// The finder's fixed-size font for a window (CJK-capable family).
void UseFinderFont(QWidget* w);
// A finished dialog of the finder: its font, labels as plain text, the captions, a fixed size of
// w x h and a title bar with only the close button.
void FinishFixedDialog(QDialog* d, const TCaptionTable& table, TFinderLang lang, int w, int h);

// Room a title bar takes beside its title: the window's icon and its three buttons.
inline constexpr int kTitleBarRoom = 100;
// The finder's message box (MB_* flags; returns the button's code): the finder's font, the standard
// buttons in the toolkit's language (see UseQtTranslations), and a title that shows: a box without a
// caption takes the program's title in `lang`, and a box is at least as wide as its title beside
// kTitleBarRoom, so that a short message does not leave the title bar only room for "...".
int FinderMsgBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags,
                 TFinderLang lang);
// The width a title needs in a box's font (title bars draw it bold).
int TitleWidth(const QWidget* box, const QString& title);

#include <QLabel>

// A label that opens something when clicked and is underlined while the mouse is over it.
class CLinkLabel : public QLabel {
    Q_OBJECT
  public:
    CLinkLabel(QWidget* parent, const char* objectName);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};
