/*
 * Reads the interface addresses, the route table and the resolver files and joins them into one
 * list of adapters. GetAdapterList does the system calls and file reads, while the parsers and
 * BuildAdapterList work only on the values passed in, so they can be run on sample data. A file
 * that cannot be read counts as empty: the gateway or DNS fields then stay empty and the call
 * still succeeds.
 */
#include "finder/adapter_list.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <fstream>
#include <sstream>

#include "finder/helpers.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    // Inserting the buffer of a file that did not open only sets a fail bit on the string stream,
    // so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

// The kernel writes addresses as the hex of the 32-bit value in host order (little-endian here).
// Up to eight hex digits, nothing else.
bool HexNumber(const std::string& hex, uint32_t* value) {
    if (hex.empty() || hex.size() > 8) return false;
    uint32_t v = 0;
    for (char c : hex) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

bool HexAddress(const std::string& hex, std::string* out) {
    uint32_t v = 0;
    // An address needs all eight digits, while HexNumber alone also takes shorter fields such as
    // the flags.
    if (hex.size() != 8 || !HexNumber(hex, &v)) return false;
    // The lowest byte is the first part of the address: "0100A8C0" gives the bytes 192, 168, 0 and
    // 1.
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    *out = IPBytesToStr(b);
    return true;
}

// Empty for a null pointer or another address family, so an interface without a netmask simply
// gets an empty mask.
std::string Text(const sockaddr* a) {
    if (!a || a->sa_family != AF_INET) return {};
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, buf, sizeof buf);
    return buf;
}

}  // namespace

std::vector<TRouteEntry> ParseRouteTable(const std::string& text) {
    std::vector<TRouteEntry> out;
    std::istringstream in(text);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {  // "Iface Destination Gateway Flags ..."
            header = false;
            // Only a first line that starts with "Iface" is dropped; a text without the header
            // keeps its first entry.
            if (line.rfind("Iface", 0) == 0) continue;
        }
        std::istringstream f(line);
        std::string iface, dest, gw, flags;
        if (!(f >> iface >> dest >> gw >> flags)) continue;
        TRouteEntry e;
        e.iface = iface;
        if (!HexAddress(dest, &e.destination) || !HexAddress(gw, &e.gateway)) continue;
        uint32_t bits = 0;
        // A flags field that is not hex keeps the entry in the list, but marked as down.
        e.up = HexNumber(flags, &bits) && (bits & 1) != 0;  // RTF_UP; the flags are hex ("000B")
        out.push_back(e);
    }
    return out;
}

std::vector<std::string> ParseResolvConf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key, value;
        // A commented line fails the key test, because its first word is not exactly "nameserver".
        // Words after the address are ignored.
        if (!(f >> key >> value) || key != "nameserver") continue;
        if (IsValidIPv4(value)) out.push_back(value);
    }
    return out;
}

std::vector<TAdapterInfo> BuildAdapterList(const std::vector<TIfAddress>& addresses,
                                           const std::vector<TRouteEntry>& routes,
                                           const std::vector<std::string>& dns) {
    // The first default route in table order that is up names the interface to put first.
    std::string defaultIface;
    for (const TRouteEntry& r : routes)
        if (r.up && r.destination == "0.0.0.0") {
            defaultIface = r.iface;
            break;
        }
    std::vector<TAdapterInfo> first, rest;
    // One entry per address, so an interface with two IPv4 addresses appears twice under the same
    // name.
    for (const TIfAddress& a : addresses) {
        if (!a.up || a.loopback || !IsValidIPv4(a.ip) || a.ip == "0.0.0.0") continue;
        TAdapterInfo info;
        info.description = a.name;
        info.ip = a.ip;
        info.mask = a.mask;
        // Stricter than the search above: a default route without a gateway address still puts its
        // interface first, but leaves info.gateway empty.
        for (const TRouteEntry& r : routes)
            if (r.up && r.iface == a.name && r.destination == "0.0.0.0" && r.gateway != "0.0.0.0") {
                info.gateway = r.gateway;
                break;
            }
        // The DNS servers are not tied to an interface, so each adapter gets the same first two.
        if (!dns.empty()) info.dns1 = dns[0];
        if (dns.size() > 1) info.dns2 = dns[1];
        (a.name == defaultIface ? first : rest).push_back(info);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

bool GetAdapterList(std::vector<TAdapterInfo>* list) {
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) return false;
    std::vector<TIfAddress> addresses;
    for (ifaddrs* i = head; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        TIfAddress a;
        a.name = i->ifa_name ? i->ifa_name : "";
        a.ip = Text(i->ifa_addr);
        a.mask = Text(i->ifa_netmask);
        a.up = (i->ifa_flags & IFF_UP) != 0;
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        addresses.push_back(a);
    }
    // The names and addresses were copied into strings above, so nothing still points into the
    // list.
    freeifaddrs(head);
    std::vector<std::string> dns = ParseResolvConf(ReadFile("/etc/resolv.conf"));
    if (dns.size() == 1 && dns[0] == "127.0.0.53") {
        std::vector<std::string> upstream = ParseResolvConf(ReadFile("/run/systemd/resolve/resolv.conf"));
        // When the upstream file gives no server, the stub address stays in the list.
        if (!upstream.empty()) dns = upstream;
    }
    std::vector<TAdapterInfo> found =
        BuildAdapterList(addresses, ParseRouteTable(ReadFile("/proc/net/route")), dns);
    list->insert(list->end(), found.begin(), found.end());
    return true;
}
