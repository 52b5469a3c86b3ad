// The real limited broadcast and multicast, inside a private network namespace where they reach
// only its loopback: the test binary runs itself again under `unshare -rn`. camsim's responders run
// as camsim starts them (the families' own ports, cameras on their own loopback addresses) and the
// finder with its defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "finder/device_list_model.h"
#include "finder/discovery_set.h"
#include "finder/search_g.h"
#include "finder/search_j7.h"
#include "finder/udp_channel.h"
#include "finder/tests/discovery_world.h"
#include "finder/tests/netns_run.h"
#include "finder/tests/test_app.h"
#include "tools/camsim/discovery/discovery_modules.h"
#include "tools/camsim/sim_net.h"

namespace {

bool InsideNamespace() {
    return getenv("FINDER_NETNS_CHILD") != nullptr;
}

void RunInNamespace(const std::string& child) {
    RunSelfInNetns("FINDER_NETNS_CHILD=1 ", "Netns.DISABLED_" + child);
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

TEST(Netns, SocketsOnAPortOfTheSystemsChoiceNeverTakeAListenersPort) {
    RunInNamespace("PortOfTheSystemsChoice");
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

// The namespace's range of ports that the system hands out is narrowed to two, one of them held by
// shared listeners (a finder's reply port, a camsim responder): every socket that asks for any port
// must get the other one, or it would take the listeners' datagrams.
TEST(Netns, DISABLED_PortOfTheSystemsChoice) {
    ASSERT_TRUE(InsideNamespace());
    EnsureApp();
    const uint16_t held = 40000;
    FILE* range = fopen("/proc/sys/net/ipv4/ip_local_port_range", "w");
    if (!range) GTEST_SKIP() << "the namespace's port range cannot be set here";
    const bool set = fprintf(range, "%u %u\n", held, held + 1) > 0;
    if (fclose(range) != 0 || !set) GTEST_SKIP() << "the namespace's port range cannot be set here";

    CUdpChannel reply(1024);
    ASSERT_TRUE(reply.Open(held));
    uint16_t responderPort = 0;
    const int responder = OpenSimUdp(held, &responderPort);
    ASSERT_GE(responder, 0);
    for (int i = 0; i < 20; ++i) {
        {
            CUdpChannel any(1024);
            ASSERT_TRUE(any.Open(0));
            EXPECT_EQ(any.LocalPort(), held + 1);
        }
        uint16_t port = 0;
        const int fd = OpenSimUdp(0, &port);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(port, held + 1);
        close(fd);
    }
    close(responder);
}
