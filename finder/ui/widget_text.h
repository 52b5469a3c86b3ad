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
