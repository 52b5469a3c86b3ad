#pragma once
// What pages and models need of the main window, as interfaces so that tests can script the answers.
#include <string>

// The rights check of the main window (CMainDlg::CheckUserRight).
class IRights {
  public:
    virtual ~IRights() = default;
    // False when refused; asks for a login first when nobody is logged in.
    virtual bool CheckUserRight(int right) = 0;
};

// The client's modal message box.
class IMessages {
  public:
    virtual ~IMessages() = default;
    // True only when closed with OK; an empty caption shows the text "Message".
    virtual bool ShowMessageBox(const std::string& text, const std::string& caption, bool withCancel) = 0;
};

// Runs the login dialog: true when somebody logged in (login mode) or an administrator's password was
// right (verify mode).
class ILoginPrompt {
  public:
    virtual ~ILoginPrompt() = default;
    virtual bool RunLogin(bool loginMode) = 0;
};
