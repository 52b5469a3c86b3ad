/*
 * Holds the user page's state and rules as three modes, browsing, adding and modifying, kept in
 * m_browse and m_adding. Refresh loads the rows and returns to browsing, Add and Modify leave it,
 * and Cancel goes back without a reload. A successful Save and a confirmed Delete end in Refresh,
 * which also drops m_selection because it is an index into the replaced m_rows. A Save that
 * returns false keeps the current mode, so the page can try again.
 */
#include "client/shell/user_page_model.h"

#include "client/shell/current_user.h"
#include "client/shell/login_model.h"
#include "client/shell/shell_interfaces.h"
#include "client/shell/ui_text.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

namespace {

// Counts wide characters, not UTF-8 bytes, for the length limits: "é" takes two bytes but counts
// as one.
size_t Chars(const std::string& text) {
    return Utf8ToWide(text).size();
}

}  // namespace

std::string CheckUserSave(const std::string& name, const std::string& password,
                          const std::string& confirmation) {
    if (name.empty()) return "User name can not be empty!";
    if (Chars(name) > kMaxUserNameChars) return "Username too long!";
    // Equality is tested before length, so an overlong password with a different confirmation is
    // reported as a mismatch.
    if (password != confirmation) return "The two passwords are not!";
    if (Chars(password) > kMaxPasswordChars) return "Password too long!";
    return {};
}

CUserPageModel::CUserPageModel(CDataStore* store, IMessages* messages, std::function<void()> onUserChanged)
    : m_store(store), m_messages(messages), m_onUserChanged(std::move(onUserChanged)) {}

bool CUserPageModel::IsAdmin() const {
    return g_CurrentUser.LoggedIn() && g_CurrentUser.Level() == kLevelAdmin;
}

void CUserPageModel::Refresh() {
    // The state is reset before the connection is looked at, so without a database the page is
    // empty and browsing rather than showing old rows.
    m_rows.clear();
    m_selection = -1;
    m_edits = {};
    m_browse = true;
    m_adding = false;
    CDbConnection* conn = m_store ? m_store->GetDbConnection() : nullptr;
    if (!conn) return;
    bool admin = IsAdmin();
    std::string me = g_CurrentUser.Name();
    CDbRecordset rs(conn);
    rs.Open("select [ID], [USERNAME], [LEVEL] from USERINFO order by [ID]");
    for (; !rs.IsEOF(); rs.MoveNext()) {
        UserRow row{rs.GetInt("ID"), rs.GetText("USERNAME"), rs.GetInt("LEVEL")};
        if (admin || row.name == me) m_rows.push_back(std::move(row));
    }
}

UserPageEnables CUserPageModel::Enables() const {
    bool admin = IsAdmin();
    bool edit = !m_browse;
    // Positional, in the field order of UserPageEnables. An administrator who is modifying gets
    // false for add, modify and del, true for save and cancel, false for nameEdit, and true for
    // passwordEdits and levelList.
    return {m_browse && admin, m_browse, m_browse && admin, edit, edit, edit && m_adding, edit, edit && admin};
}

void CUserPageModel::Select(int row) {
    // While adding or modifying, a selection change must not replace m_edits or the row that Save
    // will write to.
    if (!m_browse) return;
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        m_selection = -1;
        m_edits = {};
        return;
    }
    m_selection = row;
    const UserRow& r = m_rows[row];
    // A level outside 0 to 2 has no place in the level list and is shown as guest; m_rows keeps
    // the stored value.
    m_edits = {r.name, "", "", r.level >= 0 && r.level <= 2 ? r.level : kLevelGuest, r.id};
}

void CUserPageModel::Add() {
    // m_selection is left as it is, so Cancel can bring back the row that was selected before.
    m_adding = true;
    m_browse = false;
    m_edits = {};
    m_edits.level = kLevelAdmin;
}

void CUserPageModel::Modify() {
    if (m_selection < 0) {
        m_messages->ShowMessageBox(UiText("Please select a user!"), "", false);
        return;
    }
    m_adding = false;
    m_browse = false;
    m_edits.password.clear();
    m_edits.confirmation.clear();
}

void CUserPageModel::Cancel() {
    // Must be set before Select, which does nothing outside browse mode. Select then refills the
    // edits from the row, or empties them for -1.
    m_browse = true;
    m_adding = false;
    Select(m_selection);
}

void CUserPageModel::Refused(const std::string& text) {
    m_messages->ShowMessageBox(text, "", false);
}

// Counts in the database, because m_rows holds just the user's own row for anybody but an
// administrator. With administrators 1 and 4, id 1 gives false; with 1 alone, id 1 gives true and
// id 4 false.
bool CUserPageModel::IsLastAdmin(int id) const {
    CDbConnection* conn = m_store->GetDbConnection();
    if (!conn) return false;
    CDbRecordset rs(conn);
    rs.Open("select [ID] from USERINFO where [LEVEL] = 0");
    int admins = 0;
    bool isAdmin = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++admins;
        if (rs.GetInt("ID") == id) isAdmin = true;
    }
    return isAdmin && admins == 1;
}

bool CUserPageModel::NameTaken(const std::string& name) const {
    CDbConnection* conn = m_store->GetDbConnection();
    if (!conn) return false;
    CDbRecordset rs(conn);
    // The collation ignores case, so "Bob" is taken once "bob" exists. The name is bound to the
    // placeholder, so quotes in it need no escaping.
    rs.Open("select [ID] from USERINFO where [USERNAME] = ? collate nocase", 1, {name});
    return !rs.IsEOF();
}

void CUserPageModel::Delete() {
    if (m_selection < 0) {
        Refused(UiText("Please select a user!"));
        return;
    }
    const UserRow row = m_rows[m_selection];
    if (row.name == g_CurrentUser.Name()) {
        Refused(UiText("You can not delete yourself!"));
        return;
    }
    if (IsLastAdmin(row.id)) {
        Refused(TranslateText("At least one administrator must remain!"));
        return;
    }
    if (!m_messages->ShowMessageBox(UiText("Are you sure you remove?"), UiText("Check"), true)) return;
    if (m_store->DeleteUser(row.id) < 0) Refused(TranslateText("The database refused the change!"));
    // Runs after a refusal by the database too, so the list shows what the table really holds.
    Refresh();
}

bool CUserPageModel::Save(const UserEdits& typed) {
    if (m_browse) return false;
    bool admin = IsAdmin();
    // Only an adding administrator names a user; otherwise the name is the selected row's.
    std::string name = m_adding ? typed.name : m_edits.name;
    std::string reason = CheckUserSave(name, typed.password, typed.confirmation);
    if (!reason.empty()) {
        Refused(TranslateText(reason));
        return false;
    }
    int level = admin ? typed.level : m_edits.level;
    if (m_adding) {
        if (!admin) return false;
        if (NameTaken(name)) {
            Refused(UiText("User already exists!"));
            return false;
        }
        int rc = m_store->AddUser(Utf8ToWide(name), Utf8ToWide(typed.password), level);
        // Tested before the general rc < 0, which would also catch -2 and show the wrong message.
        if (rc == -2) {
            Refused(UiText("User already exists!"));
            return false;
        }
        if (rc < 0) {
            Refused(TranslateText("The database refused the change!"));
            return false;
        }
    } else {
        if (m_selection < 0) return false;
        const UserRow row = m_rows[m_selection];
        // A non-administrator changes only his own password and keeps his level.
        if (!admin) {
            if (row.name != g_CurrentUser.Name()) return false;
            // Taken from the row, not m_edits, because Select may have replaced an unusual stored
            // level with guest.
            level = row.level;
        }
        // Only taking administrator rights away needs the count; a password change for the last
        // administrator goes through.
        if (row.level == kLevelAdmin && level != kLevelAdmin && IsLastAdmin(row.id)) {
            Refused(TranslateText("At least one administrator must remain!"));
            return false;
        }
        if (m_store->ModifyUser(row.id, Utf8ToWide(typed.password), level) < 0) {
            Refused(TranslateText("The database refused the change!"));
            return false;
        }
        if (row.name == g_CurrentUser.Name() && level != g_CurrentUser.Level()) {
            // Set before the Refresh below, which filters by the current level: an administrator
            // who lowers his own level then sees only his own row.
            g_CurrentUser.Set(row.name, level);
            if (m_onUserChanged) m_onUserChanged();
        }
    }
    Refresh();
    return true;
}
