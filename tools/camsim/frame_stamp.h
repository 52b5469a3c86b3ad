#pragma once
// camsim's stamp in every H.264 picture it sends, as cameras embed their own data in SEI: one
// user-data-unregistered SEI message under camsim's UUID holding the stream's id, the picture's sequence
// number in that stream and its capture time. Decoders skip SEI they do not know, and a recorder stores
// the pictures as sent, so a reader of the files can count the pictures the camera sent against those
// the files hold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct FrameStamp {
    uint32_t stream = 0;     // drawn when the camera's stream starts: a restarted stream has a new one
    uint64_t sequence = 0;   // pictures the stream sent before this one
    uint64_t captureUs = 0;  // when the picture was taken, on the device clock in microseconds
    bool operator==(const FrameStamp&) const = default;
};

// Puts the stamp into an Annex B picture just before its first slice: parameter sets stay in front, so
// a key frame still begins with its sequence parameter set.
void InsertFrameStamp(std::vector<uint8_t>* picture, const FrameStamp& stamp);

// camsim's stamp in an Annex B picture; none when the picture holds no well-formed one.
std::optional<FrameStamp> ReadFrameStamp(const uint8_t* picture, size_t length);
