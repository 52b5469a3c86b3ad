#pragma once
// The rights check every protected action asks first (CMainDlg::CheckUserRight): logs a user in when
// nobody is, logs the current one out on right 0, then decides by the user's level.
#include <functional>

#include "client/shell/shell_interfaces.h"

class CDataStore;

class CRightsCheck : public IRights {
  public:
    // `onUserChanged` runs after every change of g_CurrentUser this check makes (the main window shows the
    // user on its bar and goes back to page 0).
    CRightsCheck(CDataStore* store, ILoginPrompt* login, std::function<void()> onUserChanged)
        : m_store(store), m_login(login), m_onUserChanged(std::move(onUserChanged)) {}

    bool CheckUserRight(int right) override;

  private:
    CDataStore* m_store;
    ILoginPrompt* m_login;
    std::function<void()> m_onUserChanged;
};

// Writes the user log row "Login" or "Logout" for `name`.
void LogUserRow(CDataStore* store, bool login, const std::string& name);
