#pragma once
// A real server on loopback with a recording drive of its own in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "fixtures.h"
#include "server/lib/rewindo.h"
#include "server/lib/viewer/viewer.h"

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts `handle` on a free loopback port and returns the port.
    uint16_t StartOnFreePort(REWINDO_HANDLE handle);
    // Writes a recording under D:\MediaRecord and returns its stored path "D:\MediaRecord\...".
    std::string AddRecording(const std::string& day, const std::string& device, const std::string& name,
                             const Bytes& bytes);
    std::string LocalPath(const std::string& day, const std::string& device, const std::string& name) const;

    // Logs `session` in and opens the recording on `stream` from the same address; the stream slot,
    // or -1.
    int OpenWithSession(Viewer* session, Viewer* stream, const std::string& path, int command = 5);

    static int Auth(REWINDO_HANDLE, const char* user, const char* password, void*);

    std::filesystem::path dir, drive;
    std::string ini;
    REWINDO_HANDLE server = nullptr;
    uint16_t port = 0;
    // What the authentication callback saw last.
    static inline std::mutex s_authLock;
    static inline std::string s_lastUser, s_lastPassword;
};
