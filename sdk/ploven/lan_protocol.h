#pragma once
// The LAN search datagrams, shared by libPloven and the camera simulator's responder. Each datagram is
// text: a first line naming its kind, then "key=value" lines. A settings order carries an HMAC of its
// content keyed with the camera password, so the password never crosses the network.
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
