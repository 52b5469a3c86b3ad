/*
 * Lists the users, checks a password against the store and finishes the login, or holds it back
 * until a new password is set. Submit takes an index into the list that Fill built, so Fill comes
 * first. Submit keeps the account it matched in m_id, m_name and m_level, which SetNewPassword and
 * Finish then work on. Only login mode changes g_CurrentUser; verify mode just reports whether an
 * administrator's password was given.
 */
#include "client/shell/login_model.h"

#include "client/shell/current_user.h"
#include "client/shell/shell_interfaces.h"
#include "client/shell/ui_text.h"
#include "client/store/data_store.h"
#include "client/store/store_types.h"
#include "db/user_login.h"
#include "platform/text_convert.h"

CLoginModel::CLoginModel(CDataStore* store, IMessages* messages, bool loginMode,
                         std::function<void()> onUserChanged)
    : m_store(store), m_messages(messages), m_loginMode(loginMode), m_onUserChanged(std::move(onUserChanged)) {}

void CLoginModel::Fill() {
    CDbConnection* conn = m_store ? m_store->GetDbConnection() : nullptr;
    // Without a connection the earlier list and selection stay as they were.
    if (!conn) return;
    m_entries.clear();
    m_selection = -1;
    CDbRecordset rs(conn);
    rs.Open("select [ID], [USERNAME], [LEVEL] from USERINFO order by [ID]");
    for (; !rs.IsEOF(); rs.MoveNext()) {
        LoginEntry e{rs.GetInt("ID"), rs.GetText("USERNAME"), rs.GetInt("LEVEL")};
        if (!m_loginMode && e.level != kLevelAdmin) continue;
        // The size before push_back is the index this entry is about to get. It counts kept
        // entries, not rows: with ids 1, 4, 7 where 4 is skipped, a remembered 7 gives selection
        // 1.
        if (e.id == g_SystemSettings.USER) m_selection = static_cast<int>(m_entries.size());
        m_entries.push_back(std::move(e));
    }
    // Nobody remembered: the first user is offered rather than an empty choice.
    if (m_selection < 0 && !m_entries.empty()) m_selection = 0;
}

CLoginModel::Result CLoginModel::Submit(int selection, const std::string& password) {
    // An empty list refuses every index. That also covers a null m_store, since Fill then adds no
    // entries and the store calls below are not reached.
    if (selection < 0 || selection >= static_cast<int>(m_entries.size())) {
        m_messages->ShowMessageBox(UiText("Please select a user!"), "", false);
        return Result::Stay;
    }
    // Names match without regard to case, so the row that took the password decides who logs in.
    int id = -1;
    std::wstring name;
    int level = kLevelNobody;
    int checked = m_store->CheckLogin(Utf8ToWide(m_entries[selection].name), Utf8ToWide(password), &id);
    // The result of LoadUser replaces that of CheckLogin, so a -2 from either call ends in the
    // busy message below.
    if (checked == 0) checked = m_store->LoadUser(id, &name, &level);
    if (checked == -2) {
        // Old rows are being deleted: nothing was checked, so the password is not wrong and whoever is
        // logged in stays.
        m_messages->ShowMessageBox(TranslateText("The database is busy, please try again later!"), "", false);
        return Result::Stay;
    }
    // The list of verify mode holds administrators only, yet the level is tested again: choosing
    // "Bob" may match the row of a non-administrator "bob".
    const bool ok = checked == 0 && (m_loginMode || level == kLevelAdmin);
    if (!ok) {
        m_messages->ShowMessageBox(UiText("Password wrong!"), "", false);
        // A failed login logs out whoever was logged in; a failed verification leaves them alone.
        if (m_loginMode) {
            g_CurrentUser.Clear();
            if (m_onUserChanged) m_onUserChanged();
        }
        return Result::Stay;
    }
    // Kept before the test for the shipped login, because SetNewPassword needs the account while
    // g_CurrentUser is still unchanged.
    m_id = id;
    m_name = WideToUtf8(name);
    m_level = level;
    if (IsShippedAdminLogin(m_name, password)) return Result::NeedNewPassword;
    return Finish();
}

std::string CheckNewPassword(const std::string& name, const std::string& password,
                             const std::string& confirmation) {
    if (password.empty()) return "Password can not be empty!";
    if (password != confirmation) return "The two passwords are not!";
    // Counts wide characters, not UTF-8 bytes: twenty "é" take 40 bytes but still fit the limit of
    // 20.
    if (Utf8ToWide(password).size() > kMaxPasswordChars) return "Password too long!";
    if (IsShippedAdminLogin(name, password)) return "Please choose a password other than the shipped one!";
    return {};
}

CLoginModel::Result CLoginModel::SetNewPassword(const std::string& password, const std::string& confirmation) {
    // No account has passed Submit yet, so there is no row to change.
    if (m_id < 0) return Result::Stay;
    std::string reason = CheckNewPassword(m_name, password, confirmation);
    if (!reason.empty()) {
        m_messages->ShowMessageBox(TranslateText(reason), "", false);
        return Result::Stay;
    }
    if (m_store->ModifyUser(m_id, Utf8ToWide(password), m_level) < 0) {
        m_messages->ShowMessageBox(TranslateText("The database refused the change!"), "", false);
        return Result::Stay;
    }
    return Finish();
}

CLoginModel::Result CLoginModel::Finish() {
    if (m_loginMode) {
        g_CurrentUser.Set(m_name, m_level);
        m_store->SaveLoginMemory(m_id, 0);
        // Runs after g_CurrentUser is set, since the listener may read the new name and level from
        // there.
        if (m_onUserChanged) m_onUserChanged();
    }
    return Result::Accepted;
}
