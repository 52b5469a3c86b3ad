#pragma once
// Runs the test binary again inside a private network namespace whose loopback carries the limited
// broadcast and multicast, so that real broadcasts reach nothing but the namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

// Runs the disabled test `filter` of this binary there, with `env` ("NAME=value ", or empty) set for it;
// skips where namespaces or iproute2 are missing.
inline void RunSelfInNetns(const std::string& env, const std::string& filter) {
    if (system("unshare -rn true >/dev/null 2>&1") != 0 || system("command -v ip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "user and network namespaces (unshare -rn) or iproute2 are not available here";
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string cmd = env + "unshare -rn sh -c '" +
                      "ip link set lo up && ip link set lo multicast on && "
                      "ip route add broadcast 255.255.255.255 dev lo table local && "
                      "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=" +
                      filter + "' '" + self + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}
