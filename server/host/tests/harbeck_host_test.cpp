// The host's commands, handled in this process against a real server on loopback ports.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host_fixture.h"
#include "server/host/harbeck_host.h"
#include "server/host/server_database.h"
#include "server/lib/viewer/viewer.h"

namespace {

COPY_DATA Record(const std::string& text, uint32_t word) {
    COPY_DATA cd;
    cd.dwData = word;
    cd.data.assign(text.begin(), text.end());
    return cd;
}

bool Listening(uint16_t port) {
    Viewer v;
    return v.Connect(port);
}

TEST(HarbeckCommandPort, ZeroAndOutOfRangeMeanTheDefault) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 9000},    {70000, 9000},  {65536, 9000},
                                                   {8080, 8080}, {65535, 65535}, {1, 1}};
    for (auto [word, port] : cases) EXPECT_EQ(CHarbeckHost::CommandPort(word), port) << word;
}

class HarbeckHostTest : public HostDbTest {
  protected:
    void SetUp() override {
        HostDbTest::SetUp();
        // The server reads its listening address from the program folder.
        std::ofstream(folder / "Config.ini") << "[REWINDO]\nLISTEN=127.0.0.1\n";
    }
    // Starts the host's server on a free port of its own; 0 when none could be had.
    uint16_t StartOnFreePort(CHarbeckHost* host) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            uint16_t port = FreeLoopbackPort();
            host->OnCommand(Record("START", port));
            if (host->Started()) return port;
        }
        return 0;
    }
};

TEST_F(HarbeckHostTest, StartStopAndCloseActOnTheOneServer) {
    CServerDatabase database(folder.string());
    CHarbeckHost host(&database);
    // "STOP" with no server only writes its line.
    EXPECT_EQ(host.OnCommand(Record("STOP", 0)), 1);
    uint16_t first = StartOnFreePort(&host);
    ASSERT_NE(first, 0);
    EXPECT_TRUE(Listening(first));

    // Already started: another port changes nothing. Other spellings are ignored.
    uint16_t second = FreeLoopbackPort();
    host.OnCommand(Record("START", second));
    EXPECT_TRUE(Listening(first));
    EXPECT_FALSE(Listening(second));
    for (const char* text : {"stop", "STOP ", "STOPS", "CLOSE!", ""}) {
        EXPECT_EQ(host.OnCommand(Record(text, 0)), 1) << text;
        EXPECT_TRUE(host.Started()) << text;
    }
    // The text ends at its terminator, as the client sends it.
    EXPECT_EQ(host.OnCommand(Record(std::string("STOP\0junk", 9), 0)), 1);
    EXPECT_FALSE(host.Started());
    EXPECT_FALSE(Listening(first));

    // "STOP" then "START" moves the same server to the new port.
    host.OnCommand(Record("START", second));
    if (host.Started()) {
        EXPECT_TRUE(Listening(second));
    }

    // From "CLOSE" on, every command is ignored and answered 0.
    EXPECT_EQ(host.OnCommand(Record("CLOSE", 0)), 1);
    host.WaitForClose();  // returns at once
    EXPECT_EQ(host.OnCommand(Record("STOP", 0)), 0);
    EXPECT_EQ(host.Started(), Listening(second));
    host.Close();
    EXPECT_FALSE(host.Started());
    EXPECT_EQ(host.OnCommand(Record("START", second)), 0);
    EXPECT_FALSE(host.Started());
}

}  // namespace
