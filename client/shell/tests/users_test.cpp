// Users, login and rights on a copy of the shipped database.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client/shell/current_user.h"
#include "client/shell/login_model.h"
#include "client/shell/rights_check.h"
#include "client/shell/tests/shell_fakes.h"
#include "client/shell/user_page_model.h"
#include "client/store/data_store.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"
#include "platform/text_convert.h"

namespace {

// The store with its write guard in reach: set, it makes every user method answer "busy" (-2), as while
// old rows are deleted.
class GuardableStore : public CDataStore {
  public:
    using CDataStore::ClearWriteGuard;
    using CDataStore::TrySetWriteGuard;
};

// Gives each test its own copy of the shipped database, opened through its own store, so users
// added or deleted in one test do not reach another. The current user is a process-wide global, so
// it is cleared both before and after a test.
class UsersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        std::filesystem::copy_file(SUITE_APP_DIR "/data.mdb", m_dir + "/data.mdb");
        m_store = std::make_unique<GuardableStore>();
        // A fatal failure in SetUp keeps the test body from running on a store that did not open.
        ASSERT_EQ(m_store->OpenAndLoad(m_dir + "/data.mdb"), 0);
        g_CurrentUser.Clear();
    }
    void TearDown() override {
        // The store goes before the folder is removed, because it works on the database file in
        // it.
        m_store.reset();
        g_CurrentUser.Clear();
        RemoveTree(m_dir);
    }
    int AddUser(const char* name, const char* password, int level) {
        EXPECT_EQ(m_store->AddUser(Utf8ToWide(name), Utf8ToWide(password), level), 0) << name;
        int id = -1;
        // AddUser reports only success, so the id is fetched by logging in with the new name and
        // password. It stays -1 if no account matches.
        m_store->CheckLogin(Utf8ToWide(name), Utf8ToWide(password), &id);
        return id;
    }
    int Count(const std::string& sql, const DbParams& params = {}) {
        // Reads through the store's own connection, so the count covers what the store has just
        // written.
        CDbRecordset rs(m_store->GetDbConnection());
        rs.Open(sql, 1, params);
        return rs.GetRecordCount();
    }
    // Logs `name` in through the login model.
    CLoginModel::Result Login(const std::string& name, const std::string& password, bool loginMode = true) {
        // Each call builds a new model, so nothing carries over from an earlier attempt except the
        // database and the current user. The callback counts the reported user changes.
        CLoginModel model(m_store.get(), &m_messages, loginMode, [this] { ++m_userChanges; });
        model.Fill();
        // The comparison is exact, so "Bob" and "bob" are different entries. A name that is not
        // listed leaves -1, which Submit answers with "Please select a user!".
        int at = -1;
        for (size_t i = 0; i < model.Entries().size(); ++i)
            if (model.Entries()[i].name == name) at = static_cast<int>(i);
        return model.Submit(at, password);
    }

    std::string m_dir;
    std::unique_ptr<GuardableStore> m_store;
    CFakeMessages m_messages;
    int m_userChanges = 0;
};

TEST(RightsTest, LevelByRight) {
    // Rights 0..7 for administrator, user, guest, nobody and an unknown level.
    const struct {
        // The character at position n of grants is the answer for right n. In "10111110" level 1
        // is refused rights 1 and 7 and granted the others. Levels -1 and 7 get the same row as
        // the guest.
        int level;
        const char* grants;
    } table[] = {
        {0, "11111111"}, {1, "10111110"}, {2, "10010000"}, {-1, "10010000"}, {7, "10010000"},
    };
    for (const auto& row : table)
        for (int right = 0; right < 8; ++right)
            EXPECT_EQ(LevelGrants(row.level, right), row.grants[right] == '1')
                << "level " << row.level << " right " << right;
    EXPECT_EQ(LevelName(0), "admin");
    EXPECT_EQ(LevelName(2), "guest");
    // A level without a name is shown as its number.
    EXPECT_EQ(LevelName(5), "5");
}

TEST_F(UsersTest, CheckUserRightWithScriptedLogin) {
    AddUser("bob", "pw-bob", 2);
    // Counts how often a login is asked for and answers through its script. With no script set it
    // acts as a cancelled login.
    CFakeLogin login;
    CRightsCheck rights(m_store.get(), &login, [this] { ++m_userChanges; });
    // Nobody logged in, the login cancelled: refused, nothing logged.
    EXPECT_FALSE(rights.CheckUserRight(kRightPlayback));
    EXPECT_EQ(login.runs, 1);
    // A guest logs in at the playback tab: logged in, but the tab is refused.
    login.script = [this](bool) { return Login("bob", "pw-bob") == CLoginModel::Result::Accepted; };
    EXPECT_FALSE(rights.CheckUserRight(kRightPlayback));
    EXPECT_EQ(g_CurrentUser.Name(), "bob");
    EXPECT_EQ(Count("select * from LOGS where [CONTENT] = 'Login' and [USER] = 'bob'"), 1);
    // Passes on the guest's own rights, so the login is not run again; the count below stays at 2.
    EXPECT_TRUE(rights.CheckUserRight(kRightConfig));
    EXPECT_EQ(login.runs, 2) << "a logged-in user is not asked again";
    // Right 0 logs him out with a Logout row carrying his name.
    int before = m_userChanges;
    // The call succeeds although nobody is logged in afterwards, as logging out is what it was
    // asked to do.
    EXPECT_TRUE(rights.CheckUserRight(kRightLogin));
    EXPECT_FALSE(g_CurrentUser.LoggedIn());
    EXPECT_EQ(m_userChanges, before + 1);
    EXPECT_EQ(Count("select * from LOGS where [CONTENT] = 'Logout' and [USER] = 'bob'"), 1);
}

TEST_F(UsersTest, LoginTakesTheAccountThatMatched) {
    // Two accounts whose names differ only in case. Their passwords must differ, because the
    // password decides which of them a login matches.
    AddUser("Bob", "pw-admin", 0);
    int bob = AddUser("bob", "pw-guest", 2);
    // "Bob" chosen in the list with bob's password logs in bob, as guest.
    EXPECT_EQ(Login("Bob", "pw-guest"), CLoginModel::Result::Accepted);
    EXPECT_EQ(g_CurrentUser.Name(), "bob");
    EXPECT_EQ(g_CurrentUser.Level(), 2);
    EXPECT_EQ(g_SystemSettings.USER, bob) << "the next login preselects bob";
    // Verify mode lists administrators only and does not take a guest's password for them.
    CLoginModel verify(m_store.get(), &m_messages, false);
    verify.Fill();
    for (const auto& e : verify.Entries()) EXPECT_EQ(e.level, 0) << e.name;
    int bobAdmin = -1;
    for (size_t i = 0; i < verify.Entries().size(); ++i)
        if (verify.Entries()[i].name == "Bob") bobAdmin = static_cast<int>(i);
    ASSERT_GE(bobAdmin, 0);
    // This password fits the guest "bob" and not the chosen administrator, so the same pair that
    // login mode accepted above is turned down here.
    EXPECT_EQ(verify.Submit(bobAdmin, "pw-guest"), CLoginModel::Result::Stay);
    EXPECT_EQ(verify.Submit(bobAdmin, "pw-admin"), CLoginModel::Result::Accepted);
    EXPECT_EQ(g_CurrentUser.Name(), "bob") << "verify mode leaves the current user";
}

TEST_F(UsersTest, WrongPasswordAndNoSelection) {
    AddUser("carol", "pw-carol", 1);
    ASSERT_EQ(Login("carol", "pw-carol"), CLoginModel::Result::Accepted);
    // A wrong password in login mode logs the current user out and reports the change.
    int before = m_userChanges;
    EXPECT_EQ(Login("carol", "nope"), CLoginModel::Result::Stay);
    EXPECT_FALSE(g_CurrentUser.LoggedIn());
    EXPECT_EQ(m_userChanges, before + 1);
    EXPECT_EQ(m_messages.Last(), "Password wrong!");
    // The name is not in the list, so the helper submits -1 and the password is not what gets
    // refused.
    EXPECT_EQ(Login("nobody-listed", "x"), CLoginModel::Result::Stay);
    EXPECT_EQ(m_messages.Last(), "Please select a user!");
}

TEST_F(UsersTest, BusyDatabaseKeepsTheUserAndSaysSo) {
    AddUser("carol", "pw-carol", 1);
    ASSERT_EQ(Login("carol", "pw-carol"), CLoginModel::Result::Accepted);
    const int before = m_userChanges;
    // From here until ClearWriteGuard the store answers its user methods with "busy".
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    for (bool loginMode : {true, false}) {
        // Verify mode lists administrators only, so carol would not be found there and admin is
        // used instead. The password is wrong in both modes, yet the answer must be "busy" and not
        // "Password wrong!".
        EXPECT_EQ(Login(loginMode ? "carol" : "admin", "anything", loginMode), CLoginModel::Result::Stay);
        EXPECT_EQ(m_messages.Last(), "The database is busy, please try again later!");
    }
    EXPECT_EQ(g_CurrentUser.Name(), "carol") << "nothing was checked, so nobody is logged out";
    EXPECT_EQ(m_userChanges, before);
    // With the guard gone, the same kind of attempt is checked again and fails for its real
    // reason.
    m_store->ClearWriteGuard();
    EXPECT_EQ(Login("carol", "nope"), CLoginModel::Result::Stay);
    EXPECT_EQ(m_messages.Last(), "Password wrong!");
}

TEST_F(UsersTest, OnlyTheShippedAccountWithItsShippedPasswordMustChangeIt) {
    AddUser("bob", "admin", 1);
    AddUser("administrator", "admin", 0);
    // The second and third rows use the shipped password under other names. "administrator" shows
    // that the whole name is compared and not just its beginning.
    const struct {
        const char* name;
        const char* password;
        CLoginModel::Result result;
    } table[] = {
        {"admin", "admin", CLoginModel::Result::NeedNewPassword},
        {"bob", "admin", CLoginModel::Result::Accepted},
        {"administrator", "admin", CLoginModel::Result::Accepted},
    };
    for (const auto& row : table) EXPECT_EQ(Login(row.name, row.password), row.result) << row.name;
    EXPECT_EQ(CheckNewPassword("bob", "admin", "admin"), "") << "the rule is the shipped account's";
    // An empty answer means the password is accepted. The account name is matched without regard
    // to case, so "Admin" falls under the rule as well.
    EXPECT_EQ(CheckNewPassword("Admin", "admin", "admin"),
              "Please choose a password other than the shipped one!");
}

TEST_F(UsersTest, ShippedPasswordMustBeChanged) {
    CLoginModel model(m_store.get(), &m_messages, true);
    model.Fill();
    // The shipped database holds a single account, so index 0 below is admin.
    ASSERT_EQ(model.Entries().size(), 1u);
    EXPECT_EQ(model.Submit(0, "admin"), CLoginModel::Result::NeedNewPassword);
    EXPECT_FALSE(g_CurrentUser.LoggedIn()) << "not logged in before the new password is set";
    const struct {
        const char* password;
        const char* confirmation;
        const char* message;
    } refused[] = {
        {"", "", "Password can not be empty!"},
        {"new-one", "new-two", "The two passwords are not!"},
        {"123456789012345678901", "123456789012345678901", "Password too long!"},
        {"admin", "admin", "Please choose a password other than the shipped one!"},
    };
    // The same model is used throughout: Submit has fixed the account, and a refused password
    // leaves the model ready for another try. The third row has 21 characters, one over the limit.
    for (const auto& r : refused) {
        EXPECT_EQ(model.SetNewPassword(r.password, r.confirmation), CLoginModel::Result::Stay);
        EXPECT_EQ(m_messages.Last(), r.message);
    }
    EXPECT_EQ(model.SetNewPassword("s3cret-pw", "s3cret-pw"), CLoginModel::Result::Accepted);
    EXPECT_EQ(g_CurrentUser.Name(), "admin");
    int id = -1;
    // Asks the store and not the model, which proves that the new password was written.
    EXPECT_NE(m_store->CheckLogin(L"admin", L"admin", &id), 0) << "the shipped password is gone";
    EXPECT_EQ(m_store->CheckLogin(L"admin", L"s3cret-pw", &id), 0);
}

TEST(UserSaveTest, ChecksInOrder) {
    const std::string n15(15, 'n'), n16(16, 'n'), p20(20, 'p'), p21(21, 'p');
    // The first two rows also have passwords that do not match, so their messages show that the
    // name is checked first. The limits are met exactly by n15 and p20 and passed by one in n16
    // and p21. The Chinese name takes 45 bytes, so the name limit must count characters.
    const struct {
        std::string name, password, confirmation, message;
    } table[] = {
        {"", "a", "b", "User name can not be empty!"},
        {n16, "a", "b", "Username too long!"},
        {n15, "a", "b", "The two passwords are not!"},
        {n15, "A", "a", "The two passwords are not!"},
        {n15, p21, p21, "Password too long!"},
        {n15, p20, p20, ""},
        {"用户名十五个字用户名十五个字用", "", "", ""},  // 15 characters
        {n15, "", "", ""},                            // keeps the password on Modify
    };
    for (const auto& row : table)
        EXPECT_EQ(CheckUserSave(row.name, row.password, row.confirmation), row.message) << row.name;
}

TEST_F(UsersTest, UserPageRules) {
    g_CurrentUser.Set("admin", 0);
    CUserPageModel page(m_store.get(), &m_messages);
    page.Refresh();
    ASSERT_EQ(page.Rows().size(), 1u);
    // For an administrator the first three flags are on while browsing and the last five while
    // editing, as the comparison after Add shows.
    EXPECT_EQ(page.Enables(), (UserPageEnables{true, true, true, false, false, false, false, false}));
    // Add: a name equal but for case is taken.
    page.Add();
    EXPECT_EQ(page.Enables(), (UserPageEnables{false, false, false, true, true, true, true, true}));
    EXPECT_FALSE(page.Save({"ADMIN", "x", "x", 1}));
    EXPECT_EQ(m_messages.Last(), "User already exists!");
    // The refused save left the page in edit mode, so this one needs no second Add.
    EXPECT_TRUE(page.Save({"dave", "pw-dave", "pw-dave", 1}));
    EXPECT_TRUE(page.Browsing());
    ASSERT_EQ(page.Rows().size(), 2u);
    // Selecting never shows a password.
    page.Select(1);
    EXPECT_EQ(page.Edits().name, "dave");
    EXPECT_EQ(page.Edits().password, "");
    EXPECT_EQ(page.Edits().level, 1);
    // Modify with both passwords empty keeps the password; the level changes.
    page.Modify();
    // Modify works on the selected row and does not take the name from the edits: the row is still
    // called dave below.
    EXPECT_TRUE(page.Save({"ignored", "", "", 2}));
    int id = -1;
    EXPECT_EQ(m_store->CheckLogin(L"dave", L"pw-dave", &id), 0);
    EXPECT_EQ(page.Rows()[1].level, 2);
    EXPECT_EQ(page.Rows()[1].name, "dave");
    // The last administrator can be neither demoted nor deleted.
    page.Select(0);
    page.Modify();
    // Dave has just been set to level 2, so admin is the one level 0 account left and may not
    // become level 1.
    EXPECT_FALSE(page.Save({"", "", "", 1}));
    EXPECT_EQ(m_messages.Last(), "At least one administrator must remain!");
    page.Cancel();
    // Row 0 is still selected after Cancel. The refusal comes in place of the question, so no
    // answer is needed from the fake.
    page.Delete();
    EXPECT_EQ(m_messages.Last(), "You can not delete yourself!");
    // Delete asks first; Cancel keeps the row.
    page.Select(1);
    // No answer is queued, so the fake declines the question and the row stays.
    page.Delete();
    EXPECT_EQ(m_messages.Last(), "Are you sure you remove?");
    EXPECT_EQ(page.Rows().size(), 2u);
    // Queues one "yes" for the next question.
    m_messages.answers = {true};
    page.Select(1);
    page.Delete();
    EXPECT_EQ(page.Rows().size(), 1u);
    // The deletion leaves no row selected, so Modify has nothing to work on.
    page.Modify();
    EXPECT_EQ(m_messages.Last(), "Please select a user!");
}

TEST_F(UsersTest, NonAdministratorChangesOnlyHisPassword) {
    int erin = AddUser("erin", "pw-erin", 1);
    AddUser("frank", "pw-frank", 1);
    g_CurrentUser.Set("erin", 1);
    CUserPageModel page(m_store.get(), &m_messages);
    page.Refresh();
    // Three accounts exist by now, but a user who is no administrator is shown his own row alone.
    ASSERT_EQ(page.Rows().size(), 1u);
    EXPECT_EQ(page.Rows()[0].id, erin);
    EXPECT_EQ(page.Enables(), (UserPageEnables{false, true, false, false, false, false, false, false}));
    // Calls Add although its flag is off, to show that the model itself refuses at Save and does
    // not rely on a disabled button.
    page.Add();
    EXPECT_FALSE(page.Save({"mallory", "x", "x", 0})) << "only an administrator adds";
    page.Cancel();
    page.Select(0);
    page.Modify();
    EXPECT_EQ(page.Enables(), (UserPageEnables{false, false, false, true, true, false, true, false}));
    // A level typed in (the list is disabled) does not count: he stays a user.
    EXPECT_TRUE(page.Save({"frank", "new-pw", "new-pw", 0}));
    int id = -1;
    EXPECT_EQ(m_store->CheckLogin(L"erin", L"new-pw", &id), 0);
    EXPECT_EQ(id, erin);
    EXPECT_EQ(m_store->CheckLogin(L"frank", L"pw-frank", &id), 0) << "frank unchanged";
    // Admin is still the only level 0 account, so the typed level was dropped.
    EXPECT_EQ(Count("select * from USERINFO where [LEVEL] = 0"), 1);
}

TEST_F(UsersTest, RefusedStoreCallIsReported) {
    g_CurrentUser.Set("admin", 0);
    AddUser("gina", "pw-gina", 1);
    CUserPageModel page(m_store.get(), &m_messages);
    page.Refresh();
    // The trigger makes SQLite abort an update of this table, so the store call fails as it would
    // on a real database error. It is created after gina was added and the page filled, so the
    // setup is not affected.
    ASSERT_TRUE(m_store->GetDbConnection()->TryExecute(
        "create trigger refuse_users before update on USERINFO begin select raise(abort, 'refused'); end"));
    ASSERT_TRUE(m_store->GetDbConnection()->TryExecute(
        "create trigger refuse_deletes before delete on USERINFO begin select raise(abort, 'refused'); end"));
    page.Select(1);
    page.Modify();
    // The input passes the page's own checks, so the refusal can only come from the database.
    EXPECT_FALSE(page.Save({"", "pw-new", "pw-new", 2}));
    EXPECT_EQ(m_messages.Last(), "The database refused the change!");
    EXPECT_FALSE(page.Browsing()) << "stays in edit mode";
    page.Cancel();
    // The question has to be answered with yes, or the delete would not reach the trigger.
    m_messages.answers = {true};
    page.Select(1);
    page.Delete();
    EXPECT_EQ(m_messages.Last(), "The database refused the change!");
    // A refused delete must leave the list as it was, with both accounts shown.
    EXPECT_EQ(page.Rows().size(), 2u);
}

}  // namespace
