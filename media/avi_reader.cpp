#include "media/avi_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Places and texts the reader checks beyond those the writer patches.
constexpr uint32_t kVideoStrhSizeOffset = 104;
constexpr uint32_t kAudioStrhSizeOffset = 228;
constexpr uint32_t kStreamHeaderSize = 56;
constexpr char kIndexTag[4] = {'i', 'd', 'x', '1'};
constexpr char kVideoHandler[4] = {'x', '2', '6', '4'};
constexpr char kG726Handler[4] = {'g', '7', '2', '6'};
constexpr char kG711Handler[4] = {'g', '7', '1', '1'};

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool ReadAt(int fd, int64_t offset, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(fd, p + done, n - done, offset + static_cast<int64_t>(done));
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

int64_t FileSize(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void SplitDuration(AVI_INFO* info, int64_t durationMs) {
    int64_t s = durationMs / 1000;
    info->hours = static_cast<int>(s / 3600);
    info->minutes = static_cast<int>(s % 3600 / 60);
    info->seconds = static_cast<int>(s % 60);
}

// Reads the key-frame table and the duration from idx1. False when idx1 is not where the movi size
// says or reaches past the file, so that the caller walks the chunks instead.
bool LoadIndex(AVI_READER* r, uint32_t moviSize) {
    AVI_INDEX_PLACE place;
    if (!AviReader_FindIndex(r->fd, r->fileSize, moviSize, &place)) return false;
    std::vector<KEYFRAME_ENTRY> keys;
    int64_t lastVideoTime = 0;
    const bool read = AviReader_WalkIndex(r->fd, place, [&](const AVI_INDEX_ENTRY& e, uint32_t videoBefore) {
        if (std::memcmp(e.chunkId, kAviVideoChunkId, 4) != 0) return true;
        const int64_t time = int64_t{videoBefore} * r->msPerFrame;
        lastVideoTime = time;
        // Entries that point outside the chunk data are no place to seek to.
        const bool inside = e.offset >= kAviFirstChunkOffset && int64_t{e.offset} + 8 <= place.moviEnd;
        if ((e.flags & kAviKeyFrameFlag) && inside) keys.push_back({e.offset, time});
        return true;
    });
    if (!read) return false;
    r->keyFrames = std::move(keys);
    r->durationMs = lastVideoTime;
    r->index = place;
    return true;
}

// Where the chunks of the open file end: at idx1 of a finished file, else at the file's end.
int64_t ChunksEnd(const AVI_READER* r) {
    return r->index.moviEnd != 0 ? r->index.moviEnd : r->fileSize;
}

// The first whole chunk after damage at pos, by idx1: its offset, and the number of video chunks before
// it, which times it. -1 when idx1 names none.
int64_t IndexedChunkAfter(const AVI_READER* r, int64_t pos, uint32_t* videoBefore) {
    int64_t found = -1;
    AviReader_WalkIndex(r->fd, r->index, [&](const AVI_INDEX_ENTRY& e, uint32_t before) {
        AVI_CHUNK c;
        if (int64_t{e.offset} <= pos || !AviReader_IndexedChunk(r->fd, r->index, e, &c)) return true;
        found = e.offset;
        *videoBefore = before;
        return false;
    });
    return found;
}

// Steps the read position over damage to the next whole chunk: by idx1 where the file has one, so that
// the frames after it keep their times, else by a scan. False when no whole chunk follows.
bool StepOverDamage(AVI_READER* r) {
    const int64_t pos = r->position;
    const int64_t end = ChunksEnd(r);
    if (pos + 8 > end || AviReader_IsIndexTagAt(r->fd, pos, end)) return false;
    if (pos == r->noChunkFrom && r->fileSize == r->noChunkSize) return false;
    uint32_t videoBefore = 0;
    int64_t next = r->index.entries != 0 ? IndexedChunkAfter(r, pos, &videoBefore) : -1;
    if (next >= 0)
        r->videoClock = r->audioClock = int64_t{videoBefore} * r->msPerFrame;
    else  // no idx1, or chunks past its last entry (more than it holds)
        next = AviReader_FindNextChunk(r->fd, pos + 1, end);
    if (next >= end) {
        r->noChunkFrom = pos;
        r->noChunkSize = r->fileSize;
        return false;
    }
    r->position = next;
    r->damaged = true;
    return true;
}

uint32_t Fail(AVI_READER* r, uint32_t code) {
    AviReader_Close(r);
    return code;
}

}  // namespace

int AviReader_RebuildIndex(AVI_READER* r, int64_t firstChunk) {
    try {
        std::vector<KEYFRAME_ENTRY> keys;
        int64_t videoChunks = 0, lastVideoTime = 0;
        // Every step moves at least 8 bytes and never past the end of the file, so the walk ends; a
        // truncated last chunk ends it too. Chunks lost to damage are not counted: without idx1 the
        // frames after it are timed as if it held none.
        AviReader_WalkChunks(
            r->fd, firstChunk, r->fileSize,
            [&](const AVI_CHUNK& c) {
                if (c.type != 1) return true;
                int64_t time = videoChunks++ * r->msPerFrame;
                lastVideoTime = time;
                if (AviReader_IsKeyFrameChunk(c)) keys.push_back({c.offset, time});
                return true;
            },
            &r->damaged);
        r->keyFrames = std::move(keys);
        r->durationMs = lastVideoTime;
        SplitDuration(&r->info, r->durationMs);
        return 0;
    } catch (const std::bad_alloc&) {
        r->keyFrames.clear();
        return -1;
    }
}

uint32_t AviReader_ReadHeader(int fd, AVI_HEADER* out) {
    uint8_t h[kAviFirstChunkOffset];
    if (!ReadAt(fd, 0, h, sizeof(h))) return kAviErrBadHeader;
    AVI_HEADER hd{};
    if (memcmp(h + kAviVideoHandlerOffset, kVideoHandler, 4) != 0) return kAviErrArgument;
    const uint8_t* audio = h + kAviAudioHandlerOffset;
    if (memcmp(audio, kG726Handler, 4) == 0)
        hd.info.audioCodec = 1;
    else if (memcmp(audio, kG711Handler, 4) == 0)
        hd.info.audioCodec = 0;
    else
        return kAviErrArgument;
    hd.usPerFrame = AviGetU32(h + kAviUsecPerFrameOffset);
    hd.moviSize = AviGetU32(h + kAviMoviSizeOffset);
    hd.videoStrhSize = AviGetU32(h + kVideoStrhSizeOffset);
    hd.audioStrhSize = AviGetU32(h + kAudioStrhSizeOffset);
    hd.riffTags = memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "AVI ", 4) == 0 &&
                  memcmp(h + kAviMoviSizeOffset + 4, "movi", 4) == 0;
    hd.info.fps = static_cast<int16_t>(hd.usPerFrame ? 1000000 / hd.usPerFrame : 0);
    hd.info.width = static_cast<int>(AviGetU32(h + kAviWidthOffset));
    hd.info.height = static_cast<int>(AviGetU32(h + kAviHeightOffset));
    const uint8_t* wf = h + kAviAudioFormatOffset;
    hd.info.channels = static_cast<int16_t>(U16(wf + 2));
    hd.info.sampleRate = static_cast<int>(AviGetU32(wf + 4));
    hd.info.byteRate = static_cast<int>(AviGetU32(wf + 8));
    hd.info.blockAlign = static_cast<int16_t>(U16(wf + 12));
    hd.info.bitsPerSample = static_cast<int16_t>(U16(wf + 14));
    *out = hd;
    return 0;
}

bool AviReader_IsOpenableHeader(const AVI_HEADER& h) {
    return h.videoStrhSize == kStreamHeaderSize && h.audioStrhSize == kStreamHeaderSize && h.usPerFrame != 0;
}

bool AviReader_IsKeyFrameChunk(const AVI_CHUNK& c) {
    static const uint8_t kSps[5] = {0, 0, 0, 1, 0x67};
    return c.type == 1 && c.size >= 5 && memcmp(c.lead, kSps, 5) == 0;
}

bool AviReader_IsIndexTagAt(int fd, int64_t pos, int64_t end) {
    uint8_t tag[4];
    return pos >= 0 && pos + 4 <= end && ReadAt(fd, pos, tag, 4) && memcmp(tag, kIndexTag, 4) == 0;
}

int64_t AviReader_FindNextChunk(int fd, int64_t from, int64_t end) {
    constexpr size_t kBlock = 1u << 20;
    if (from < kAviFirstChunkOffset) from = kAviFirstChunkOffset;
    if (end - from < 8) return end;
    std::vector<uint8_t> block;
    try {
        block.resize(kBlock);
    } catch (const std::bad_alloc&) {
        return end;
    }
    // Candidates start at most where a header still fits; a block's last three places are looked at
    // again as the next block's first, so a code across the border is seen.
    const int64_t lastStart = end - 8;
    for (int64_t at = from; at <= lastStart;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(kBlock, end - at));
        if (!ReadAt(fd, at, block.data(), n)) return end;
        const size_t starts = static_cast<size_t>(std::min<int64_t>(lastStart - at + 1, int64_t(n) - 3));
        for (size_t i = 0; i < starts; ++i) {
            if (block[i] != '0') continue;
            const uint8_t* p = block.data() + i;
            if (memcmp(p, kAviVideoChunkId, 4) != 0 && memcmp(p, kAviAudioChunkId, 4) != 0) continue;
            AVI_CHUNK c;
            const int64_t pos = at + static_cast<int64_t>(i);
            if (!AviReader_ChunkAt(fd, pos, end, &c)) continue;
            uint8_t follow[4];
            if (c.next == end || end - c.next < 4) return pos;
            if (c.next < end && ReadAt(fd, c.next, follow, 4) &&
                (memcmp(follow, kAviVideoChunkId, 4) == 0 || memcmp(follow, kAviAudioChunkId, 4) == 0 ||
                 memcmp(follow, kIndexTag, 4) == 0))
                return pos;
        }
        at += static_cast<int64_t>(starts);
    }
    return end;
}

bool AviReader_FindIndex(int fd, int64_t fileSize, uint32_t moviSize, AVI_INDEX_PLACE* place) {
    if (moviSize == 0) return false;
    const int64_t at = int64_t{kAviFirstChunkOffset} + moviSize - 4;
    uint8_t head[8];
    if (at < kAviFirstChunkOffset || at + 8 > fileSize || !ReadAt(fd, at, head, 8)) return false;
    if (memcmp(head, kIndexTag, 4) != 0) return false;
    const uint32_t bytes = AviGetU32(head + 4);
    if (bytes > fileSize - at - 8) return false;
    place->moviEnd = at;
    place->entriesAt = at + 8;
    place->entries = bytes / sizeof(AVI_INDEX_ENTRY);
    return true;
}

bool AviReader_ReadIndexEntries(int fd, const AVI_INDEX_PLACE& place, uint32_t first, uint32_t count,
                                AVI_INDEX_ENTRY* out) {
    if (first > place.entries || count > place.entries - first) return false;
    return ReadAt(fd, place.entriesAt + int64_t{first} * int64_t{sizeof(AVI_INDEX_ENTRY)}, out,
                  size_t{count} * sizeof(AVI_INDEX_ENTRY));
}

bool AviReader_IndexedChunk(int fd, const AVI_INDEX_PLACE& place, const AVI_INDEX_ENTRY& e, AVI_CHUNK* c) {
    const int type = memcmp(e.chunkId, kAviVideoChunkId, 4) == 0   ? 1
                     : memcmp(e.chunkId, kAviAudioChunkId, 4) == 0 ? 2
                                                                   : 0;
    return type != 0 && e.offset >= kAviFirstChunkOffset &&
           AviReader_ChunkAt(fd, e.offset, place.moviEnd, c) && c->type == type && c->size == e.size;
}

bool AviReader_ChunkAt(int fd, int64_t pos, int64_t end, AVI_CHUNK* c) {
    uint8_t head[8];
    if (pos < 0 || pos + 8 > end || !ReadAt(fd, pos, head, 8)) return false;
    if (memcmp(head, kAviVideoChunkId, 4) == 0)
        c->type = 1;
    else if (memcmp(head, kAviAudioChunkId, 4) == 0)
        c->type = 2;
    else
        return false;
    c->size = AviGetU32(head + 4);
    if (int64_t{c->size} > end - pos - 8) return false;
    memset(c->lead, 0, sizeof(c->lead));
    if (!ReadAt(fd, pos + 8, c->lead, std::min<size_t>(c->size, sizeof(c->lead)))) return false;
    c->offset = pos;
    c->next = pos + 8 + c->size + (c->size & 1);
    return true;
}

uint32_t AviReader_Open(AVI_READER** reader, const char* path) {
    if (!reader || !path) return kAviErrArgument;
    *reader = nullptr;
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return kAviErrOpen;
    return AviReader_OpenFd(reader, fd);
}

uint32_t AviReader_OpenFd(AVI_READER** reader, int fd) {
    if (!reader) {
        if (fd >= 0) close(fd);
        return kAviErrArgument;
    }
    *reader = nullptr;
    if (fd < 0) return kAviErrOpen;
    AVI_READER* r = new (std::nothrow) AVI_READER;
    if (!r) {
        close(fd);
        return kAviErrNoMemory;
    }
    r->fd = fd;
    try {
        r->frame.resize(kAviFrameBufferBytes);
    } catch (const std::bad_alloc&) {
        return Fail(r, kAviErrNoMemory);
    }
    // Not shared with any thread until it is handed out: no lock needed here.
    r->fileSize = FileSize(fd);
    AVI_HEADER h;
    if (uint32_t e = AviReader_ReadHeader(fd, &h); e != 0) return Fail(r, e);
    if (!AviReader_IsOpenableHeader(h)) return Fail(r, kAviErrBadHeader);
    r->info = h.info;
    r->msPerFrame = h.usPerFrame / 1000;
    uint32_t moviSize = h.moviSize;
    bool indexed = false;
    try {
        indexed = moviSize != 0 && LoadIndex(r, moviSize);
    } catch (const std::bad_alloc&) {
        r->keyFrames.clear();
    }
    if (indexed) {
        SplitDuration(&r->info, r->durationMs);
        r->indexValid = true;
    } else {
        // Unfinished (or with a damaged idx1): the table is rebuilt in memory, the file stays as it is.
        r->indexValid = AviReader_RebuildIndex(r, kAviFirstChunkOffset) == 0;
    }
    r->position = kAviFirstChunkOffset;
    *reader = r;
    return 0;
}

uint32_t AviReader_ReadFrame(AVI_READER* r, AVI_FRAME* frame) {
    if (!r) return kAviErrContext;
    if (!frame) return kAviErrArgument;
    std::lock_guard<std::mutex> g(r->lock);
    // A recording still being written grows; look again before calling it the end, then past damage.
    AVI_CHUNK c;
    if (!AviReader_ChunkAt(r->fd, r->position, ChunksEnd(r), &c)) {
        r->fileSize = FileSize(r->fd);
        if (!AviReader_ChunkAt(r->fd, r->position, ChunksEnd(r), &c) &&
            (!StepOverDamage(r) || !AviReader_ChunkAt(r->fd, r->position, ChunksEnd(r), &c)))
            return kAviErrEndOfData;
    }
    if (c.size > kAviFrameBufferBytes || !ReadAt(r->fd, c.offset + 8, r->frame.data(), c.size))
        return kAviErrEndOfData;
    uint32_t size = c.size;
    int type = c.type;
    int64_t clock;
    if (type == 1)
        clock = r->videoClock += r->msPerFrame;
    else
        clock = r->audioClock += 20;
    r->position = c.next;
    frame->timestamp = clock * 10000;
    frame->reserved = 0;
    frame->data = r->frame.data();
    frame->length = static_cast<int>(size);
    frame->type = type;
    frame->keyFlag = size >= 5 && r->frame[4] == 0x67 ? 1 : 0;
    return 0;
}

uint32_t AviReader_SeekTime(AVI_READER* r, int ms) {
    if (!r) return kAviErrContext;
    std::lock_guard<std::mutex> g(r->lock);
    int64_t target = ms < 0 ? 0 : ms;
    if (!r->indexValid) return kAviSeekNoKeyFrame;
    if (target > r->durationMs) return kAviErrSeek;
    for (const KEYFRAME_ENTRY& k : r->keyFrames) {
        if (k.timeMs < target) continue;
        r->position = k.offset;
        r->videoClock = r->audioClock = k.timeMs;
        return 0;
    }
    return kAviSeekNoKeyFrame;
}

uint32_t AviReader_GetInfo(AVI_READER* r, AVI_INFO* info) {
    if (!r) return kAviErrContext;
    if (!info) return kAviErrArgument;
    std::lock_guard<std::mutex> g(r->lock);
    *info = r->info;
    return 0;
}

uint32_t AviReader_GetPosition(AVI_READER* r, int64_t* offset, int64_t* size) {
    if (!r) return kAviErrContext;
    std::lock_guard<std::mutex> g(r->lock);
    *offset = r->position;
    *size = FileSize(r->fd);
    return 0;
}

uint32_t AviReader_Close(AVI_READER* r) {
    if (!r) return kAviErrContext;
    if (r->fd >= 0) close(r->fd);
    delete r;
    return 0;
}
