#pragma once
// Salted password hashes for USERINFO.PASSWORD: PBKDF2-HMAC-SHA256 with a random 16-byte salt, stored as
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". The client's user store and the recording server
// host both check logins with VerifyPassword.
#include <string>
#include <string_view>

inline constexpr int kPasswordHashIterations = 100000;

// A new hash of `password` with a fresh salt; "" only when the system cannot supply random bytes.
std::string HashPassword(std::string_view password, int iterations = kPasswordHashIterations);

// True when `stored` is a hash made by HashPassword from exactly `password` (compared in constant time).
// A text that is not such a hash never matches.
bool VerifyPassword(std::string_view password, std::string_view stored);
