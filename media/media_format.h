#pragma once
// The byte layouts that cross deliverables: the stream description and frame header that the network
// library delivers, and the stream container (".264") that the record writer writes and the playback
// page and recording server read. All integers are 32-bit little-endian; magics are written as bytes
// in file order.
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)

// Stream description {tag, width, height, audio codec 0 G.711 / 1 G.726}.
struct STREAM_INFO {
    int32_t tag;
    int32_t width;
    int32_t height;
    int32_t audioCodec;
};

// Header of one frame as the network library delivers it; the payload follows.
struct FRAME_HEADER {
    uint8_t magic[4];    // "ZBVF" video, "ZBAF" audio
    uint32_t length;     // payload bytes, header excluded
    uint32_t timestamp;  // ms, the device's clock
    uint32_t keyFlag;    // 1 for a video key frame
};

struct STREAM_FILE_HEADER {
    uint8_t magic[4];  // "ZBVS"
    uint32_t width;
    uint32_t height;
    uint32_t audioCodec;
};

struct INDEX_HEADER {
    uint8_t magic[4];    // "ZBFI"
    uint32_t indexSize;  // kIndexBytes
    uint32_t duration;   // ms from the file's first frame to its last video frame
    uint32_t reserved;
};

struct KEYFRAME_INDEX_ENTRY {
    uint32_t offset;     // file offset of the key frame's FRAME_HEADER
    uint32_t timestamp;  // ms since the file's first frame
};

#pragma pack(pop)

static_assert(sizeof(STREAM_INFO) == 16);
static_assert(sizeof(FRAME_HEADER) == 16);
static_assert(sizeof(STREAM_FILE_HEADER) == 16);
static_assert(sizeof(INDEX_HEADER) == 16);
static_assert(sizeof(KEYFRAME_INDEX_ENTRY) == 8);

inline constexpr char kVideoFrameMagic[4] = {'Z', 'B', 'V', 'F'};
inline constexpr char kAudioFrameMagic[4] = {'Z', 'B', 'A', 'F'};
inline constexpr char kStreamFileMagic[4] = {'Z', 'B', 'V', 'S'};
inline constexpr char kIndexMagic[4] = {'Z', 'B', 'F', 'I'};

inline constexpr uint32_t kMaxKeyFrames = 25000;
inline constexpr uint32_t kIndexBytes = kMaxKeyFrames * sizeof(KEYFRAME_INDEX_ENTRY);  // 200000
// A reader finds the INDEX_HEADER this many bytes before the end of a closed file.
inline constexpr uint32_t kIndexTrailerBytes = kIndexBytes + sizeof(INDEX_HEADER);  // 200016
// The device audio header in front of every audio payload.
inline constexpr uint32_t kAudioHeaderBytes = 4;

inline bool HasMagic(const uint8_t* magic, const char (&expected)[4]) {
    return std::memcmp(magic, expected, 4) == 0;
}
inline void SetMagic(uint8_t* magic, const char (&value)[4]) {
    std::memcpy(magic, value, 4);
}

// Video and audio codecs named in STREAM_INFO::audioCodec and the file header.
enum : int32_t { kAudioG711 = 0, kAudioG726 = 1 };
