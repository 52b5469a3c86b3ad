#pragma once
// Temporary folders and database files for the tests of the database layer and of everything built on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/db_connection.h"

std::string MakeTempDir();
void RemoveTree(const std::string& path);
// A real database at `path`, keyed with a password other than the configured one.
void MakeForeignKeyedFile(const std::string& path);

// A connection to a private copy of the built "data.mdb" in a temporary folder.
class DbTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    CDbConnection* Conn() { return m_conn.get(); }
    // The first column of a query's first row, as an integer or as text.
    int Scalar(const std::string& sql, const DbParams& params = {});

    std::string m_dir, m_dbPath;
    std::unique_ptr<CDbConnection> m_conn;
};
