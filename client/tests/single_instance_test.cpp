// A second Vistrel is refused with the translated "System is running!" while the first runs, and starts
// once the first is gone.
#include "client/tests/vistrel_process.h"

namespace {

using SingleInstanceTest = VistrelProcessTest;

TEST_F(SingleInstanceTest, SecondStartRefusedUntilTheFirstIsGone) {
    pid_t first = Start(m_dir + "/first.err");
    ASSERT_TRUE(WaitFor(LockHeld)) << Read(m_dir + "/first.err");
    pid_t second = Start(m_dir + "/second.err");
    EXPECT_TRUE(WaitFor([&] { return Read(m_dir + "/second.err").find("Vistrel: 系统正在运行！") != std::string::npos; }))
        << Read(m_dir + "/second.err");
    Kill(second);
    EXPECT_EQ(::kill(first, 0), 0) << "the first keeps running";
    Kill(first);
    pid_t third = Start(m_dir + "/third.err");
    EXPECT_TRUE(WaitFor(LockHeld)) << Read(m_dir + "/third.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Read(m_dir + "/third.err").find("Vistrel: "), std::string::npos) << Read(m_dir + "/third.err");
    EXPECT_EQ(::kill(third, 0), 0);
}

}  // namespace
