/*
 * Turns a password into a self-describing text and checks a password against such a text. Both
 * directions go through Derive, so they agree on digest and output length. The iteration count and
 * the salt travel inside the text, so rows made with different counts can be verified side by
 * side. Failure is told by value: an empty string from hashing, false from verifying.
 */
#include "db/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string ToHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// Takes lower-case digits only, as ToHex writes them, so "0A" is refused. On a bad digit *out
// keeps the bytes decoded so far; use it only after true.
bool FromHex(std::string_view text, std::vector<unsigned char>* out) {
    if (text.size() % 2) return false;
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

bool Derive(std::string_view password, const unsigned char* salt, size_t saltSize, int iterations,
            unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                             static_cast<int>(saltSize), iterations, EVP_sha256(),
                             static_cast<int>(kHashBytes), out) == 1;
}

}  // namespace

std::string HashPassword(std::string_view password, int iterations) {
    unsigned char salt[kSaltBytes], hash[kHashBytes];
    if (iterations < 1 || RAND_bytes(salt, sizeof salt) != 1 ||
        !Derive(password, salt, sizeof salt, iterations, hash))
        return std::string();
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + ToHex(salt, sizeof salt) + "$" +
           ToHex(hash, sizeof hash);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    // scheme$iterations$salt$hash
    std::string_view parts[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The last part takes all the remaining text, so a further "$" lands in the hash part and
        // fails there as a hex digit.
        size_t end = i < 3 ? stored.find('$', start) : stored.size();
        if (end == std::string_view::npos) return false;
        parts[i] = stored.substr(start, end - start);
        start = end + 1;
    }
    if (parts[0] != kScheme) return false;
    std::string count(parts[1]);
    char* end = nullptr;
    long iterations = std::strtol(count.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "1000x" leaves *end at 'x' and is
    // refused. The upper limit bounds the work of one check and keeps the later cast to int exact.
    if (count.empty() || *end != '\0' || iterations < 1 || iterations > 10000000) return false;
    std::vector<unsigned char> salt, expected;
    // The salt may have any length but zero; the hash must be exactly kHashBytes long, because the
    // comparison below reads that many bytes.
    if (!FromHex(parts[2], &salt) || salt.empty() || !FromHex(parts[3], &expected) ||
        expected.size() != kHashBytes)
        return false;
    unsigned char actual[kHashBytes];
    if (!Derive(password, salt.data(), salt.size(), static_cast<int>(iterations), actual)) return false;
    return CRYPTO_memcmp(actual, expected.data(), kHashBytes) == 0;
}
