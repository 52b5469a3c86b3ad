// The real limited broadcast and multicast, inside a private network namespace where they reach
// only its loopback: the test binary runs itself again under `unshare -rn`. camsim's responders run
// as camsim starts them (the families' own ports, cameras on their own loopback addresses) and the
// finder with its defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "finder/device_list_model.h"
#include "finder/discovery_set.h"
#include "finder/search_g.h"
#include "finder/search_j7.h"
#include "finder/tests/test_app.h"
#include "tools/camsim/discovery/discovery_modules.h"

namespace {

bool InsideNamespace() {
    return getenv("FINDER_NETNS_CHILD") != nullptr;
}

void RunInNamespace(const std::string& child) {
    if (system("unshare -rn true >/dev/null 2>&1") != 0 || system("command -v ip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "user and network namespaces (unshare -rn) or iproute2 are not available here";
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string cmd = std::string("FINDER_NETNS_CHILD=1 unshare -rn sh -c '") +
                      "ip link set lo up && ip link set lo multicast on && "
                      "ip route add broadcast 255.255.255.255 dev lo table local && "
                      "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=Netns.DISABLED_" +
                      child + "' '" + self + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// Two cameras as camsim makes them: 127.0.0.11 and 127.0.0.12.
void TwoCameras(SimWorld* world) {
    world->verbose = false;
    for (int i = 0; i < 2; ++i) {
        SimCamera c;
        c.index = i;
        c.name = "ns " + std::to_string(i);
        c.ip = "127.0.0." + std::to_string(11 + i);
        c.port = 37777 + i;
        c.mac = "02:00:00:00:01:0" + std::to_string(i);
        c.password = "secret";
        world->cameras.push_back(c);
    }
}

int RowsOf(const CDeviceListModel& list, int family) {
    int n = 0;
    for (int r = 0; r < list.RowCount(); ++r) n += list.Record(r)->nDevType == family;
    return n;
}

}  // namespace

TEST(Netns, BroadcastAndMulticastReachCamsim) {
    RunInNamespace("Child");
}

TEST(Netns, BroadcastAnswersReachFindersBoundBeforeAndAfterCamsim) {
    RunInNamespace("TwoFinders");
}

// Runs only inside the namespace made above.
TEST(Netns, DISABLED_Child) {
    ASSERT_TRUE(InsideNamespace());
    EnsureApp();
    SimWorld world;
    TwoCameras(&world);
    CDiscoveryResponders cameras;  // the families' own ports and group
    ASSERT_TRUE(cameras.Start(&world));

    CDeviceListModel list(TListLayout::Finder);
    CDiscoverySet finder(&list, TFinderSettings{});  // limited broadcast, the group, the families' ports
    EXPECT_TRUE(WaitFor(
        [&] {
            finder.FindAll();
            return WaitFor([&] { return list.RowCount() == 10; }, 300);
        },
        8000))
        << list.RowCount();
    for (int f : {2, 3, 6, 7, 8}) EXPECT_EQ(RowsOf(list, f), 2) << f;
    // Each camera reports its own address and the port it serves.
    for (int r = 0; r < list.RowCount(); ++r) {
        const TDevInfo* d = list.Record(r);
        const bool first = d->szIP == "127.0.0.11";
        EXPECT_TRUE(first || d->szIP == "127.0.0.12") << d->szIP;
        EXPECT_EQ(d->Port, first ? 37777 : 37778) << d->nDevType;
    }
}

TEST(Netns, DISABLED_TwoFinders) {
    ASSERT_TRUE(InsideNamespace());
    EnsureApp();
    SimWorld world;
    TwoCameras(&world);
    // One finder binds the G and J7 ports before camsim, the other after: a unicast answer would
    // reach only one of the three sockets on each port.
    CDeviceListModel before(TListLayout::Finder), after(TListLayout::Finder);
    CDiscoverySet early(&before, TFinderSettings{});
    CDiscoveryResponders cameras;
    ASSERT_TRUE(cameras.Start(&world));
    CDiscoverySet late(&after, TFinderSettings{});
    auto both = [&] {
        for (const CDeviceListModel* l : {&before, &after})
            if (RowsOf(*l, 2) != 2 || RowsOf(*l, 3) != 2) return false;
        return true;
    };
    for (CDiscoverySet* searching : {&early, &late}) {
        before.Clear();
        after.Clear();
        EXPECT_TRUE(WaitFor(
            [&] {
                searching->G()->FindDev();
                searching->J7()->FindDev();
                return WaitFor(both, 300);
            },
            8000))
            << (searching == &early ? "early" : "late") << " finder searched: G " << RowsOf(before, 2) << "/"
            << RowsOf(after, 2) << ", J7 " << RowsOf(before, 3) << "/" << RowsOf(after, 3);
    }
}
