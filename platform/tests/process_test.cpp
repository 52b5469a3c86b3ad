// The named lock and the command channel between real processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_channel.h"
#include "platform/file_util.h"
#include "platform/named_lock.h"

namespace fs = std::filesystem;

namespace {

class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("runtime_" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir);
    }
    // Runs fn in a child process and returns its exit code.
    template <class Fn>
    static int InChild(Fn fn) {
        pid_t pid = fork();
        if (pid == 0) _exit(fn());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir;
};

TEST_F(ProcessTest, NamedLockRefusesSecondHolderAndDiesWithProcess) {
    {
        CNamedLock first;
        ASSERT_TRUE(first.Acquire("Vistrel Client"));
        CNamedLock second;
        EXPECT_FALSE(second.Acquire("Vistrel Client"));
        EXPECT_EQ(InChild([] {
                      CNamedLock l;
                      return l.Acquire("Vistrel Client") ? 1 : 0;
                  }),
                  0);
        EXPECT_EQ(InChild([] {
                      CNamedLock l;
                      return l.Acquire("Harbeck") ? 1 : 0;
                  }),
                  1);
    }
    // A holder that dies without releasing leaves the name free.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        CNamedLock l;
        char c = l.Acquire("Harbeck") ? 'y' : 'n';
        (void)!write(fds[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    CNamedLock mine;
    EXPECT_FALSE(mine.Acquire("Harbeck"));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(mine.Acquire("Harbeck"));
    EXPECT_EQ(fs::status(dir / "tovrel").permissions() & fs::perms::all, fs::perms::owner_all);
}

// A folder's lock is seen by any process, whatever its runtime folder; a folder reached twice (a link, a
// drive mapped twice) is one lock, which its holder does not refuse itself; a planted pipe or symbolic
// link makes the lock unusable rather than hanging or followed.
TEST_F(ProcessTest, FolderLocksSharedByFolderNotByRuntimeFolder) {
    using Result = CFolderLocks::Result;
    const fs::path shared = dir / "shared", pipe = dir / "pipe", link = dir / "link";
    fs::create_directories(shared);
    fs::create_directories(pipe);
    fs::create_directories(link);
    fs::create_directory_symlink(shared, dir / "alias");
    ASSERT_EQ(mkfifo((pipe / kFolderLockName).c_str(), 0600), 0);
    fs::create_symlink(dir / "elsewhere", link / kFolderLockName);
    const mode_t savedMask = umask(077);
    CFolderLocks mine;
    EXPECT_EQ(mine.Acquire(shared), Result::Acquired);
    umask(savedMask);
    EXPECT_EQ(mine.Acquire((dir / "alias").string()), Result::Acquired);
    EXPECT_EQ(mine.Count(), 1u);
    EXPECT_EQ(fs::status(shared / kFolderLockName).permissions() & fs::perms::others_read,
              fs::perms::others_read)
        << "other users must be able to take it";
    EXPECT_EQ(mine.Acquire((dir / "missing").string()), Result::Unusable);
    EXPECT_EQ(mine.Acquire(pipe.string()), Result::Unusable);
    EXPECT_EQ(mine.Acquire(link.string()), Result::Unusable);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));

    const fs::path otherRuntime = dir / "other";
    fs::create_directories(otherRuntime);
    auto inOtherRuntime = [&] {
        return InChild([&] {
            setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
            CFolderLocks theirs;
            return static_cast<int>(theirs.Acquire((dir / "alias").string()));
        });
    };
    EXPECT_EQ(inOtherRuntime(), static_cast<int>(Result::Held));
    mine.ReleaseAll();
    EXPECT_EQ(inOtherRuntime(), static_cast<int>(Result::Acquired));
}

// A lock file of more than one link is taken, and its mode, which its other names share, is left as it
// is: a folder copied by hard links (a back-up, a snapshot) holds its original's lock file, and a link
// planted to a private file of the user must not open that file to all. Both names are one lock.
TEST_F(ProcessTest, ALockFileOfSeveralLinksIsTakenAndKeepsItsMode) {
    using Result = CFolderLocks::Result;
    struct Case {
        const char* name;
        fs::perms mode;  // of the file the lock file is linked to
    } cases[] = {
        {"a folder copied by hard links", fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read},
        {"a link to a private file", fs::perms::owner_read | fs::perms::owner_write},
    };
    const fs::path otherRuntime = dir / "other";
    fs::create_directories(otherRuntime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path original = dir / "original", copy = dir / "copy";
        fs::create_directories(original);
        fs::create_directories(copy);
        const fs::path file = original / kFolderLockName;
        std::ofstream(file) << "kept";
        fs::permissions(file, c.mode);
        fs::create_hard_link(file, copy / kFolderLockName);

        CFolderLocks mine;
        EXPECT_EQ(mine.Acquire(copy.string()), Result::Acquired);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.mode);
        EXPECT_EQ(mine.Acquire(original.string()), Result::Acquired);
        EXPECT_EQ(mine.Count(), 1u) << "one file, one lock";
        auto inOtherRuntime = [&] {
            return InChild([&] {
                setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
                CFolderLocks theirs;
                return static_cast<int>(theirs.Acquire(original.string()));
            });
        };
        EXPECT_EQ(inOtherRuntime(), static_cast<int>(Result::Held));
        mine.ReleaseAll();
        EXPECT_EQ(inOtherRuntime(), static_cast<int>(Result::Acquired));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.mode);
        std::ifstream in(file);
        std::string content;
        in >> content;
        EXPECT_EQ(content, "kept");
        fs::remove_all(original);
        fs::remove_all(copy);
    }
}

TEST_F(ProcessTest, CommandChannelDeliversBetweenProcesses) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<COPY_DATA> got;
    CCommandReceiver receiver;
    ASSERT_TRUE(receiver.Start("Harbeck", [&](const COPY_DATA& cd) {
        std::lock_guard<std::mutex> g(m);
        got.push_back(cd);
        cv.notify_all();
        return static_cast<intptr_t>(cd.data.size());
    }));
    CCommandReceiver twin;
    EXPECT_FALSE(twin.Start("Harbeck", nullptr)) << "a second receiver must not steal the title";
    EXPECT_TRUE(FindCommandReceiver("Harbeck"));

    EXPECT_EQ(InChild([] {
                  intptr_t result = -1;
                  int rc = SendCopyData("Harbeck", 9000, "START", 6, 2000, &result);
                  return rc == 0 && result == 6 ? 0 : 1;
              }),
              0);
    std::unique_lock<std::mutex> lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return !got.empty(); }));
    EXPECT_EQ(got[0].dwData, 9000u);
    EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), std::string("START", 6));
    lk.unlock();

    receiver.Stop();
    EXPECT_FALSE(FindCommandReceiver("Harbeck"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendCopyData("Harbeck", 0, "CLOSE", 6), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(ProcessTest, StaleSocketOfDeadReceiverIsReplaced) {
    EXPECT_EQ(InChild([] {
                  CCommandReceiver r;
                  if (!r.Start("Stale", nullptr)) return 1;
                  _exit(0);  // dies without removing its socket file
              }),
              0);
    EXPECT_TRUE(fs::exists(dir / "tovrel" / "Stale.sock"));
    CCommandReceiver r;
    EXPECT_TRUE(r.Start("Stale", [](const COPY_DATA&) { return intptr_t{7}; }));
    intptr_t result = 0;
    EXPECT_EQ(SendCopyData("Stale", 1, nullptr, 0, 2000, &result), 0);
    EXPECT_EQ(result, 7);
}

TEST_F(ProcessTest, SendToSilentReceiverTimesOut) {
    // A socket that accepts but never answers stands in for a hung receiver.
    CCommandReceiver r;
    std::mutex gate;
    gate.lock();
    ASSERT_TRUE(r.Start("Slow", [&](const COPY_DATA&) {
        std::lock_guard<std::mutex> g(gate);
        return intptr_t{0};
    }));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendCopyData("Slow", 0, "x", 1, 200), -2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    gate.unlock();
}

// A live receiver whose queue of connections is full is busy, not gone: nobody may take its title
// or unlink its socket, and a sender waits for it instead of giving up at once.
TEST_F(ProcessTest, FullListenQueueIsABusyReceiverNotAMissingOne) {
    CCommandReceiver r;
    std::mutex gate;
    gate.lock();
    ASSERT_TRUE(r.Start("Busy", [&](const COPY_DATA&) {
        std::lock_guard<std::mutex> g(gate);
        return intptr_t{5};
    }));
    int held = -1;
    std::thread first([&] { held = SendCopyData("Busy", 0, "x", 1, 20000); });  // holds the receiver
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string path = RuntimeDir() + "/Busy.sock";
    ASSERT_TRUE(fs::exists(path));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            EXPECT_EQ(errno, EAGAIN);
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_LT(queued.size(), 64u) << "the queue never filled";

    CCommandReceiver twin;
    EXPECT_FALSE(twin.Start("Busy", nullptr));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(FindCommandReceiver("Busy"));
    EXPECT_EQ(SendCopyData("Busy", 0, "y", 1, 300), -2);

    for (int fd : queued) close(fd);
    gate.unlock();
    first.join();
    EXPECT_EQ(held, 0);
    intptr_t result = 0;
    EXPECT_EQ(SendCopyData("Busy", 0, "z", 1, 5000, &result), 0);
    EXPECT_EQ(result, 5);
}

}  // namespace
