/*
 * Gates protected actions by user level: with nobody logged in it runs the login prompt first,
 * even for kRightLogin, and then judges the level of the user now set.
 */
#include "client/shell/rights_check.h"

#include "client/shell/current_user.h"
#include "client/shell/ui_text.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

void LogUserRow(CDataStore* store, bool login, const std::string& name) {
    if (!store) return;
    store->AddLog(2, 1, Utf8ToWide(login ? UiText("Login") : UiText("Logout")), Utf8ToWide(UiText("User")),
                  Utf8ToWide(name), L"");
}

bool CRightsCheck::CheckUserRight(int right) {
    if (!g_CurrentUser.LoggedIn()) {
        if (!m_login || !m_login->RunLogin(true)) return false;
        // The login dialog has set the user and reported the change.
        LogUserRow(m_store, true, g_CurrentUser.Name());
    } else if (right == kRightLogin) {
        // The row takes its name from g_CurrentUser, so it must be written before Clear.
        LogUserRow(m_store, false, g_CurrentUser.Name());
        g_CurrentUser.Clear();
        if (m_onUserChanged) m_onUserChanged();
    }
    return LevelGrants(g_CurrentUser.Level(), right);
}
