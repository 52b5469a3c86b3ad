#pragma once
// A program folder of its own with a copy of the shipped "data.mdb", filled through the store.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/tests/free_port.h"  // FreeLoopbackPort: the caller retries when another takes it first

class HostDbTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement on the folder's "data.mdb".
    void Exec(const std::string& sql, const std::vector<std::string>& params = {});
    void AddDevice(const std::string& host, int port, int channels);
    void AddFile(const std::string& path, int stime, int etime, int type, const std::string& fsize);
    void AddUser(const std::string& name, const std::string& password);

    std::filesystem::path folder;
};
