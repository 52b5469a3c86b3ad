/*
 * Gives each database test its own folder with a copy of the built database and an open connection
 * to it, and removes them afterwards.
 */
#include "db/tests/db_fixture.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include "db/db_settings.h"

namespace fs = std::filesystem;

std::string MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "store_test_XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

void MakeForeignKeyedFile(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The key has to be set before the first statement; creating the table then writes pages
    // encrypted with it.
    sqlite3_key(db, "wrongpass1", 10);
    EXPECT_EQ(sqlite3_exec(db, "create table T (A integer)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void DbTest::SetUp() {
    m_dir = MakeTempDir();
    ASSERT_FALSE(m_dir.empty());
    m_dbPath = m_dir + "/data.mdb";
    fs::copy_file(SUITE_DB_DIR "/data.mdb", m_dbPath);
    m_conn = std::make_unique<CDbConnection>();
    ASSERT_NE(m_conn->Open(MakeConnectionString(m_dbPath)), 0) << m_conn->GetLastError();
}

void DbTest::TearDown() {
    // The connection object goes first, so that its files are not removed under it.
    m_conn.reset();
    RemoveTree(m_dir);
}

int DbTest::Scalar(const std::string& sql, const DbParams& params) {
    CDbRecordset rs(m_conn.get());
    EXPECT_EQ(rs.Open(sql, 1, params), 1) << sql;
    // Starts at a value no row count can have, so that a read which stores nothing does not pass
    // for a count of 0.
    int32_t value = -12345;
    rs.GetFieldValue(int16_t{0}, value);
    return value;
}
