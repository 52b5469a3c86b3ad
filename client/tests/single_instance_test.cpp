// A second Vistrel is refused with the translated "System is running!" while the first runs, and starts
// once the first is gone. Offscreen, where nobody sees the box, the refused start ends at once with a
// failure status. A client of another runtime folder (another user, another session) is refused the same
// way when it would share the first one's program folder or a recording drive, whose files its start-up
// recovery would otherwise finish and list under the first one's writes.
#include <sys/file.h>

#include <fstream>

#include "client/client_app.h"
#include "client/tests/vistrel_process.h"
#include "platform/lock_holder.h"
#include "platform/named_lock.h"

namespace {

class SingleInstanceTest : public VistrelProcessTest {
  protected:
    // The refused start says so and ends by itself, with the refusal's status.
    void ExpectRefused(pid_t client, const std::string& err) {
        const int status = WaitExit(client, 30);
        ASSERT_NE(status, -1) << "still waiting on a box nobody sees\n" << Read(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitRefused) << status << "\n" << Read(err);
        EXPECT_NE(Read(err).find("Vistrel: 系统正在运行！"), std::string::npos) << Read(err);
        EXPECT_EQ(Read(err).find("Recording recovery"), std::string::npos) << Read(err);
    }
    static std::string LockFile(const std::string& folder) { return folder + "/" + kFolderLockName; }
};

TEST_F(SingleInstanceTest, SecondStartRefusedUntilTheFirstIsGone) {
    pid_t first = Start(m_dir + "/first.err");
    ASSERT_TRUE(WaitFor(LockHeld)) << Read(m_dir + "/first.err");
    pid_t second = Start(m_dir + "/second.err");
    ExpectRefused(second, m_dir + "/second.err");
    EXPECT_EQ(::kill(first, 0), 0) << "the first keeps running";
    Kill(first);
    pid_t third = Start(m_dir + "/third.err");
    // Its last lock, the default drive's, is taken only by a start that was not refused.
    EXPECT_TRUE(WaitFor([&] { return FlockHeldOn(LockFile(m_dir + "/app/Drives/D")); }))
        << Read(m_dir + "/third.err");
    EXPECT_EQ(Read(m_dir + "/third.err").find("Vistrel: "), std::string::npos) << Read(m_dir + "/third.err");
    EXPECT_EQ(::kill(third, 0), 0);
}

TEST_F(SingleInstanceTest, ClientOfAnotherRuntimeFolderRefusedOnASharedFolder) {
    const std::string otherRuntime = m_dir + "/run2";
    MakeRuntimeFolder(otherRuntime);
    // Another program folder whose drive D: is the first one's.
    const std::string sharing = m_dir + "/sharing";
    CopyProgramFolder(sharing);
    std::ofstream(sharing + "/Config.ini", std::ios::app) << "\n[DRIVES]\nD=" << m_dir << "/app/Drives/D\n";
    // Another program folder with drives of its own.
    const std::string apart = m_dir + "/apart";
    CopyProgramFolder(apart);

    const pid_t first = Start(m_dir + "/first.err");
    ASSERT_TRUE(WaitFor([&] { return FlockHeldOn(LockFile(m_dir + "/app/Drives/D")); }))
        << Read(m_dir + "/first.err");
    {
        SCOPED_TRACE("the same program folder");
        const std::string err = m_dir + "/same.err";
        ExpectRefused(Start(err, {"XDG_RUNTIME_DIR=" + otherRuntime}), err);
    }
    {
        SCOPED_TRACE("another program folder sharing drive D:");
        const std::string err = m_dir + "/sharing.err";
        ExpectRefused(Start(err, {"XDG_RUNTIME_DIR=" + otherRuntime}, sharing), err);
        EXPECT_NE(Read(err).find("another Vistrel records on drive D:"), std::string::npos) << Read(err);
    }
    {
        SCOPED_TRACE("another program folder with drives of its own");
        const std::string err = m_dir + "/apart.err";
        const pid_t own = Start(err, {"XDG_RUNTIME_DIR=" + otherRuntime}, apart);
        EXPECT_TRUE(WaitFor([&] { return FlockHeldOn(LockFile(apart + "/Drives/D")); })) << Read(err);
        EXPECT_EQ(Read(err).find("Vistrel: "), std::string::npos) << Read(err);
        EXPECT_EQ(::kill(own, 0), 0);
    }
    EXPECT_EQ(::kill(first, 0), 0) << "the first keeps running";
}

// A client killed while its threads wait on a disk that does not answer stays a zombie that keeps its
// lock files open, and their flocks with them. Here the test keeps them, in files that name a zombie: the
// next start takes every lock over and runs.
TEST_F(SingleInstanceTest, AStartTakesOverTheLocksOfAClientThatCannotLetGo) {
    const pid_t zombie = fork();
    if (zombie == 0) _exit(0);
    ASSERT_TRUE(WaitFor([&] { return Ended(zombie); }));
    unsigned long long start = 0;
    ASSERT_TRUE(ProcessStartTime(zombie, &start));
    const std::string name = LockHolderName(zombie, start, geteuid());
    const std::vector<std::string> files = {m_dir + "/run/tovrel/Vistrel_Client.lock",
                                            LockFile(m_dir + "/app"), LockFile(m_dir + "/app/Drives/D")};
    std::vector<int> kept;
    for (const std::string& file : files) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << file;
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
        kept.push_back(fd);
    }
    std::filesystem::permissions(m_dir + "/run/tovrel", std::filesystem::perms::owner_all);
    const std::string err = m_dir + "/client.err";
    const pid_t client = Start(err);
    // Its last lock, the default drive's, taken in a file of its own.
    EXPECT_TRUE(WaitFor([&] {
        return FlockHeldOn(files.back()) &&
               Read(files.back()).find(" " + std::to_string(client) + " ") != std::string::npos;
    })) << Read(err);
    for (const std::string& file : files)
        EXPECT_NE(Read(file).find(" " + std::to_string(client) + " "), std::string::npos) << file;
    EXPECT_EQ(Read(err).find("Vistrel: "), std::string::npos) << Read(err);
    EXPECT_EQ(::kill(client, 0), 0);
    // A second start finds the first one alive.
    const std::string second = m_dir + "/second.err";
    ExpectRefused(Start(second), second);
    for (int fd : kept) ::close(fd);
    waitpid(zombie, nullptr, 0);
}

}  // namespace
