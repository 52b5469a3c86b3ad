#pragma once
// The frame walk of a stream container (".264") file, shared by whoever reads one: the player, the
// start-up recovery of recordings cut by a crash, and the writer cutting a failed write back to its
// last whole frame.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "media/media_format.h"

namespace stream_walk_detail {

inline bool IsFrameMagic(const uint8_t* magic) {
    return HasMagic(magic, kVideoFrameMagic) || HasMagic(magic, kAudioFrameMagic);
}

// Whether the frame header read at pos starts a frame that lies whole before `end`.
inline bool FitsWhole(const FRAME_HEADER& h, uint64_t pos, uint64_t end, uint32_t maxFrameBytes) {
    return IsFrameMagic(h.magic) && h.length <= maxFrameBytes && pos + sizeof h <= end &&
           h.length <= end - pos - sizeof h;
}

}  // namespace stream_walk_detail

// Where the first whole frame at or after `from` begins, or `end` when there is none: what follows a
// run of damage (a bad sector, a torn write). A place counts when its header has a frame magic and a
// length within maxFrameBytes and the file, and what follows the frame is `end`, the index trailer or
// another frame magic, so that a magic that random bytes happen to hold is not taken. The bytes are
// read in large blocks and each is looked at once: a scan over gigabytes of zeros stays linear.
template <typename ReadAt>
uint64_t FindNextStreamFrame(ReadAt&& readAt, uint64_t from, uint64_t end, uint32_t maxFrameBytes) {
    using namespace stream_walk_detail;
    constexpr size_t kBlock = 1u << 20;
    constexpr size_t kMagic = 4;
    if (from >= end || end - from < sizeof(FRAME_HEADER)) return end;
    std::vector<uint8_t> block;
    // Candidates start at most at the last place a header fits; each block overlaps the next by the
    // magic's length less one, so a magic across the border is seen.
    const uint64_t lastStart = end - sizeof(FRAME_HEADER);
    for (uint64_t at = from; at <= lastStart;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, end - at));
        block.resize(n);
        if (!readAt(at, block.data(), n)) return end;
        const size_t starts = static_cast<size_t>(std::min<uint64_t>(lastStart - at + 1, n - kMagic + 1));
        for (size_t i = 0; i < starts; ++i) {
            if (block[i] != 'Z' || !IsFrameMagic(block.data() + i)) continue;
            const uint64_t pos = at + i;
            FRAME_HEADER h;
            if (!readAt(pos, &h, sizeof h) || !FitsWhole(h, pos, end, maxFrameBytes)) continue;
            const uint64_t next = pos + sizeof h + h.length;
            uint8_t follow[kMagic];
            if (next == end || end - next < kMagic ||
                (readAt(next, follow, kMagic) && (IsFrameMagic(follow) || HasMagic(follow, kIndexMagic))))
                return pos;
        }
        at += starts;
    }
    return end;
}

// Visits the frames that lie whole between `from` (the header of a frame) and `end`, in file order, up
// to the first damaged or cut frame or one longer than maxFrameBytes. readAt(offset, buffer, bytes)
// reads exactly that many bytes or returns false; visit(offset of the frame's header, the header,
// whether it is video) is called for each frame. Returns where the last whole frame ends (`from` when
// there is none). The writer cuts a failed write back with it: nothing after damage counts there.
template <typename ReadAt, typename Visit>
uint64_t WalkStreamFrames(ReadAt&& readAt, uint64_t from, uint64_t end, uint32_t maxFrameBytes,
                          Visit&& visit) {
    uint64_t pos = from;
    while (pos + sizeof(FRAME_HEADER) <= end) {
        FRAME_HEADER h;
        if (!readAt(pos, &h, sizeof h) || !stream_walk_detail::FitsWhole(h, pos, end, maxFrameBytes))
            break;  // damage or a frame cut short: what came before it counts
        visit(pos, h, HasMagic(h.magic, kVideoFrameMagic));
        pos += sizeof h + h.length;
    }
    return pos;
}

struct StreamFileWalk {
    uint64_t end = 0;          // where the last whole frame ends (the file header's end when none)
    bool steppedOver = false;  // damage lay between whole frames
};

// The frames of a whole file: from the file header up to the index trailer of a closed file, or to the
// end of an unclosed one. Damage inside is stepped over: the walk goes on at the next whole frame. The
// caller checks the file header.
template <typename ReadAt, typename Visit>
StreamFileWalk WalkStreamFileFrames(ReadAt&& readAt, uint64_t size, uint32_t maxFrameBytes, Visit&& visit) {
    uint64_t end = size;
    INDEX_HEADER index;
    if (size >= sizeof(STREAM_FILE_HEADER) + kIndexTrailerBytes &&
        readAt(size - kIndexTrailerBytes, &index, sizeof index) && HasMagic(index.magic, kIndexMagic))
        end = size - kIndexTrailerBytes;
    StreamFileWalk w;
    w.end = sizeof(STREAM_FILE_HEADER);
    uint64_t pos = w.end;
    while (pos < end) {
        w.end = WalkStreamFrames(readAt, pos, end, maxFrameBytes, visit);
        pos = FindNextStreamFrame(readAt, w.end + 1, end, maxFrameBytes);
        if (pos >= end) break;
        w.steppedOver = true;
    }
    return w;
}
