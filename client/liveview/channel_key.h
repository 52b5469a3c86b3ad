// Channel keys (device slot * 128 + channel) arrive in messages from other threads; decode them only
// after checking the range, so -1 ("none") never turns into channel 127 of some device.
#pragma once

#include <cstdint>
#include <optional>

namespace liveview {

struct ChannelRef {
    int device = -1;
    int channel = -1;
    bool operator==(const ChannelRef&) const = default;
};

inline constexpr int kMaxKey = 128 * 128 - 1;

inline std::optional<ChannelRef> DecodeChannelKey(std::intptr_t key) {
    if (key < 0 || key > kMaxKey) return std::nullopt;
    return ChannelRef{static_cast<int>(key / 128), static_cast<int>(key % 128)};
}

inline bool ValidRef(int device, int channel) {
    return device >= 0 && device < 128 && channel >= 0 && channel < 128;
}

inline int EncodeChannelKey(int device, int channel) { return device * 128 + channel; }

}  // namespace liveview
