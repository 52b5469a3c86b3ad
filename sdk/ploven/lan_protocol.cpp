/*
 * Converts a LanMessage to datagram text and back, signs and verifies it, and opens the multicast
 * socket it travels on. The signature covers the text that BuildLanMessage makes without the
 * "auth" field, so sender and receiver must build identical text. The field map, sorted by key,
 * gives that text the same order on both sides. A change to BuildLanMessage or its cleaning
 * therefore changes the signatures too.
 */
#include "sdk/ploven/lan_protocol.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// A value may keep its '=' because the parser splits a line at the first one: "k=a=b" reads back
// as key "k", value "a=b".
std::string Clean(const std::string& s, bool key) {
    std::string out;
    for (char c : s) {
        if (c == '\n' || c == '\r' || c == '\0' || (key && c == '=')) continue;
        out += c;
    }
    return out;
}

}  // namespace

std::string BuildLanMessage(const LanMessage& message) {
    std::string out = Clean(message.kind, true) + "\n";
    for (const auto& [k, v] : message.fields) out += Clean(k, true) + "=" + Clean(v, false) + "\n";
    return out;
}

bool ParseLanMessage(const char* data, size_t length, LanMessage* message) {
    if (!data || length == 0 || length > kLanMaxDatagram || !message) return false;
    const std::string text(data, length);
    size_t pos = text.find('\n');
    if (pos == std::string::npos) return false;
    message->kind = text.substr(0, pos);
    if (message->kind.rfind("PLOVEN-", 0) != 0) return false;
    message->fields.clear();
    // pos stands on a newline here and is moved past it. In "PLOVEN-SEARCH/1\nid=7\n" the first
    // newline is at 15, the next line spans 16 to 19, and the loop ends when pos reaches the size,
    // 21.
    while (++pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        const size_t eq = line.find('=');
        // Lines without '=' or with an empty key are skipped without failing the message; of two
        // equal keys the later one wins.
        if (eq != std::string::npos && eq > 0) message->fields[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos) break;
        pos = end;
    }
    return true;
}

std::string LanMessageAuth(const LanMessage& message, const std::string& password) {
    LanMessage copy = message;
    // The signer has no "auth" yet and the verifier has one; erasing it makes both hash the same
    // text.
    copy.fields.erase("auth");
    const std::string text = BuildLanMessage(copy);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    HMAC(EVP_sha256(), password.data(), int(password.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &macLen);
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < macLen; ++i) {
        hex += kHex[mac[i] >> 4];
        hex += kHex[mac[i] & 15];
    }
    return hex;
}

void SignLanMessage(LanMessage* message, const std::string& password) {
    message->fields["auth"] = LanMessageAuth(*message, password);
}

bool VerifyLanMessage(const LanMessage& message, const std::string& password) {
    const std::string expected = LanMessageAuth(message, password);
    const std::string got = message.Get("auth");
    // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both. A
    // message without "auth" yields an empty text and fails here.
    return got.size() == expected.size() && CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
}

int OpenLanMulticastSocket(const std::string& group, int port, const in_addr& iface, int ttl,
                           sockaddr_in* groupAddr) {
    in_addr groupIp{};
    if (inet_pton(AF_INET, group.c_str(), &groupIp) != 1 || !IN_MULTICAST(ntohl(groupIp.s_addr))) return -1;
    if (port <= 0 || port > 65535 || !groupAddr) return -1;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    // The hop count is kept within 1 to 32: 0 becomes 1 and 100 becomes 32.
    const unsigned char loop = 1, hops = static_cast<unsigned char>(ttl < 1 ? 1 : ttl > 32 ? 32 : ttl);
    sockaddr_in bindAddr{};
    bindAddr.sin_family = AF_INET;
    bindAddr.sin_port = htons(uint16_t(port));
    const ip_mreq mreq{groupIp, iface};
    // Both reuse options must be set before bind, or a second program on the port could not bind.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&bindAddr), sizeof bindAddr) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0) {
        close(fd);
        return -1;
    }
    *groupAddr = sockaddr_in{};
    groupAddr->sin_family = AF_INET;
    groupAddr->sin_port = htons(uint16_t(port));
    groupAddr->sin_addr = groupIp;
    return fd;
}
