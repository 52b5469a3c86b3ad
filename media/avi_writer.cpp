#include "media/avi_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Little-endian header bytes built in memory, then written in one piece.
class CBytes {
  public:
    // Byte by byte: a range insert from a string literal makes GCC 12 warn of an overflow it imagines.
    void Tag(const char (&fourcc)[5]) {
        for (int i = 0; i < 4; ++i) m_b.push_back(static_cast<uint8_t>(fourcc[i]));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v) {
        m_b.push_back(static_cast<uint8_t>(v));
        m_b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Zero(size_t n) { m_b.insert(m_b.end(), n, 0); }
    const std::vector<uint8_t>& Data() const { return m_b; }

  private:
    std::vector<uint8_t> m_b;
};

bool WriteAll(FILE* f, const void* data, size_t n) {
    return n == 0 || Os_FileWrite(data, 1, n, f) == n;
}


bool PatchU32(FILE* f, uint32_t offset, uint32_t value) {
    uint8_t b[4];
    AviPutU32(b, value);
    return Os_FileSeek(f, static_cast<long>(offset), SEEK_SET) == 0 && WriteAll(f, b, 4);
}

void CloseOnError(AVI_WRITER* ctx) {
    Os_FileClose(ctx->file);
    ctx->file = nullptr;
}

// The journal beside the file: its magic, no entry yet.
uint32_t StartJournal(AVI_WRITER* ctx) {
    const std::string path = AviJournalPath(ctx->path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return kAviErrOpen;
    if (pwrite(fd, kAviJournalMagic, sizeof kAviJournalMagic, 0) != sizeof kAviJournalMagic) {
        close(fd);
        unlink(path.c_str());
        return kAviErrShortWrite;
    }
    ctx->journal = fd;
    ctx->journalLength = sizeof kAviJournalMagic;
    return 0;
}

// Ends the journal; it is removed only when the file was finished.
void EndJournal(AVI_WRITER* ctx, bool finished) {
    if (ctx->journal < 0) return;
    close(ctx->journal);
    ctx->journal = -1;
    if (finished) unlink(AviJournalPath(ctx->path).c_str());
}

// Enters the chunk about to be appended into the journal. The entry is in the kernel before any byte of
// its chunk can be, whatever the stream buffers, so every chunk a crash leaves has its entry. An entry not
// written whole is overwritten by the next one.
bool JournalChunk(AVI_WRITER* ctx, const char* id, uint32_t flags, uint32_t length, uint32_t timestamp) {
    if (ctx->journal < 0) return false;
    AVI_JOURNAL_ENTRY e;
    std::memcpy(e.chunkId, id, 4);
    e.flags = flags;
    e.offset = ctx->fileLength;
    e.length = length;
    e.timestamp = timestamp;
    if (pwrite(ctx->journal, &e, sizeof e, static_cast<off_t>(ctx->journalLength)) != sizeof e) return false;
    ctx->journalLength += sizeof e;
    return true;
}

// Everything from "RIFF" to the end of the audio format (314 bytes).
std::vector<uint8_t> BuildHeader(const AVI_WRITER* ctx) {
    const AVI_VIDEO_PARAMS& v = ctx->video;
    const AVI_AUDIO_PARAMS& a = ctx->audio;
    const uint32_t rate = v.frameRate > 0 ? static_cast<uint32_t>(v.frameRate) : 25;
    const bool g726 = a.codecFlag == 1;
    CBytes h;
    h.Tag("RIFF");
    h.U32(0);
    h.Tag("AVI ");
    h.Tag("LIST");
    h.U32(0);  // patched to kAviHdrlSize once the header is complete
    h.Tag("hdrl");
    h.Tag("avih");
    h.U32(56);
    h.U32(1000000 / rate);
    h.U32(0x40000000);
    h.U32(0);
    h.U32(0x130);
    h.U32(0);  // total frames, at finish
    h.U32(0);
    h.U32(2);
    h.U32(0x40000000);
    h.U32(static_cast<uint32_t>(v.width));
    h.U32(static_cast<uint32_t>(v.height));
    h.Zero(16);
    // Video stream.
    h.Tag("LIST");
    h.U32(116);
    h.Tag("strl");
    h.Tag("strh");
    h.U32(56);
    h.Tag("vids");
    h.Tag("x264");
    h.U32(0);
    h.U16(0);
    h.U16(0);
    h.U32(0);
    h.U32(1);
    h.U32(rate);
    h.U32(0);
    h.U32(0);  // length in frames, at finish
    h.U32(0);
    h.U32(10000);
    h.U32(0);
    h.U16(0);
    h.U16(0);
    h.U16(static_cast<uint16_t>(v.width));
    h.U16(static_cast<uint16_t>(v.height));
    h.Tag("strf");
    h.U32(40);
    h.U32(40);
    h.U32(static_cast<uint32_t>(v.width));
    h.U32(static_cast<uint32_t>(v.height));
    h.U16(1);
    h.U16(24);
    h.Tag("H264");
    h.U32(static_cast<uint32_t>(v.width) * static_cast<uint32_t>(v.height) * 4);
    h.Zero(16);
    // Audio stream.
    h.Tag("LIST");
    h.U32(94);
    h.Tag("strl");
    h.Tag("strh");
    h.U32(56);
    h.Tag("auds");
    h.Tag(g726 ? "g726" : "g711");
    h.U32(0);
    h.U16(0);
    h.U16(0);
    h.U32(0);
    h.U32(g726 ? 4 : 1);
    h.U32(static_cast<uint32_t>(a.sampleRate));
    h.U32(0);
    h.U32(0);  // audio bytes, at finish
    h.U32(0);
    h.U32(10000);
    h.U32(1);
    h.Zero(8);
    h.Tag("strf");
    h.U32(18);
    h.U16(g726 ? 69 : 6);
    h.U16(static_cast<uint16_t>(a.channels));
    h.U32(static_cast<uint32_t>(a.sampleRate));
    h.U32(static_cast<uint32_t>(a.byteRate));
    h.U16(static_cast<uint16_t>(a.blockAlign));
    h.U16(static_cast<uint16_t>(a.bitsPerSample));
    h.U16(18);
    return h.Data();
}

// The context is mostly its index (350,000 entries, 5.6 MB), of which a file of a few minutes fills a few
// thousand. Fresh anonymous pages come zeroed and take memory only where written; from the heap, after
// the allocator has raised its mapping threshold past this size, every file would zero and keep all of it.
AVI_WRITER* NewZeroedContext() {
    void* p = mmap(nullptr, sizeof(AVI_WRITER), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<AVI_WRITER*>(p);
}

void FreeContext(AVI_WRITER* ctx) {
    munmap(ctx, sizeof(AVI_WRITER));
}

}  // namespace

uint32_t AviWriter_Create(AVI_WRITER** out, const char* path) {
    if (out == nullptr || path == nullptr) return kAviErrArgument;
    if (std::strlen(path) >= sizeof(AVI_WRITER::path)) return kAviErrOpen;
    AVI_WRITER* ctx = NewZeroedContext();
    if (ctx == nullptr) return kAviErrNoMemory;
    std::strncpy(ctx->path, path, sizeof ctx->path - 1);
    ctx->video = {0, 25, 704, 576};
    ctx->audio = {1, 1, 8000, 2000, 1, 2};
    ctx->journal = -1;
    Os_InitLock(&ctx->lock);
    if (ctx->lock == nullptr) {
        FreeContext(ctx);
        return kAviErrNoMemory;
    }
    *out = ctx;
    return 0;
}

uint32_t AviWriter_SetVideoParams(AVI_WRITER* ctx, const void* params) {
    if (ctx == nullptr || params == nullptr || ctx->file != nullptr) return kAviErrArgument;
    std::memcpy(&ctx->video, params, sizeof ctx->video);
    return 0;
}

uint32_t AviWriter_SetAudioParams(AVI_WRITER* ctx, const void* params) {
    if (ctx == nullptr || params == nullptr || ctx->file != nullptr) return kAviErrArgument;
    std::memcpy(&ctx->audio, params, sizeof ctx->audio);
    return 0;
}

uint32_t AviWriter_WriteHeader(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    if (ctx->path[0] == '\0') return kAviErrOpen;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file != nullptr) return kAviErrArgument;
    ctx->file = Os_FileOpen(ctx->path, "wb+");
    if (ctx->file == nullptr) return kAviErrOpen;
    if (ctx->video.frameRate == 0) ctx->video.frameRate = 25;
    const std::vector<uint8_t> header = BuildHeader(ctx);
    static const uint8_t kMovi[12] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'};
    if (!WriteAll(ctx->file, header.data(), header.size()) ||
        !PatchU32(ctx->file, kAviHdrlSizeOffset, kAviHdrlSize) || Os_FileSeek(ctx->file, 0, SEEK_END) != 0 ||
        !WriteAll(ctx->file, kMovi, sizeof kMovi)) {
        CloseOnError(ctx);
        return kAviErrShortWrite;
    }
    if (const uint32_t e = StartJournal(ctx); e != 0) {
        CloseOnError(ctx);
        return e;
    }
    ctx->fileLength = kAviFirstChunkOffset;
    ctx->moviBytes = 0;
    return 0;
}

uint32_t AviWriter_WriteChunk(AVI_WRITER* ctx, const void* data, uint32_t length, int type,
                              uint32_t timestamp) {
    if (ctx == nullptr || (data == nullptr && length != 0)) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    ++ctx->chunkCount;
    const uint32_t padded = length + (length & 1u);
    const char* id = kAviAudioChunkId;
    uint32_t flags = 0;
    const bool video = type == kAviChunkKeyFrame || type == kAviChunkVideo;
    if (video) {
        id = kAviVideoChunkId;
        flags = type == kAviChunkKeyFrame ? kAviKeyFrameFlag : 0;
        ++ctx->videoFrames;
        if (ctx->videoFrames == 1) ctx->firstVideoTime = timestamp;  // a stamp of 0 is a valid first time
        ctx->videoDuration = timestamp - ctx->firstVideoTime;
    } else {
        ctx->audioBytes += length;
    }
    const bool journaled = JournalChunk(ctx, id, flags, length, video ? timestamp : 0);
    const bool indexed = ctx->indexCount < kAviMaxIndexEntries;
    if (indexed) {
        AVI_INDEX_ENTRY& e = ctx->index[ctx->indexCount++];
        std::memcpy(e.chunkId, id, 4);
        e.flags = flags;
        e.offset = ctx->fileLength;
        e.size = padded;
    }
    uint8_t head[8];
    std::memcpy(head, id, 4);
    AviPutU32(head + 4, padded);
    static const uint8_t kPad = 0;
    const bool ok = WriteAll(ctx->file, head, 8) && WriteAll(ctx->file, data, length) &&
                    (padded == length || WriteAll(ctx->file, &kPad, 1));
    if (ok) {
        ctx->moviBytes += 8 + padded;
        ctx->fileLength += 8 + padded;
        return 0;
    }
    // The lengths follow the bytes that really reached the file, so the chunks after a short write are
    // indexed at their real offsets; the cut chunk itself gets no index entry.
    if (indexed) --ctx->indexCount;
    if (journaled) ctx->journalLength -= sizeof(AVI_JOURNAL_ENTRY);
    const long end = Os_FileResyncEnd(ctx->file);
    if (end >= static_cast<long>(ctx->fileLength) && end <= static_cast<long>(UINT32_MAX)) {
        ctx->moviBytes += static_cast<uint32_t>(end) - ctx->fileLength;
        ctx->fileLength = static_cast<uint32_t>(end);
    }
    return kAviErrShortWrite;
}

uint32_t AviWriter_Finish(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    FILE* f = ctx->file;
    // Readers take a file whose movi size is set as finished and read its idx1, so the movi size is
    // written last, once idx1 and the counts have reached the kernel: a close cut anywhere before it
    // (a kill, a full disk) leaves a file that still reads as unfinished and is repaired by a walk.
    bool ok = Os_FileSeek(f, 0, SEEK_END) == 0;
    uint8_t head[8] = {'i', 'd', 'x', '1'};
    AviPutU32(head + 4, 16 * ctx->indexCount);
    ok = ok && WriteAll(f, head, 8) && WriteAll(f, ctx->index, sizeof(AVI_INDEX_ENTRY) * ctx->indexCount);
    ok = ok && Os_FileFlush(f) == 0;
    ctx->fileLength += 8 + 16 * ctx->indexCount;
    // The measured frame rate replaces the configured one.
    const uint32_t rate = AviWriter_MeasuredRate(ctx->videoFrames, ctx->videoDuration);
    if (rate != 0 && static_cast<int>(rate) != ctx->video.frameRate) {
        ok = ok && PatchU32(f, kAviUsecPerFrameOffset, 1000000 / rate);
        ok = ok && PatchU32(f, kAviVideoRateOffset, rate);
    }
    ok = ok && PatchU32(f, kAviTotalFramesOffset, ctx->videoFrames);
    ok = ok && PatchU32(f, kAviVideoLengthOffset, ctx->videoFrames);
    ok = ok && PatchU32(f, kAviAudioLengthOffset, ctx->audioBytes);
    ok = ok && PatchU32(f, kAviRiffSizeOffset, ctx->fileLength - 8);
    ok = ok && Os_FileFlush(f) == 0;
    ok = ok && PatchU32(f, kAviMoviSizeOffset, ctx->moviBytes + 4);
    ok = (Os_FileClose(f) == 0) && ok;
    ctx->file = nullptr;
    EndJournal(ctx, ok);
    return ok ? 0 : kAviErrShortWrite;
}

uint32_t AviWriter_Flush(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    return Os_FileFlush(ctx->file) == 0 ? 0 : kAviErrShortWrite;
}

uint32_t AviWriter_Destroy(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    if (ctx->file != nullptr) AviWriter_Finish(ctx);
    EndJournal(ctx, false);
    Os_DeleteLock(&ctx->lock);
    FreeContext(ctx);
    return 0;
}

uint32_t AviWriter_MeasuredRate(uint32_t videoFrames, uint64_t durationMs) {
    if (videoFrames < 2 || durationMs == 0) return 0;
    // frames - 1 intervals span the duration, and the rate is rounded once (a plain truncation turns
    // 30 fps into 31 or 29).
    const long rate = std::lround((videoFrames - 1) * 1000.0 / static_cast<double>(durationMs));
    return rate > 0 && rate <= 1000 ? static_cast<uint32_t>(rate) : 0;
}
