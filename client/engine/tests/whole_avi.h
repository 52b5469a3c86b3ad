#pragma once
// Whether an AVI file is whole, as a close that succeeded leaves it: idx1 where the movi size puts it and
// ending the file, every entry on a chunk of its id and size before idx1, the RIFF size and the video
// count those of the file, and the AVI reader reading exactly the chunks idx1 lists.
#include <cstring>
#include <string>
#include <vector>

#include "media/avi_reader.h"
#include "test_support.h"

struct WholeAvi {
    std::string error;  // empty when whole
    uint32_t chunks = 0;
    std::vector<uint32_t> offsets;  // of the chunks, in idx1's order
};

inline WholeAvi NotWhole(const std::string& why) {
    WholeAvi w;
    w.error = why;
    return w;
}

inline WholeAvi CheckWholeAvi(const std::string& path) {
    WholeAvi w;
    const std::vector<uint8_t> b = Slurp(path);
    if (b.size() < kAviFirstChunkOffset + 8) return NotWhole("shorter than a header and idx1");
    const uint32_t movi = U32(b, kAviMoviSizeOffset);
    if (movi == 0) return NotWhole("unfinished: no movi size");
    const size_t idx1 = kAviMoviSizeOffset + 4 + size_t{movi};
    if (idx1 + 8 > b.size() || std::memcmp(b.data() + idx1, "idx1", 4) != 0)
        return NotWhole("no idx1 after movi");
    const uint32_t entries = U32(b, idx1 + 4) / 16;
    if (idx1 + 8 + size_t{entries} * 16 != b.size()) return NotWhole("idx1 does not end the file");
    if (U32(b, kAviRiffSizeOffset) != b.size() - 8) return NotWhole("RIFF size");
    uint32_t video = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = idx1 + 8 + size_t{i} * 16;
        const uint32_t offset = U32(b, e + 8), size = U32(b, e + 12);
        if (size_t{offset} + 8 + size > idx1 || std::memcmp(b.data() + offset, b.data() + e, 4) != 0 ||
            U32(b, offset + 4) != size)
            return NotWhole("entry " + std::to_string(i) + " is on no chunk of its id and size");
        if (std::memcmp(b.data() + e, kAviVideoChunkId, 4) == 0) ++video;
        w.offsets.push_back(offset);
    }
    if (U32(b, kAviTotalFramesOffset) != video) return NotWhole("video count of the main header");
    AVI_READER* reader = nullptr;
    if (AviReader_Open(&reader, path.c_str()) != 0) return NotWhole("the reader does not open it");
    const bool indexed = reader->indexValid;
    AVI_FRAME frame{};
    uint32_t read = 0;
    while (AviReader_ReadFrame(reader, &frame) == 0) ++read;
    AviReader_Close(reader);
    if (!indexed) return NotWhole("the reader finds no index");
    if (read != entries)
        return NotWhole("the reader reads " + std::to_string(read) + " of " + std::to_string(entries));
    w.chunks = entries;
    return w;
}
