#include "media/avi_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/disk_gate.h"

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

// The file's name in its folder, and its journal's.
const char* FileName(const AVI_WRITER* ctx) {
    const char* slash = std::strrchr(ctx->path, '/');
    return slash ? slash + 1 : ctx->path;
}
std::string JournalName(const AVI_WRITER* ctx) {
    return AviJournalPath(FileName(ctx));
}

bool PatchU32(FILE* f, uint32_t offset, uint32_t value) {
    uint8_t b[4];
    AviPutU32(b, value);
    return Os_FileSeek(f, static_cast<long>(offset), SEEK_SET) == 0 && WriteAll(f, b, 4);
}

// A file that was not started is removed: it was made here, so nobody else has anything in it.
void CloseOnError(AVI_WRITER* ctx) {
    const int e = errno;  // the caller's cause, for its caller
    Os_RemoveOwnFileAt(fileno(ctx->file), ctx->folder, FileName(ctx));
    Os_FileClose(ctx->file);
    ctx->file = nullptr;
    errno = e;
}

// The journal beside the file: its magic, no entry yet; read back after a failed write. It is made new,
// as the file is: whatever already has its name (a journal left by another file, a link, a pipe) is
// neither followed, opened nor emptied, and the file is not started.
uint32_t StartJournal(AVI_WRITER* ctx) {
    const std::string name = JournalName(ctx);
    PassDiskGate(ctx->folder);
    const int fd =
        openat(ctx->folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return kAviErrOpen;
    if (pwrite(fd, kAviJournalMagic, sizeof kAviJournalMagic, 0) != sizeof kAviJournalMagic) {
        Os_RemoveOwnFileAt(fd, ctx->folder, name.c_str());
        close(fd);
        return kAviErrShortWrite;
    }
    ctx->journal = fd;
    ctx->journalLength = sizeof kAviJournalMagic;
    return 0;
}

// Ends the journal; it is removed only when the file was finished (or is removed itself). Its removal is
// confirmed as far as the disk answers: a journal a power cut brings back only makes the start-up
// recovery check a file that is whole.
void EndJournal(AVI_WRITER* ctx, bool finished) {
    if (ctx->journal < 0) return;
    if (finished && Os_RemoveOwnFileAt(ctx->journal, ctx->folder, JournalName(ctx).c_str()) == 0)
        Os_SyncFolder(ctx->folder);
    close(ctx->journal);
    ctx->journal = -1;
}

// Enters the chunk about to be appended into the journal. The entry is in the kernel before any byte of
// its chunk can be, whatever the stream buffers, so every chunk a crash leaves has its entry, and every
// chunk handed to the stream has one to tell where it began. A chunk whose entry cannot be written is
// not written either; an entry not written whole is overwritten by the next one.
bool JournalChunk(AVI_WRITER* ctx, const char* id, uint32_t flags, uint32_t length, uint32_t timestamp) {
    if (ctx->journal < 0) return false;
    AVI_JOURNAL_ENTRY e;
    std::memcpy(e.chunkId, id, 4);
    e.flags = flags;
    e.offset = ctx->fileLength;
    e.length = length;
    e.timestamp = timestamp;
    PassDiskGate(ctx->journal);
    if (pwrite(ctx->journal, &e, sizeof e, static_cast<off_t>(ctx->journalLength)) != sizeof e) return false;
    ctx->journalLength += sizeof e;
    return true;
}

// Journal entry `i` (0 the first chunk).
bool ReadJournalEntry(const AVI_WRITER* ctx, uint32_t i, AVI_JOURNAL_ENTRY* e) {
    const off_t at = static_cast<off_t>(sizeof kAviJournalMagic + uint64_t{i} * sizeof *e);
    return pread(ctx->journal, e, sizeof *e, at) == static_cast<ssize_t>(sizeof *e);
}

uint32_t JournalEntries(const AVI_WRITER* ctx) {
    return static_cast<uint32_t>((ctx->journalLength - sizeof kAviJournalMagic) / sizeof(AVI_JOURNAL_ENTRY));
}

// After a failed write the stream has dropped what it buffered, and what reached the file ends at any
// byte. The chunks that did not reach it whole are taken back, from the journal's entries: the counts,
// the index and the journal describe the chunks left, and the file ends after the last of them, where
// the next chunk or idx1 goes. A last chunk whose data is whole and only its pad byte is missing stays,
// as the start-up recovery keeps it: the next write goes one byte further on, and the byte skipped reads
// as the zero the pad is. False when that cannot be done (the file's end or the journal cannot be read,
// either not cut): the file is then left to be finished from what is on disk, by its owner once the drive
// takes writes again or by the next start. `limit`: no chunk past it stays (the end the disk confirmed).
bool TakeBackLostChunks(AVI_WRITER* ctx, long limit = LONG_MAX) {
    long end = Os_FileResyncEnd(ctx->file);
    if (end < static_cast<long>(kAviFirstChunkOffset)) return false;
    end = std::min(end, limit);
    uint32_t chunks = JournalEntries(ctx);
    bool videoLost = false;
    AVI_JOURNAL_ENTRY e;
    while (chunks > 0) {
        if (!ReadJournalEntry(ctx, chunks - 1, &e)) return false;
        const uint32_t padded = e.length + (e.length & 1u);
        if (uint64_t{e.offset} + 8 + e.length <= static_cast<uint64_t>(end)) break;
        --chunks;
        if (std::memcmp(e.chunkId, kAviVideoChunkId, 4) == 0) {
            --ctx->videoFrames;
            videoLost = true;
        } else {
            ctx->audioBytes -= e.length;
        }
        ctx->moviBytes -= 8 + padded;
        ctx->fileLength = e.offset;
    }
    // The duration runs to the last video chunk left.
    if (ctx->videoFrames == 0) {
        ctx->firstVideoTime = 0;
        ctx->videoDuration = 0;
    } else if (videoLost) {
        for (uint32_t i = chunks; i-- > 0;) {
            if (!ReadJournalEntry(ctx, i, &e)) return false;
            if (std::memcmp(e.chunkId, kAviVideoChunkId, 4) != 0) continue;
            ctx->videoDuration = e.timestamp - ctx->firstVideoTime;
            break;
        }
    }
    ctx->chunkCount = chunks;
    ctx->indexCount = std::min(chunks, kAviMaxIndexEntries);
    ctx->journalLength = sizeof kAviJournalMagic + uint64_t{chunks} * sizeof(AVI_JOURNAL_ENTRY);
    // The entries taken back go too: past the end of fewer new ones, they would describe no chunk.
    const long kept = static_cast<long>(ctx->fileLength);
    return ftruncate(ctx->journal, static_cast<off_t>(ctx->journalLength)) == 0 &&
           Os_FileCutAt(ctx->file, std::min(kept, end)) == 0 &&
           (kept <= end || Os_FileSeek(ctx->file, kept, SEEK_SET) == 0);
}

// Handles a failed write: the file keeps its whole chunks, or, when even that fails, takes no more.
uint32_t WriteFailed(AVI_WRITER* ctx) {
    if (!TakeBackLostChunks(ctx)) ctx->damaged = true;
    return kAviErrShortWrite;
}

// Hands the buffered chunks to the kernel.
uint32_t FlushChunks(AVI_WRITER* ctx) {
    if (ctx->damaged) return kAviErrShortWrite;
    return Os_FileFlush(ctx->file) == 0 ? 0 : WriteFailed(ctx);
}

// Has the disk confirm what the kernel holds of the file: the journal's entries before the chunks they
// tell of, and the folder's entries of both once. A failure may have lost anything since the last
// confirmation: the chunks after it are taken back.
uint32_t SyncChunks(AVI_WRITER* ctx) {
    if (ctx->damaged) return kAviErrShortWrite;
    const uint32_t length = ctx->fileLength;
    if (Os_FdSync(ctx->journal) != 0 || Os_FileSync(ctx->file) != 0 ||
        (!ctx->folderSynced && Os_SyncFolder(ctx->folder) != 0)) {
        if (!TakeBackLostChunks(ctx, static_cast<long>(ctx->syncedLength))) ctx->damaged = true;
        return kAviErrShortWrite;
    }
    ctx->folderSynced = true;
    ctx->syncedLength = length;
    return 0;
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
    ctx->folder = -1;
    ctx->finishedBytes = -1;
    Os_InitLock(&ctx->lock);
    if (ctx->lock == nullptr) {
        FreeContext(ctx);
        return kAviErrNoMemory;
    }
    *out = ctx;
    return 0;
}

uint32_t AviWriter_SetFolder(AVI_WRITER* ctx, int folder) {
    if (ctx == nullptr || ctx->file != nullptr) {
        if (folder >= 0) close(folder);
        return kAviErrArgument;
    }
    if (ctx->folder >= 0) close(ctx->folder);
    ctx->folder = folder;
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
    if (ctx->folder < 0) ctx->folder = Os_OpenFolderOf(ctx->path);
    if (ctx->folder < 0) return kAviErrOpen;
    ctx->file = Os_FileCreateNewAt(ctx->folder, FileName(ctx));
    if (ctx->file == nullptr) return kAviErrOpen;
    if (ctx->video.frameRate == 0) ctx->video.frameRate = 25;
    const std::vector<uint8_t> header = BuildHeader(ctx);
    static const uint8_t kMovi[12] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'};
    if (!WriteAll(ctx->file, header.data(), header.size()) ||
        !PatchU32(ctx->file, kAviHdrlSizeOffset, kAviHdrlSize) || Os_FileSeek(ctx->file, 0, SEEK_END) != 0 ||
        !WriteAll(ctx->file, kMovi, sizeof kMovi) || Os_FileFlush(ctx->file) != 0) {
        CloseOnError(ctx);
        return kAviErrShortWrite;
    }
    if (const uint32_t e = StartJournal(ctx); e != 0) {
        CloseOnError(ctx);
        return e;
    }
    ctx->fileLength = kAviFirstChunkOffset;
    ctx->syncedLength = kAviFirstChunkOffset;
    ctx->moviBytes = 0;
    return 0;
}

uint32_t AviWriter_WriteChunk(AVI_WRITER* ctx, const void* data, uint32_t length, int type,
                              uint32_t timestamp) {
    if (ctx == nullptr || (data == nullptr && length != 0)) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    if (ctx->damaged) return kAviErrShortWrite;
    const uint32_t padded = length + (length & 1u);
    const bool video = type == kAviChunkKeyFrame || type == kAviChunkVideo;
    const char* id = video ? kAviVideoChunkId : kAviAudioChunkId;
    const uint32_t flags = type == kAviChunkKeyFrame ? kAviKeyFrameFlag : 0;
    if (!JournalChunk(ctx, id, flags, length, video ? timestamp : 0)) return kAviErrShortWrite;
    ++ctx->chunkCount;
    if (video) {
        ++ctx->videoFrames;
        if (ctx->videoFrames == 1) ctx->firstVideoTime = timestamp;  // a stamp of 0 is a valid first time
        ctx->videoDuration = timestamp - ctx->firstVideoTime;
    } else {
        ctx->audioBytes += length;
    }
    if (ctx->indexCount < kAviMaxIndexEntries) {
        AVI_INDEX_ENTRY& e = ctx->index[ctx->indexCount++];
        std::memcpy(e.chunkId, id, 4);
        e.flags = flags;
        e.offset = ctx->fileLength;
        e.size = padded;
    }
    ctx->moviBytes += 8 + padded;
    ctx->fileLength += 8 + padded;
    uint8_t head[8];
    std::memcpy(head, id, 4);
    AviPutU32(head + 4, padded);
    static const uint8_t kPad = 0;
    const bool ok = WriteAll(ctx->file, head, 8) && WriteAll(ctx->file, data, length) &&
                    (padded == length || WriteAll(ctx->file, &kPad, 1));
    return ok ? 0 : WriteFailed(ctx);
}

uint32_t AviWriter_Finish(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    FILE* f = ctx->file;
    // Readers take a file whose movi size is set as finished and read its idx1, so the movi size is
    // written last, once idx1 and the counts have reached the kernel: a close cut anywhere before it
    // (a kill, a full disk) leaves a file that still reads as unfinished and is repaired by a walk.
    // idx1 lists only chunks that reached the file: the buffered ones go first, and those that fail to
    // are taken back. The file is finished whole with the others, but the close failed all the same.
    const bool flushed = FlushChunks(ctx) == 0;
    bool ok = !ctx->damaged && Os_FileSeek(f, static_cast<long>(ctx->fileLength), SEEK_SET) == 0;
    uint8_t head[8] = {'i', 'd', 'x', '1'};
    AviPutU32(head + 4, 16 * ctx->indexCount);
    ok = ok && WriteAll(f, head, 8) && WriteAll(f, ctx->index, sizeof(AVI_INDEX_ENTRY) * ctx->indexCount);
    ok = ok && Os_FileFlush(f) == 0;
    const uint32_t end = ctx->fileLength + 8 + 16 * ctx->indexCount;
    // The measured frame rate replaces the configured one.
    const uint32_t rate = AviWriter_MeasuredRate(ctx->videoFrames, ctx->videoDuration);
    if (rate != 0 && static_cast<int>(rate) != ctx->video.frameRate) {
        ok = ok && PatchU32(f, kAviUsecPerFrameOffset, 1000000 / rate);
        ok = ok && PatchU32(f, kAviVideoRateOffset, rate);
    }
    ok = ok && PatchU32(f, kAviTotalFramesOffset, ctx->videoFrames);
    ok = ok && PatchU32(f, kAviVideoLengthOffset, ctx->videoFrames);
    ok = ok && PatchU32(f, kAviAudioLengthOffset, ctx->audioBytes);
    ok = ok && PatchU32(f, kAviRiffSizeOffset, end - 8);
    ok = ok && Os_FileFlush(f) == 0;
    // The disk confirms the chunks, idx1 and the counts before the movi size that vouches for them; the
    // chunks also when the rest failed, so that the counts describe what a power cut leaves.
    const bool confirmed = SyncChunks(ctx) == 0;
    ok = ok && confirmed;
    if (ok) ctx->fileLength = end;
    ok = ok && PatchU32(f, kAviMoviSizeOffset, ctx->moviBytes + 4) && Os_FileFlush(f) == 0 &&
         Os_FileSync(f) == 0;
    // Taken from the open file: by then its path may lead elsewhere (a disk unmounted lazily).
    ctx->finishedBytes = Os_FileSize(f);
    ok = (Os_FileClose(f) == 0) && ok;
    ctx->file = nullptr;
    ctx->finished = ok;
    EndJournal(ctx, ok);
    return ok && flushed ? 0 : kAviErrShortWrite;
}

uint32_t AviWriter_Discard(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    CloseOnError(ctx);
    EndJournal(ctx, true);
    return 0;
}

uint32_t AviWriter_Flush(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    return FlushChunks(ctx);
}

uint32_t AviWriter_Sync(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    std::lock_guard<OS_LOCK> g(*ctx->lock);
    if (ctx->file == nullptr) return kAviErrArgument;
    if (const uint32_t e = FlushChunks(ctx); e != 0) return e;
    return SyncChunks(ctx);
}

uint32_t AviWriter_Destroy(AVI_WRITER* ctx) {
    if (ctx == nullptr) return kAviErrArgument;
    if (ctx->file != nullptr) AviWriter_Finish(ctx);
    EndJournal(ctx, false);
    if (ctx->folder >= 0) close(ctx->folder);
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
