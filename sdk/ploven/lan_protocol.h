#pragma once
// The LAN search datagrams, shared by libPloven and the camera simulator's responder. Each datagram is
// text: a first line naming its kind, then "key=value" lines. A settings order carries an HMAC of its
// content keyed with the camera password, so the password never crosses the network.
#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <string>

inline constexpr const char* kLanSearchKind = "PLOVEN-SEARCH/1";
inline constexpr const char* kLanReplyKind = "PLOVEN-REPLY/1";
inline constexpr const char* kLanSetKind = "PLOVEN-SET/1";
inline constexpr const char* kLanResultKind = "PLOVEN-RESULT/1";
inline constexpr size_t kLanMaxDatagram = 1400;

struct LanMessage {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::string Get(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }
};

// Newlines and '=' in keys are dropped, so a value cannot forge another field.
std::string BuildLanMessage(const LanMessage& message);
// False for anything that is not one of our datagrams or is too long.
bool ParseLanMessage(const char* data, size_t length, LanMessage* message);

// HMAC-SHA256 (hex) of the message's fields except "auth", keyed with the password.
std::string LanMessageAuth(const LanMessage& message, const std::string& password);
void SignLanMessage(LanMessage* message, const std::string& password);
bool VerifyLanMessage(const LanMessage& message, const std::string& password);

// A UDP socket bound to `port` on every address (SO_REUSEADDR/SO_REUSEPORT: the finder and other
// programs listen on the same port and each gets every datagram), joined to `group` on `iface`
// (INADDR_ANY: the system's choice), sending there with `ttl` hops and loopback on. Fills `groupAddr`
// with the group's address; -1 when the group is no multicast address or a step fails.
int OpenLanMulticastSocket(const std::string& group, int port, const in_addr& iface, int ttl,
                           sockaddr_in* groupAddr);
