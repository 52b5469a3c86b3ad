#pragma once
// The PC's IPv4 network adapters, as the finder shows them beside a camera's settings: up,
// non-loopback interfaces with an IPv4 address (link-local kept), the default-route interface first.
#include <functional>
#include <string>
#include <vector>

struct TAdapterInfo {
    std::string description;  // the interface name
    std::string gateway;
    std::string ip;
    std::string mask;
    std::string dns1;
    std::string dns2;
};

struct TRouteEntry {
    std::string iface;
    std::string destination;
    std::string gateway;
    bool up = false;
};
// /proc/net/route: one entry per valid line (addresses in the kernel's host-order hex).
std::vector<TRouteEntry> ParseRouteTable(const std::string& text);
// The IPv4 "nameserver" lines of a resolv.conf, in order.
std::vector<std::string> ParseResolvConf(const std::string& text);

struct TIfAddress {
    std::string name, ip, mask;
    bool up = false, loopback = false;
};
// Joins the interface addresses, the route table and the DNS servers into the adapter list.
std::vector<TAdapterInfo> BuildAdapterList(const std::vector<TIfAddress>& addresses,
                                           const std::vector<TRouteEntry>& routes,
                                           const std::vector<std::string>& dns);

// From getifaddrs, /proc/net/route and /etc/resolv.conf (the systemd stub 127.0.0.53 stands for the
// upstream servers in /run/systemd/resolve/resolv.conf). Appends; false when no interface could be read.
bool GetAdapterList(std::vector<TAdapterInfo>* list);
using TAdapterSource = std::function<bool(std::vector<TAdapterInfo>*)>;
