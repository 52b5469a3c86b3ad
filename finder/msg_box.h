#pragma once
// The finder's message box: the owner, text, caption and flags of a standard message box, and the
// code of the button pressed. Flags and results keep the values the forms were written with.
#include <QMessageBox>
#include <functional>
#include <string>

class QWidget;

// Buttons (low four bits), icon (next four bits) and default button.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                   MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                   MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// The buttons of the flags, in their order on the box.
QList<QMessageBox::StandardButton> MsgBoxButtons(unsigned flags);
QMessageBox::Icon MsgBoxIcon(unsigned flags);
// The code of a pressed button; closing the box counts as its cancel (or only) button.
int MsgBoxResult(QMessageBox::StandardButton pressed, unsigned flags);

// `finish`, when given, dresses the box (its font, its size) once its buttons are in place.
int ShowMsgBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags,
               const std::function<void(QMessageBox&)>& finish = {});
