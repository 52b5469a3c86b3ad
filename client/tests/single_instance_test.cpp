// A second Vistrel is refused with the translated "System is running!" while the first runs, and starts
// once the first is gone. Offscreen, where nobody sees the box, the refused start ends at once with a
// failure status. A client of another runtime folder (another user, another session) is refused the same
// way when it would share the first one's program folder or a recording drive, whose files its start-up
// recovery would otherwise finish and list under the first one's writes.
#include <fstream>

#include "client/client_app.h"
#include "client/tests/vistrel_process.h"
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

}  // namespace
