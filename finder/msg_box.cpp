/*
 * Shows a modal message box described by packed flags and returns the matching ID code. ShowMsgBox
 * decodes the flags into buttons and an icon, runs the box and passes the clicked button to
 * MsgBoxResult, which needs the flags again when the box was closed without a press.
 */
#include "finder/msg_box.h"

#include <QPushButton>

// The order of each list matters, since ShowMsgBox picks the default button by its index. MB_OK
// and unknown codes both end in the single Ok.
QList<QMessageBox::StandardButton> MsgBoxButtons(unsigned flags) {
    using B = QMessageBox::StandardButton;
    switch (flags & 0xF) {
        case MB_OKCANCEL:
            return {B::Ok, B::Cancel};
        case MB_ABORTRETRYIGNORE:
            return {B::Abort, B::Retry, B::Ignore};
        case MB_YESNOCANCEL:
            return {B::Yes, B::No, B::Cancel};
        case MB_YESNO:
            return {B::Yes, B::No};
        case MB_RETRYCANCEL:
            return {B::Retry, B::Cancel};
        default:
            return {B::Ok};
    }
}

QMessageBox::Icon MsgBoxIcon(unsigned flags) {
    // The icon codes are numbers, not separate bits: 0x30 is the warning, not error and question
    // together, so the whole group is compared.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int MsgBoxResult(QMessageBox::StandardButton pressed, unsigned flags) {
    using B = QMessageBox::StandardButton;
    switch (pressed) {
        case B::Ok:
            return IDOK;
        case B::Cancel:
            return IDCANCEL;
        case B::Abort:
            return IDABORT;
        case B::Retry:
            return IDRETRY;
        case B::Ignore:
            return IDIGNORE;
        case B::Yes:
            return IDYES;
        case B::No:
            return IDNO;
        default:
            break;
    }
    // Closed without a button: the box's cancel button, else its only one.
    QList<B> buttons = MsgBoxButtons(flags);
    if (buttons.contains(B::Cancel)) return IDCANCEL;
    // A closed Ok box counts as IDOK. A closed Yes/No box gives IDCANCEL although it has no such
    // button, so callers must expect that code.
    return buttons.size() == 1 ? IDOK : IDCANCEL;
}

int ShowMsgBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags,
               const std::function<void(QMessageBox&)>& finish) {
    QMessageBox box(MsgBoxIcon(flags), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, owner);
    QList<QMessageBox::StandardButton> buttons = MsgBoxButtons(flags);
    for (QMessageBox::StandardButton b : buttons) box.addButton(b);
    qsizetype def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    // A third default on a two-button box is out of range, and the choice is then left to Qt.
    if (def < buttons.size()) box.setDefaultButton(buttons[def]);
    if (finish) finish(box);
    box.exec();
    // Without a clicked standard button this yields NoButton, which takes the default branch of
    // MsgBoxResult.
    return MsgBoxResult(box.standardButton(box.clickedButton()), flags);
}
