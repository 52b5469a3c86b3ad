#include "sdk/ploven/lan_protocol.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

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
    while (++pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        const size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) message->fields[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos) break;
        pos = end;
    }
    return true;
}

std::string LanMessageAuth(const LanMessage& message, const std::string& password) {
    LanMessage copy = message;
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
    return got.size() == expected.size() && CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
}
