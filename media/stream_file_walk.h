#pragma once
// The frame walk of a stream container (".264") file, shared by whoever reads one: the player, and the
// start-up recovery of recordings cut by a crash.
#include <cstdint>

#include "media/media_format.h"

// Visits the frames in file order: from the file header up to the index trailer of a closed file, or up
// to the first damaged or cut frame of an unclosed one, or to a frame longer than maxFrameBytes.
// readAt(offset, buffer, bytes) reads exactly that many bytes or returns false; visit(offset of the
// frame's header, the header, whether it is video) is called for each frame. The caller checks the
// file header.
template <typename ReadAt, typename Visit>
void WalkStreamFileFrames(ReadAt&& readAt, uint64_t size, uint32_t maxFrameBytes, Visit&& visit) {
    uint64_t end = size;
    INDEX_HEADER index;
    if (size >= sizeof(STREAM_FILE_HEADER) + kIndexTrailerBytes &&
        readAt(size - kIndexTrailerBytes, &index, sizeof index) && HasMagic(index.magic, kIndexMagic))
        end = size - kIndexTrailerBytes;
    for (uint64_t pos = sizeof(STREAM_FILE_HEADER); pos + sizeof(FRAME_HEADER) <= end;) {
        FRAME_HEADER h;
        if (!readAt(pos, &h, sizeof h)) break;
        const bool video = HasMagic(h.magic, kVideoFrameMagic);
        if ((!video && !HasMagic(h.magic, kAudioFrameMagic)) || h.length > maxFrameBytes ||
            h.length > end - pos - sizeof h)
            break;  // damage or a frame cut short: what came before it counts
        visit(pos, h, video);
        pos += sizeof h + h.length;
    }
}
