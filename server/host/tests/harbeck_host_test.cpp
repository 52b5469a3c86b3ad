// The host's commands, handled in this process against a real server on loopback ports.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host_fixture.h"
#include "server/host/harbeck_host.h"
#include "server/host/server_database.h"
#include "server/host/signal_waiter.h"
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

// The host's own "START" goes through its channel as the client's commands do (port 9000, no terminator);
// a channel that does not answer is said aloud.
TEST_F(HarbeckHostTest, OwnStartGoesThroughTheChannelOrSaysItFailed) {
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SendOwnStart("HarbeckNobody"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("START ROMATE SERVER FAIL!"), std::string::npos);

    COPY_DATA seen;
    CCommandReceiver receiver;
    ASSERT_TRUE(receiver.Start("HarbeckOwnStart", [&seen](const COPY_DATA& cd) {
        seen = cd;
        return intptr_t{1};
    }));
    EXPECT_TRUE(SendOwnStart("HarbeckOwnStart"));
    receiver.Stop();
    EXPECT_EQ(seen.dwData, 9000u);
    EXPECT_EQ(std::string(seen.data.begin(), seen.data.end()), "START");
    unsetenv("XDG_RUNTIME_DIR");
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A signal reaches the handler; the waiter's thread is gone with the waiter, so that nothing it refers to
// can be touched later.
TEST(HarbeckSignalWaiter, ReportsSignalsAndEndsWithItsOwner) {
    sigset_t signals, old;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &signals, &old), 0);
    size_t during = 0;
    {
        std::atomic<int> seen{0};
        CSignalWaiter waiter(signals, [&seen](int sig) { seen = sig; });
        kill(getpid(), SIGUSR2);
        for (int i = 0; i < 500 && seen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(seen, SIGUSR2);
        during = ThreadCount();  // a sanitizer may have started a thread of its own with the waiter's
    }
    EXPECT_EQ(ThreadCount(), during - 1);
    // Nothing pending is left behind for the next waiter.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGUSR2), 0);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace
