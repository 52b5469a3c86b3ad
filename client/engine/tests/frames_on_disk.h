/*
 * Loads a recording into memory and counts its whole video frames, through the stream container's
 * walker or by stepping over the AVI chunks itself.
 */
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "media/avi_format.h"
#include "media/media_format.h"
#include "media/recording_layout.h"
#include "media/stream_file_walk.h"
#include "test_support.h"

// The video frames a file holds from its start, whole, whatever its end (an index, a cut frame, nothing).
inline int VideoFramesOnDisk(const std::string& local, int format) {
    const std::vector<uint8_t> b = Slurp(local);
    int frames = 0;
    if (format == kRecordFormatStream) {
        auto readAt = [&b](uint64_t at, void* data, size_t n) {
            // A read past the end fails and copies nothing, so a cut frame cannot be read from
            // beyond the buffer.
            if (at + n > b.size()) return false;
            std::memcpy(data, b.data() + at, n);
            return true;
        };
        WalkStreamFileFrames(readAt, b.size(), UINT32_MAX, [&](uint64_t, const FRAME_HEADER&, bool video) {
            if (video) ++frames;
        });
        return frames;
    }
    for (size_t at = kAviFirstChunkOffset; at + 8 <= b.size();) {
        const uint32_t size = U32(b, at + 4);
        // A chunk is 8 bytes of header and its data: one at 100 with size 50 leads to 158. If its
        // data runs past the end, it is not counted.
        if (at + 8 + size > b.size()) break;
        if (std::memcmp(b.data() + at, kAviVideoChunkId, 4) == 0)
            ++frames;
        else if (std::memcmp(b.data() + at, "01wb", 4) != 0)
            break;
        at += 8 + size;
    }
    return frames;
}
