#pragma once
// The frame walk of a stream container (".264") file, shared by whoever reads one: the player, the
// start-up recovery of recordings cut by a crash, and the writer cutting a failed write back to its
// last whole frame.
#include <cstdint>

#include "media/media_format.h"

// Visits the frames that lie whole between `from` (the header of a frame) and `end`, in file order, up
// to the first damaged or cut frame or one longer than maxFrameBytes. readAt(offset, buffer, bytes)
// reads exactly that many bytes or returns false; visit(offset of the frame's header, the header,
// whether it is video) is called for each frame. Returns where the last whole frame ends (`from` when
// there is none).
template <typename ReadAt, typename Visit>
uint64_t WalkStreamFrames(ReadAt&& readAt, uint64_t from, uint64_t end, uint32_t maxFrameBytes,
                          Visit&& visit) {
    uint64_t pos = from;
    while (pos + sizeof(FRAME_HEADER) <= end) {
        FRAME_HEADER h;
        if (!readAt(pos, &h, sizeof h)) break;
        const bool video = HasMagic(h.magic, kVideoFrameMagic);
        if ((!video && !HasMagic(h.magic, kAudioFrameMagic)) || h.length > maxFrameBytes ||
            h.length > end - pos - sizeof h)
            break;  // damage or a frame cut short: what came before it counts
        visit(pos, h, video);
        pos += sizeof h + h.length;
    }
    return pos;
}

// The frames of a whole file: from the file header up to the index trailer of a closed file, or up to
// the first damaged or cut frame of an unclosed one. The caller checks the file header.
template <typename ReadAt, typename Visit>
void WalkStreamFileFrames(ReadAt&& readAt, uint64_t size, uint32_t maxFrameBytes, Visit&& visit) {
    uint64_t end = size;
    INDEX_HEADER index;
    if (size >= sizeof(STREAM_FILE_HEADER) + kIndexTrailerBytes &&
        readAt(size - kIndexTrailerBytes, &index, sizeof index) && HasMagic(index.magic, kIndexMagic))
        end = size - kIndexTrailerBytes;
    WalkStreamFrames(readAt, sizeof(STREAM_FILE_HEADER), end, maxFrameBytes, visit);
}
