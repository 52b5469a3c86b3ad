#pragma once
// Reader of the client's AVI recordings (H.264 "x264" video, G.726 or G.711 audio): the format from the
// writer's fixed header places, a key-frame table from idx1 or, for an unfinished recording, from a walk of
// its chunks (in memory only: the file is never written), then the chunks in file order with timestamps,
// stepping over damage inside the file, and seeking by time to a key frame. The header and chunk helpers at
// the end serve readers that keep their own frame table.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/avi_format.h"

struct AVI_INFO {
    int hours, minutes, seconds;  // duration
    int16_t videoCodec;           // always 0
    int16_t fps;
    int width, height;
    int16_t audioCodec;  // 1 G.726, 0 G.711
    int16_t channels;
    int sampleRate, byteRate;
    int16_t blockAlign, bitsPerSample;
};

struct AVI_FRAME {
    int64_t timestamp;  // 100-ns units
    int64_t reserved;
    const uint8_t* data;  // the reader's frame buffer, valid until the next read or the close
    int length;
    int type;     // 1 video, 2 audio
    int keyFlag;  // 1 when the fifth data byte is 0x67
};

struct KEYFRAME_ENTRY {
    int64_t offset;  // file offset of the chunk's header
    int64_t timeMs;
};

inline constexpr uint32_t kAviFrameBufferBytes = 1843200;
// SeekTime's answer when there is no usable key-frame table or no key frame at or after the time.
inline constexpr uint32_t kAviSeekNoKeyFrame = 0xFFFFFFFF;

// Where idx1 of a finished file lies: the end of the movi list (idx1's tag) and its entries.
struct AVI_INDEX_PLACE {
    int64_t moviEnd = 0;
    int64_t entriesAt = 0;
    uint32_t entries = 0;
};

struct AVI_READER {
    int fd = -1;
    int64_t msPerFrame = 0;
    int64_t durationMs = 0;  // time of the last video chunk
    int64_t videoClock = 0, audioClock = 0;
    std::vector<uint8_t> frame;
    bool indexValid = false;
    std::mutex lock;
    AVI_INFO info{};
    std::vector<KEYFRAME_ENTRY> keyFrames;
    int64_t fileSize = 0;
    int64_t position = 0;     // file offset of the next chunk header
    AVI_INDEX_PLACE index{};  // idx1 of a finished file; no entries otherwise
    bool damaged = false;     // a walk or a read stepped over bytes that hold no whole chunk
    // The last look past damage that found no chunk: from where, and the file's size then. Asked again
    // at the same place of a file that did not grow, the answer stands without a second scan.
    int64_t noChunkFrom = -1, noChunkSize = -1;
};

// The writer's fixed header places as read from a file.
struct AVI_HEADER {
    AVI_INFO info;  // everything but the duration
    uint32_t usPerFrame;
    uint32_t moviSize;  // 0 while a recording is unfinished
    uint32_t videoStrhSize, audioStrhSize;
    bool riffTags;  // "RIFF", "AVI " and "movi" where the writer puts them
};

// One chunk of the movi list.
struct AVI_CHUNK {
    int type;         // 1 video ("00dc"), 2 audio ("01wb")
    int64_t offset;   // file offset of the chunk's header
    uint32_t size;    // data bytes
    uint8_t lead[5];  // the first data bytes, zeros past the size
    int64_t next;     // offset of the following chunk (data padded to an even size)
};

// Reads the header places up to the first chunk. 0; kAviErrBadHeader when the file is shorter;
// kAviErrArgument when the video handler is not "x264" or the audio handler neither "g726" nor "g711".
uint32_t AviReader_ReadHeader(int fd, AVI_HEADER* header);
// Whether the reader opens a file with this header (read by AviReader_ReadHeader): both stream headers
// of 56 bytes and a frame time.
bool AviReader_IsOpenableHeader(const AVI_HEADER& header);
// Reads the chunk at pos. False at the end of the chunks: a short read, a code other than "00dc" and
// "01wb", or data that would reach past `end`.
bool AviReader_ChunkAt(int fd, int64_t pos, int64_t end, AVI_CHUNK* chunk);
// A video chunk that starts a key frame: its data begins with the H.264 sequence parameter set.
bool AviReader_IsKeyFrameChunk(const AVI_CHUNK& chunk);
// Whether "idx1" is at pos: the end of the movi list, not damage.
bool AviReader_IsIndexTagAt(int fd, int64_t pos, int64_t end);
// Where the first whole chunk at or after `from` begins, or `end` when there is none: what follows a run
// of damage (a bad sector, a torn write). A place counts when it holds "00dc" or "01wb" with a
// size whose data ends before `end`, and what follows the chunk is `end`, "idx1" or another chunk code, so
// that a code that random bytes happen to hold is not taken. The bytes are read in large blocks and each
// is looked at once: a scan over gigabytes of zeros stays linear.
int64_t AviReader_FindNextChunk(int fd, int64_t from, int64_t end);
// Walks the chunks from pos on, calling visit(chunk) for each until the chunks end (idx1, the end, or a
// chunk cut short with nothing whole after it) or a visit returns false. Damage between chunks is stepped
// over (*steppedOver set, when given). Returns the offset of the chunk at which the walk stopped: the end
// of the last chunk walked when the chunks ended, the stopping chunk's own offset when a visit stopped it.
template <typename Visit>
int64_t AviReader_WalkChunks(int fd, int64_t pos, int64_t end, Visit&& visit, bool* steppedOver = nullptr) {
    AVI_CHUNK c;
    for (;;) {
        for (; AviReader_ChunkAt(fd, pos, end, &c); pos = c.next)
            if (!visit(c)) return pos;
        if (AviReader_IsIndexTagAt(fd, pos, end)) return pos;
        const int64_t next = AviReader_FindNextChunk(fd, pos + 1, end);
        if (next >= end) return pos;
        if (steppedOver) *steppedOver = true;
        pos = next;
    }
}

// Finds idx1 where the movi size puts it, whole inside the file of `fileSize` bytes. False when there is
// none (an unfinished file, a movi size of 0, or damage there).
bool AviReader_FindIndex(int fd, int64_t fileSize, uint32_t moviSize, AVI_INDEX_PLACE* place);
// Reads `count` entries of idx1 from entry `first` on; false on a short read.
bool AviReader_ReadIndexEntries(int fd, const AVI_INDEX_PLACE& place, uint32_t first, uint32_t count,
                                AVI_INDEX_ENTRY* out);
// The chunk an idx1 entry names, when it lies whole at its offset before the movi end with the entry's
// code and size; false for an entry on damage.
bool AviReader_IndexedChunk(int fd, const AVI_INDEX_PLACE& place, const AVI_INDEX_ENTRY& entry,
                            AVI_CHUNK* chunk);
// Visits the idx1 entries in order: visit(entry, number of video entries before it) returns false to
// stop. False when the entries cannot be read.
template <typename Visit>
bool AviReader_WalkIndex(int fd, const AVI_INDEX_PLACE& place, Visit&& visit) {
    constexpr uint32_t kBlock = 4096;
    std::vector<AVI_INDEX_ENTRY> block(kBlock);
    uint32_t videoBefore = 0;
    for (uint32_t first = 0; first < place.entries; first += kBlock) {
        const uint32_t count = place.entries - first < kBlock ? place.entries - first : kBlock;
        if (!AviReader_ReadIndexEntries(fd, place, first, count, block.data())) return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!visit(block[i], videoBefore)) return true;
            if (std::memcmp(block[i].chunkId, kAviVideoChunkId, 4) == 0) ++videoBefore;
        }
    }
    return true;
}

// Opens the file read-only (links are not followed).
uint32_t AviReader_Open(AVI_READER** reader, const char* path);
// The same over a descriptor opened by the caller; the reader owns it from then on (also on failure).
uint32_t AviReader_OpenFd(AVI_READER** reader, int fd);
// The next chunk in file order. Damage is stepped over (reader->damaged set): by idx1 where the file has
// one, so that the frames after it keep their times, else by a scan for the next whole chunk.
uint32_t AviReader_ReadFrame(AVI_READER* reader, AVI_FRAME* frame);
// 0; kAviSeekNoKeyFrame; kAviErrSeek; kAviErrContext.
uint32_t AviReader_SeekTime(AVI_READER* reader, int ms);
uint32_t AviReader_GetInfo(AVI_READER* reader, AVI_INFO* info);
// The read position and the current length of the file.
uint32_t AviReader_GetPosition(AVI_READER* reader, int64_t* offset, int64_t* size);
uint32_t AviReader_Close(AVI_READER* reader);
// Walks the chunks from firstChunk into the key-frame table and the duration; 0, or -1 when the table
// cannot be allocated.
int AviReader_RebuildIndex(AVI_READER* reader, int64_t firstChunk);
