// A recording drive whose disk does not answer from the start on (a share whose server is down, a frozen
// file system) holds neither the start nor the exit: the client comes up on its other drives, says which
// one does not answer, and a SIGTERM ends it within the exit's bounds with every lock let go.
#include <fstream>

#include "client/client_app.h"
#include "client/tests/vistrel_process.h"
#include "platform/named_lock.h"

namespace {

using DiskHangStartTest = VistrelProcessTest;

TEST_F(DiskHangStartTest, AStartAndAnExitWhileADriveDoesNotAnswer) {
    const std::string d = m_dir + "/d", e = m_dir + "/e";
    std::filesystem::create_directories(d);
    std::filesystem::create_directories(e);
    std::ofstream(m_dir + "/app/Config.ini", std::ios::app) << "\n[DRIVES]\nD=" << d << "\nE=" << e << "\n";
    const std::string err = m_dir + "/client.err";
    const pid_t client = Start(err, {"VISTREL_TEST_FREEZE_DISK=" + e});
    const std::string dLock = d + "/" + kFolderLockName, appLock = m_dir + "/app/" + kFolderLockName;
    ASSERT_TRUE(WaitForText(err, "drive E: (" + e + ") does not answer")) << Read(err);
    ASSERT_TRUE(WaitFor([&] { return FlockHeldOn(dLock); })) << Read(err);
    EXPECT_TRUE(LockHeld());
    EXPECT_EQ(::kill(client, 0), 0) << Read(err);

    ASSERT_EQ(::kill(client, SIGTERM), 0);
    const int status = WaitExit(client, 60);
    ASSERT_NE(status, -1) << "the exit waits on the disk\n" << Read(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitWorkOutlived) << status << "\n" << Read(err);
    EXPECT_FALSE(LockHeld());
    EXPECT_FALSE(FlockHeldOn(dLock));
    EXPECT_FALSE(FlockHeldOn(appLock));
}

}  // namespace
