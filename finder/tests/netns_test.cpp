// The real limited broadcast and multicast, inside a private network namespace where they reach
// only its loopback: the test binary runs itself again under `unshare -rn`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "finder/device_list_model.h"
#include "finder/discovery_set.h"
#include "finder/tests/test_app.h"
#include "tools/camsim/discovery/discovery_modules.h"

namespace {
bool InsideNamespace() {
    return getenv("FINDER_NETNS_CHILD") != nullptr;
}
}  // namespace

TEST(Netns, BroadcastAndMulticastReachCamsim) {
    if (system("unshare -rn true >/dev/null 2>&1") != 0 || system("command -v ip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "user and network namespaces (unshare -rn) or iproute2 are not available here";
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string cmd = std::string("FINDER_NETNS_CHILD=1 unshare -rn sh -c '") +
                      "ip link set lo up && ip link set lo multicast on && "
                      "ip route add broadcast 255.255.255.255 dev lo table local && "
                      "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=Netns.DISABLED_Child' '" +
                      self + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// Runs only inside the namespace made above.
TEST(Netns, DISABLED_Child) {
    ASSERT_TRUE(InsideNamespace());
    EnsureApp();
    SimWorld world;
    world.verbose = false;
    world.bindAddress = "0.0.0.0";
    for (int i = 0; i < 2; ++i) {
        SimCamera c;
        c.index = i;
        c.name = "ns " + std::to_string(i);
        c.ip = "127.0.0." + std::to_string(11 + i);
        c.mac = "02:00:00:00:01:0" + std::to_string(i);
        c.password = "secret";
        world.cameras.push_back(c);
    }
    CDiscoveryResponders cameras;  // the families' own ports and group
    ASSERT_TRUE(cameras.Start(&world));

    TFinderSettings s;      // the defaults: limited broadcast and the group, except where the
    s.g.localPort = 10001;  // finder would share a unicast port with the cameras on one host
    s.j7.localPort = 7998;
    CDeviceListModel list(TListLayout::Finder);
    CDiscoverySet finder(&list, s);
    EXPECT_TRUE(WaitFor(
        [&] {
            finder.FindAll();
            return WaitFor([&] { return list.RowCount() == 10; }, 300);
        },
        8000))
        << list.RowCount();
    int perFamily[9] = {};
    for (int r = 0; r < list.RowCount(); ++r) ++perFamily[list.Record(r)->nDevType];
    for (int f : {2, 3, 6, 7, 8}) EXPECT_EQ(perFamily[f], 2) << f;
}
