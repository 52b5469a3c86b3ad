// The PC's adapters from fixture texts of /proc/net/route and resolv.conf.
#include <gtest/gtest.h>

#include "finder/adapter_list.h"

namespace {
const char kRoute[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth1\t0010A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth0\t00000000\t0101000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0001000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "bad line\n"
    "wg0\t0000000A\t0101000A\t000B\t0\t0\t0\t000000FF\t0\t0\t0\n"    // up, gateway, reinstate
    "tun0\t0000000B\t00000000\t0010\t0\t0\t0\t000000FF\t0\t0\t0\n";  // dynamic, not up
}

TEST(AdapterList, RouteAndResolvParsers) {
    std::vector<TRouteEntry> r = ParseRouteTable(kRoute);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1].iface, "eth0");
    EXPECT_EQ(r[1].destination, "0.0.0.0");
    EXPECT_EQ(r[1].gateway, "10.0.1.1");
    EXPECT_TRUE(r[1].up);
    EXPECT_EQ(r[0].destination, "192.168.16.0");
    EXPECT_TRUE(r[3].up);  // hex flags: "000B" is not a decimal number
    EXPECT_FALSE(r[4].up);

    // One server per field: a blank-separated list is several servers, not one text.
    std::vector<std::string> dns = ParseResolvConf(
        "# comment\nsearch example\nnameserver 10.0.0.1\nnameserver  10.0.0.2 \nnameserver ::1\n"
        "nameserver 1.1.1\n");
    EXPECT_EQ(dns, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST(AdapterList, DefaultRouteFirstEveryAdapterKept) {
    std::vector<TIfAddress> addrs = {
        {"lo", "127.0.0.1", "255.0.0.0", true, true},
        {"eth1", "192.168.16.5", "255.255.255.0", true, false},
        {"down0", "10.9.9.9", "255.0.0.0", false, false},
        {"eth0", "10.0.1.20", "255.255.255.0", true, false},
        {"ll0", "169.254.3.4", "255.255.0.0", true, false},
    };
    for (int i = 0; i < 10; ++i)  // more than eight adapters are all listed
        addrs.push_back(
            {"v" + std::to_string(i), "172.16.0." + std::to_string(i + 1), "255.255.0.0", true, false});
    std::vector<TAdapterInfo> list =
        BuildAdapterList(addrs, ParseRouteTable(kRoute), {"10.0.0.1", "10.0.0.2"});
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list[0].description, "eth0");
    EXPECT_EQ(list[0].ip, "10.0.1.20");
    EXPECT_EQ(list[0].gateway, "10.0.1.1");
    EXPECT_EQ(list[0].mask, "255.255.255.0");
    EXPECT_EQ(list[0].dns1, "10.0.0.1");
    EXPECT_EQ(list[0].dns2, "10.0.0.2");
    EXPECT_EQ(list[1].description, "eth1");
    EXPECT_EQ(list[1].gateway, "");
    EXPECT_EQ(list[2].description, "ll0");  // link-local kept

    std::vector<TAdapterInfo> real;
    EXPECT_TRUE(GetAdapterList(&real));  // whatever this host has; loopback never listed
    for (const TAdapterInfo& a : real) EXPECT_NE(a.ip, "127.0.0.1");
}
