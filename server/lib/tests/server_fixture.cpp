/*
 * Runs a real server for each test on a temporary folder that stands in for drive D. SetUp writes
 * the settings file, loads it, registers the login callback and only then starts listening.
 * TearDown shuts the server down before it deletes the folder. The helpers put recordings on that
 * drive and open them through a logged-in viewer.
 */
#include "server_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "platform/tests/free_port.h"

namespace fs = std::filesystem;

void ServerTest::SetUp() {
    dir = fs::temp_directory_path() / ("rewindo_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    drive = dir / "D";
    fs::create_directories(drive / "MediaRecord");
    ini = (dir / "Config.ini").string();
    // The stream is a temporary, closed at the end of this statement, so the settings are on disk
    // before they are loaded.
    std::ofstream(ini) << "[DRIVES]\nD=" << drive.string()
                       << "\n[REWINDO]\nLISTEN=127.0.0.1\nSTALLSECONDS=3\n";
    ASSERT_EQ(Rewindo_Init(&server), 0);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(Rewindo_LoadSettings(server, ini.c_str()), 0);
    ASSERT_EQ(Rewindo_SetAuthCallBack(server, Auth, nullptr), 0);
    port = StartOnFreePort(server);
    ASSERT_NE(port, 0);
}

void ServerTest::TearDown() {
    // A test that cleans up the server itself sets the handle to null, which skips this.
    if (server) {
        EXPECT_EQ(Rewindo_Cleanup(server), 0);
    }
    fs::remove_all(dir);
}

uint16_t ServerTest::StartOnFreePort(REWINDO_HANDLE handle) {
    // Another process can take the port between finding it and starting on it, so a failed start
    // is tried again with a new one. 0 means that all 20 tries failed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        uint16_t p = FreeLoopbackPort();
        if (Rewindo_Start(handle, p) == 0) return p;
    }
    return 0;
}

std::string ServerTest::LocalPath(const std::string& day, const std::string& device,
                                  const std::string& name) const {
    return (drive / "MediaRecord" / day / device / name).string();
}

std::string ServerTest::AddRecording(const std::string& day, const std::string& device,
                                     const std::string& name, const Bytes& bytes) {
    fs::create_directories(drive / "MediaRecord" / day / device);
    WriteBytes(LocalPath(day, device, name), bytes);
    // The path as a viewer sends it, with drive letter and backslashes; LocalPath gives the same
    // file's place on disk.
    return "D:\\MediaRecord\\" + day + "\\" + device + "\\" + name;
}

int ServerTest::Auth(REWINDO_HANDLE, const char* user, const char* password, void*) {
    // Guards the two strings against tests that read them under the same lock.
    std::lock_guard<std::mutex> g(s_authLock);
    s_lastUser = user;
    s_lastPassword = password;
    return std::string(user) == "admin" && std::string(password) == "secret" ? 0 : 1;
}

// The login comes first because a stream is only opened for an address that has a session. Open
// overwrites the login's reply, so the index returned is the stream's slot.
int ServerTest::OpenWithSession(Viewer* session, Viewer* stream, const std::string& path, int command) {
    Reply r;
    if (!session->Login(port, "admin", "secret", &r) || r.value != 0) return -1;
    if (!stream->Open(port, path, &r, command) || r.value != 0) return -1;
    return r.index;
}
