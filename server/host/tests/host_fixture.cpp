/*
 * Gives each host test a folder of its own with a copy of the shipped database; the Add helpers
 * fill it through Exec, which opens a new connection for each statement.
 */
#include "host_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "db/db_connection.h"
#include "db/db_settings.h"
#include "db/password_hash.h"
#include "platform/app_folder.h"

namespace fs = std::filesystem;

void HostDbTest::SetUp() {
    // The process id keeps test processes running side by side apart, the test name the tests
    // within one.
    folder = fs::temp_directory_path() / ("harbeck_" + std::to_string(getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // copy_file below throws if an earlier run with the same process id left a "data.mdb" here.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(SUITE_DB_DIR) / "data.mdb", folder / "data.mdb");
    g_AppFolder = folder.string();
}

void HostDbTest::TearDown() {
    g_AppFolder.clear();
    fs::remove_all(folder);
}

void HostDbTest::Exec(const std::string& sql, const std::vector<std::string>& params) {
    CDbConnection db;
    // A failed ASSERT leaves only Exec; the calling test runs on.
    ASSERT_EQ(db.Open(MakeConnectionString((folder / "data.mdb").string())), 1) << db.GetLastError();
    DbParams p(params.begin(), params.end());
    ASSERT_TRUE(db.TryExecute(sql, p)) << db.GetLastError();
}

void HostDbTest::AddDevice(const std::string& host, int port, int channels) {
    Exec("insert into DEVICE (HOST, PORT, CHNM, AREA) values (?, ?, ?, 0)",
         {host, std::to_string(port), std::to_string(channels)});
}

// fsize stays text so that tests can store sizes such as "nan"; an stime of 28800 is 08:00.
void HostDbTest::AddFile(const std::string& path, int stime, int etime, int type, const std::string& fsize) {
    Exec("insert into FILEINFO (PATH, STIME, ETIME, TYPE, FSIZE) values (?, ?, ?, ?, ?)",
         {path, std::to_string(stime), std::to_string(etime), std::to_string(type), fsize});
}

void HostDbTest::AddUser(const std::string& name, const std::string& password) {
    Exec("insert into USERINFO (USERNAME, PASSWORD, LEVEL) values (?, ?, 0)",
         {name, HashPassword(password, 1000)});
}
