#pragma once
// Where the finder sends and listens, per family, and how it encodes texts. The defaults are the
// ones the cameras speak; tests point the destinations at loopback or into a private namespace.
//
// The finder and camsim on one host: with the defaults both bind UDP 10000 (G) and 7999 (J7), and
// a datagram to a port that two sockets share reaches only one of them. Those cameras answer to the
// port a request came from, so give the finder other local ports (g.localPort, j7.localPort, or 0
// for any free port) and point the destinations at camsim's address (destHost "127.0.0.1"). G2
// answers go to g2ReplyPort, which camsim does not bind; J3 answers go to the group, which every
// member socket receives. Tests use port 0 everywhere and tell camsim where the finder listens.
#include <cstdint>
#include <string>

#include "finder/discovery_defaults.h"

struct TUdpRoute {
    uint16_t localPort = 0;  // 0: any free port
    std::string destHost;    // 255.255.255.255 goes out on every interface; a group, to every group member
    uint16_t destPort = 0;
};

struct TFinderSettings {
    std::string codePage = finder_wire::kDefaultCodePage;
    std::string g2Key = std::string(reinterpret_cast<const char*>(finder_wire::kG2DefaultKey), 8);

    TUdpRoute g{finder_wire::kGPort, finder_wire::kLimitedBroadcast, finder_wire::kGPort};
    TUdpRoute g2{finder_wire::kG2SendPort, finder_wire::kLimitedBroadcast, finder_wire::kG2DevicePort};
    uint16_t g2ReplyPort = finder_wire::kG2ReplyPort;
    TUdpRoute j3{finder_wire::kJ3SendPort, finder_wire::kJ3Group, finder_wire::kJ3Port};
    std::string j3ListenGroup = finder_wire::kJ3Group;  // joined when it is a multicast address
    uint16_t j3ListenPort = finder_wire::kJ3Port;
    TUdpRoute j6{finder_wire::kJ6LocalPort, finder_wire::kLimitedBroadcast, finder_wire::kJ6DevicePort};
    TUdpRoute j7{finder_wire::kJ7Port, finder_wire::kLimitedBroadcast, finder_wire::kJ7Port};

    // How long a G2 set waits for the device's authorisation answer, in seconds (a J7 set's status
    // answer is taken whenever it comes).
    int setAnswerSeconds = 5;

    // The DDNS service: its TCP port, an HTTP proxy for its requests ("" none; "host:port"), and the
    // domain an outer address takes when the device names no server.
    uint16_t ddnsPort = 808;
    std::string ddnsProxy;
    std::string ddnsDomain = "ddns.camsim.test";
    // The password the account prompt offers for the families whose cameras ship with one.
    std::string defaultDevicePassword = "qorbe";
    // The network a J3 camera is sent to when its WiFi security is set to "NONE".
    std::string wifiFallbackSsid = "tovrel";
    std::string wifiFallbackKey = "804317";
    // HTTP time-outs in milliseconds: the reachability check's connect, a DDNS request, the outer check.
    int reachTimeoutMs = 5000;
    int ddnsTimeoutMs = 20000;
    int outerTimeoutMs = 5000;
};

// Reads the [FINDER] section of an INI file over `settings`; keys that are missing or not valid keep
// their values. Keys: CodePage, DestHost (every family's destination and the J3 group), GPort,
// GLocalPort, G2Port, G2LocalPort, G2ReplyPort, J3Port, J3LocalPort, J3ListenPort, J3Group, J6Port,
// J6LocalPort, J7Port, J7LocalPort, SetAnswerSeconds, DdnsPort, DdnsProxy, DdnsDomain,
// DefaultDevicePassword, WifiFallbackSsid, WifiFallbackKey, ReachTimeoutMs, DdnsTimeoutMs, OuterTimeoutMs.
void LoadFinderSettings(const std::string& iniPath, TFinderSettings* settings);
