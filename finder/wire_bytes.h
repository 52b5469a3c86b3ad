#pragma once
// Fixed-width integers at byte offsets of a datagram held in a std::string. Readers expect the
// caller to have checked the length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline uint16_t GetLE16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}
inline uint16_t GetBE16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) << 8 | static_cast<uint8_t>(d[at + 1]));
}
inline uint32_t GetLE32(std::string_view d, size_t at) {
    return GetLE16(d, at) | static_cast<uint32_t>(GetLE16(d, at + 2)) << 16;
}
inline void PutLE16(std::string* d, size_t at, uint16_t v) {
    (*d)[at] = static_cast<char>(v & 0xFF);
    (*d)[at + 1] = static_cast<char>(v >> 8);
}
inline void PutBE16(std::string* d, size_t at, uint16_t v) {
    (*d)[at] = static_cast<char>(v >> 8);
    (*d)[at + 1] = static_cast<char>(v & 0xFF);
}
inline void PutLE32(std::string* d, size_t at, uint32_t v) {
    PutLE16(d, at, static_cast<uint16_t>(v & 0xFFFF));
    PutLE16(d, at + 2, static_cast<uint16_t>(v >> 16));
}
