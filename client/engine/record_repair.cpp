#include "client/engine/record_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/engine/record_length.h"
#include "media/avi_reader.h"
#include "media/avi_writer.h"
#include "media/stream_file_walk.h"

namespace {

bool ReadAt(int fd, uint64_t offset, void* data, size_t n) {
    return pread(fd, data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

bool WriteAt(int fd, uint64_t offset, const void* data, size_t n) {
    return pwrite(fd, data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

bool WriteU32At(int fd, uint64_t offset, uint32_t v) {
    uint8_t b[4];
    AviPutU32(b, v);
    return WriteAt(fd, offset, b, sizeof b);
}

uint32_t ReadU32At(int fd, uint64_t offset) {
    uint8_t b[4] = {};
    return ReadAt(fd, offset, b, sizeof b) ? AviGetU32(b) : 0;
}

bool TagAt(int fd, uint64_t offset, const char (&tag)[4]) {
    uint8_t b[4];
    return ReadAt(fd, offset, b, sizeof b) && std::memcmp(b, tag, 4) == 0;
}

// A file shorter than its format's header whose bytes begin as that header does (or no bytes at all):
// a kill came before the first frame reached the disk.
bool IsHeaderStub(int fd, uint64_t size, const char (&magic)[4]) {
    uint8_t b[4] = {};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, 4));
    return n == 0 || (ReadAt(fd, 0, b, n) && std::memcmp(b, magic, n) == 0);
}

// Whether the bytes from `pos` to the end are all zeros (and there are some): what a power loss leaves
// when the file's new size reached the disk before the data written into it.
bool IsZeroTail(int fd, uint64_t pos, uint64_t size) {
    if (pos >= size) return false;
    std::vector<uint8_t> block(64 * 1024);
    for (uint64_t at = pos; at < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - at));
        if (!ReadAt(fd, at, block.data(), n)) return false;
        if (std::any_of(block.begin(), block.begin() + static_cast<long>(n), [](uint8_t b) { return b != 0; }))
            return false;
        at += n;
    }
    return true;
}

// Whether the bytes of a container file from `pos` on are what a kill leaves: nothing, less than a frame
// header, a frame whose payload reaches past the end of the file, or the index a close was writing.
bool IsCutContainerTail(int fd, uint64_t pos, uint64_t size) {
    if (size - pos < sizeof(FRAME_HEADER)) return true;
    FRAME_HEADER h;
    if (!ReadAt(fd, pos, &h, sizeof h)) return false;
    if (HasMagic(h.magic, kIndexMagic)) return true;
    if (!HasMagic(h.magic, kVideoFrameMagic) && !HasMagic(h.magic, kAudioFrameMagic)) return false;
    return pos + sizeof h + h.length > size;
}

// The stream container: frames up to the index of a closed file, or up to the cut frame at the end of an
// unclosed one, damage inside stepped over. An unclosed file whose tail is what a kill leaves is finished
// as the writer's close finishes it: the tail dropped, then the index header (the duration of its video
// frames) and the key frames' index. Device timestamps are 32-bit milliseconds and may wrap.
RecordingWalk WalkContainer(int fd, uint64_t size, const std::string& path, bool sayFailure) {
    RecordingWalk w;
    STREAM_FILE_HEADER fh;
    if (size < sizeof fh) {
        w.empty = IsHeaderStub(fd, size, kStreamFileMagic);
        return w;
    }
    if (!ReadAt(fd, 0, &fh, sizeof fh) || !HasMagic(fh.magic, kStreamFileMagic)) return w;
    uint32_t firstTs = 0;
    uint64_t end = sizeof fh;
    std::vector<KEYFRAME_INDEX_ENTRY> index(kMaxKeyFrames);
    uint32_t keys = 0;
    // Damage inside is stepped over: the frames after it are indexed and timed by their own stamps.
    std::vector<uint32_t> stamps;
    WalkStreamFileFrames([fd](uint64_t at, void* data, size_t n) { return ReadAt(fd, at, data, n); }, size,
                         UINT32_MAX,
                         [&](uint64_t at, const FRAME_HEADER& h, bool video) {
                             end = at + sizeof h + h.length;
                             if (!video) return;
                             if (!w.playable) firstTs = h.timestamp;
                             w.playable = true;
                             stamps.push_back(h.timestamp);
                             w.durationMs = h.timestamp - firstTs;
                             if (h.keyFlag == 1 && keys < kMaxKeyFrames)
                                 index[keys++] = {static_cast<uint32_t>(at), w.durationMs};
                         });
    w.lengthMs = StampedLengthMs(stamps, &w.frameIntervalMs);
    // A closed file (or one whose end is taken for an index): left as it is.
    INDEX_HEADER trailer;
    if (size >= sizeof fh + kIndexTrailerBytes &&
        ReadAt(fd, size - kIndexTrailerBytes, &trailer, sizeof trailer) &&
        HasMagic(trailer.magic, kIndexMagic))
        return w;
    // Anything else is damage at the end: readers walk up to it.
    if (!IsCutContainerTail(fd, end, size) && !IsZeroTail(fd, end, size)) return w;
    if (!w.playable) {
        w.empty = end == sizeof fh;
        return w;
    }
    INDEX_HEADER ih{};
    SetMagic(ih.magic, kIndexMagic);
    ih.indexSize = kIndexBytes;
    ih.duration = w.durationMs;
    const bool ok = (end == size || ftruncate(fd, static_cast<off_t>(end)) == 0) &&
                    WriteAt(fd, end, &ih, sizeof ih) &&
                    WriteAt(fd, end + sizeof ih, index.data(), kIndexBytes);
    if (ok) fsync(fd);
    w.failed = !ok;
    if (ok || sayFailure)
        std::fprintf(stderr,
                 "Recording recovery: %s %s (%u key frames, %.1f s, %llu bytes of a cut tail dropped)\n",
                 ok ? "finished the unclosed file" : "could not finish the unclosed file", path.c_str(), keys,
                 w.durationMs / 1000.0, static_cast<unsigned long long>(size - end));
    return w;
}

// Whether the bytes of an AVI file from `pos` on are what a kill leaves of a chunk: less than a chunk
// header, or a video or audio chunk whose data reaches past the end of the file.
bool IsCutChunk(int fd, int64_t pos, int64_t size) {
    if (size - pos < 8) return true;
    // The header alone: a kill between the header's write and the data's leaves no data to read.
    uint8_t head[8];
    if (!ReadAt(fd, static_cast<uint64_t>(pos), head, sizeof head)) return false;
    if (std::memcmp(head, kAviVideoChunkId, 4) != 0 && std::memcmp(head, kAviAudioChunkId, 4) != 0) return false;
    const uint32_t n = AviGetU32(head + 4);
    return pos + 8 + int64_t{n} + (n & 1) > size;
}

// The writer's journal of the AVI file `aviName` in `folder`, opened as the folder locks are: a link is
// not followed and a pipe not waited on; anything but a regular file is no journal (-1), and the file
// is taken as one that has none.
int OpenJournal(int folder, const std::string& aviName) {
    const int fd =
        openat(folder, AviJournalPath(aviName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The writer's journal of an AVI file (avi_format.h), read along a walk of the file's chunks.
class CJournalCursor {
  public:
    // fd: the journal, -1 for none. One that does not begin with its magic is not read. Its entries are
    // in file order, one per chunk, and a chunk takes at least its 8-byte header: no more entries than
    // that can fit an AVI file of `aviSize` bytes are read, however long the journal is.
    CJournalCursor(int fd, uint64_t aviSize) {
        uint8_t magic[sizeof kAviJournalMagic];
        if (fd >= 0 && ReadAt(fd, 0, magic, sizeof magic) && std::memcmp(magic, kAviJournalMagic, 4) == 0)
            m_fd = fd;
        const uint64_t chunks = aviSize > kAviFirstChunkOffset ? (aviSize - kAviFirstChunkOffset) / 8 + 1 : 0;
        m_end = sizeof kAviJournalMagic + chunks * sizeof(AVI_JOURNAL_ENTRY);
    }
    // The entry of chunk c, asked for in file order; null when the journal holds none that fits it.
    const AVI_JOURNAL_ENTRY* For(const AVI_CHUNK& c) {
        while (Load() && m_block[m_next].offset < c.offset) ++m_next;
        if (!Load()) return nullptr;
        const AVI_JOURNAL_ENTRY& e = m_block[m_next];
        const char* id = c.type == 1 ? kAviVideoChunkId : kAviAudioChunkId;
        if (e.offset != c.offset || std::memcmp(e.chunkId, id, 4) != 0 ||
            uint64_t{e.length} + (e.length & 1u) != c.size)
            return nullptr;
        return &e;
    }

    // Calls lost(entry) for each entry, in file order, of a chunk that lay whole between `from` and `to`
    // (damage now), and moves past them.
    template <typename Fn>
    void Lost(int64_t from, int64_t to, Fn&& lost) {
        int64_t after = from;
        for (; Load() && int64_t{m_block[m_next].offset} < to; ++m_next) {
            const AVI_JOURNAL_ENTRY& e = m_block[m_next];
            const int64_t chunkEnd = int64_t{e.offset} + 8 + e.length + (e.length & 1u);
            if (int64_t{e.offset} < after || chunkEnd > to ||
                (std::memcmp(e.chunkId, kAviVideoChunkId, 4) != 0 &&
                 std::memcmp(e.chunkId, kAviAudioChunkId, 4) != 0))
                continue;
            lost(e);
            after = chunkEnd;
        }
    }

  private:
    // Whether an entry is at m_next; reads the next block of whole entries when this one is used up.
    bool Load() {
        if (m_next < m_block.size()) return true;
        if (m_fd < 0 || m_at >= m_end) return false;
        m_block.resize(
            static_cast<size_t>(std::min<uint64_t>(4096, (m_end - m_at) / sizeof(AVI_JOURNAL_ENTRY))));
        const ssize_t n =
            pread(m_fd, m_block.data(), m_block.size() * sizeof(AVI_JOURNAL_ENTRY), static_cast<off_t>(m_at));
        m_block.resize(n > 0 ? static_cast<size_t>(n) / sizeof(AVI_JOURNAL_ENTRY) : 0);
        m_at += m_block.size() * sizeof(AVI_JOURNAL_ENTRY);
        m_next = 0;
        if (m_block.empty()) m_fd = -1;
        return !m_block.empty();
    }

    int m_fd = -1;
    uint64_t m_at = sizeof kAviJournalMagic;
    uint64_t m_end;
    std::vector<AVI_JOURNAL_ENTRY> m_block;
    size_t m_next = 0;
};

// A kill between a chunk's data and its pad byte leaves the file one byte short of the chunk's size. The
// data is whole when its length is odd: the journal says so, and without it, this is what such a cut most
// likely is. Fills *c with the chunk as it is once the pad byte is added.
bool MissesOnlyItsPadByte(int fd, int64_t pos, int64_t size, CJournalCursor* journal, AVI_CHUNK* c) {
    uint8_t head[8];
    if (size - pos < 8 || !ReadAt(fd, static_cast<uint64_t>(pos), head, sizeof head)) return false;
    if (std::memcmp(head, kAviVideoChunkId, 4) == 0)
        c->type = 1;
    else if (std::memcmp(head, kAviAudioChunkId, 4) == 0)
        c->type = 2;
    else
        return false;
    c->size = AviGetU32(head + 4);
    if (c->size == 0 || (c->size & 1u) != 0 || pos + 8 + int64_t{c->size} - 1 != size) return false;
    std::memset(c->lead, 0, sizeof c->lead);
    if (!ReadAt(fd, static_cast<uint64_t>(pos) + 8, c->lead, std::min<size_t>(c->size - 1, sizeof c->lead)))
        return false;
    c->offset = pos;
    c->next = pos + 8 + c->size;
    const AVI_JOURNAL_ENTRY* e = journal->For(*c);
    return e == nullptr || (e->length & 1u) != 0;
}

// AVI: the chunks as the reader walks them, damage inside stepped over, up to the movi size when one is set.
// A file is finished when idx1 follows its chunks whole and its header holds the frame counts and sizes (the
// audio count is not compared: a chunk's size counts its pad byte, the writer's count does not); any other
// file whose tail is what a kill leaves (nothing, a cut chunk, or an idx1 being written) is finished as the
// writer's close would have finished it with the chunks that reached the disk: the tail dropped, idx1
// written, then the counts and sizes, the movi size last. The writer's journal, when the file has one, gives
// what the close takes from the writer's memory: the key flags, the audio lengths and the timestamps behind
// the measured frame rate; without it the flags come from the H.264 data and the header's rate stays. This
// also repairs files whose close wrote the movi size before idx1 and was cut between the two. A file whose
// tail is anything else is left as it is, and readers walk it; so is one whose header the AVI reader refuses,
// which is not listed either.
RecordingWalk WalkAvi(int fd, uint64_t fileSize, const std::string& path, int journalFd, bool sayFailure) {
    RecordingWalk w;
    const int64_t size = static_cast<int64_t>(fileSize);
    if (size < int64_t{kAviFirstChunkOffset}) {
        w.empty = IsHeaderStub(fd, fileSize, {'R', 'I', 'F', 'F'});
        return w;
    }
    AVI_HEADER head;
    if (AviReader_ReadHeader(fd, &head) != 0 || !head.riffTags || !AviReader_IsOpenableHeader(head)) {
        std::fprintf(stderr,
                     "Recording recovery: left %s as it is and unlisted: its header is not that of a "
                     "recording the AVI reader opens\n",
                     path.c_str());
        return w;
    }
    const int64_t declaredEnd = head.moviSize != 0 ? int64_t{kAviMoviSizeOffset} + 4 + head.moviSize : 0;
    int64_t end = declaredEnd != 0 && declaredEnd <= size ? declaredEnd : size;
    CJournalCursor journal(journalFd, fileSize);
    std::vector<AVI_INDEX_ENTRY> index;
    uint32_t videoFrames = 0, audioBytes = 0;
    // The video frames up to the last one the journal times, and the span of their timestamps.
    uint32_t timedFrames = 0, firstTime = 0, lastTime = 0;
    bool firstTimed = false;
    // A video frame (timed when the journal has its entry) or an audio chunk of `length` bytes.
    auto count = [&](bool video, const AVI_JOURNAL_ENTRY* e, uint32_t length) {
        if (!video) {
            audioBytes += length;
            return;
        }
        if (++videoFrames == 1 && e) {
            firstTimed = true;
            firstTime = e->timestamp;
        }
        if (e && firstTimed) {
            timedFrames = videoFrames;
            lastTime = e->timestamp;
        }
    };
    auto list = [&](bool video, uint32_t flags, uint32_t offset, uint32_t size) {
        if (index.size() >= kAviMaxIndexEntries) return;
        AVI_INDEX_ENTRY x{};
        std::memcpy(x.chunkId, video ? kAviVideoChunkId : kAviAudioChunkId, 4);
        x.flags = flags;
        x.offset = offset;
        x.size = size;
        index.push_back(x);
    };
    int64_t chunkEnd = kAviFirstChunkOffset;
    auto visit = [&](const AVI_CHUNK& c) {
        // A last chunk without its pad byte is not whole either.
        if (c.next > end) return false;
        // Damage stepped over before this chunk: the chunks the journal places inside it are lost, yet
        // keep their entries in idx1 (on no whole chunk, which readers step over) so that the frames
        // after them keep their times and the measured rate counts them.
        if (c.offset != chunkEnd)
            journal.Lost(chunkEnd, c.offset, [&](const AVI_JOURNAL_ENTRY& e) {
                const bool video = std::memcmp(e.chunkId, kAviVideoChunkId, 4) == 0;
                count(video, &e, e.length);
                list(video, e.flags, e.offset, e.length + (e.length & 1u));
            });
        chunkEnd = c.next;
        const AVI_JOURNAL_ENTRY* e = journal.For(c);
        count(c.type == 1, e, e ? e->length : c.size);
        list(c.type == 1, e ? e->flags : AviReader_IsKeyFrameChunk(c) ? kAviKeyFrameFlag : 0,
             static_cast<uint32_t>(c.offset), c.size + (c.size & 1u));
        return true;
    };
    bool steppedOver = false;
    int64_t pos = AviReader_WalkChunks(fd, kAviFirstChunkOffset, end, visit, &steppedOver);
    // The chunks end where the file would end with the pad byte the kill kept from it.
    AVI_CHUNK padless;
    const bool padMissing =
        declaredEnd == 0 && pos < size && MissesOnlyItsPadByte(fd, pos, size, &journal, &padless);
    const int64_t dataEnd = padMissing ? size + 1 : size;
    if (padMissing) {
        end = dataEnd;
        visit(padless);
        pos = padless.next;
    }
    w.playable = videoFrames > 0;
    // The rate the close measures, the same way: the frames from the first to the last timed one.
    const uint32_t rate = AviWriter_MeasuredRate(timedFrames, uint64_t{lastTime} - uint64_t{firstTime});
    const uint32_t usPerFrame = rate != 0 ? 1000000 / rate : head.usPerFrame;
    w.durationMs = videoFrames > 1 ? static_cast<uint32_t>(uint64_t{videoFrames - 1} * usPerFrame / 1000) : 0;
    // The frames by the rate its close measures (or its header's): the length a player gives it.
    w.lengthMs = w.durationMs;
    w.frameIntervalMs = static_cast<int>(std::clamp<uint32_t>(usPerFrame / 1000, 1, 1000));
    // Chunks that end before the movi size says, or damage stepped over inside a finished file whose idx1
    // is whole: left as it is, and readers step over the damage by idx1.
    if (end == declaredEnd && pos != declaredEnd) return w;
    AVI_INDEX_PLACE place;
    if (steppedOver && end == declaredEnd && AviReader_FindIndex(fd, size, head.moviSize, &place) &&
        place.entriesAt + int64_t{place.entries} * int64_t{sizeof(AVI_INDEX_ENTRY)} == size) {
        // Its length is idx1's: the frames the damage took still count.
        uint32_t video = 0;
        AviReader_WalkIndex(fd, place, [&](const AVI_INDEX_ENTRY& e, uint32_t before) {
            video = before + (std::memcmp(e.chunkId, kAviVideoChunkId, 4) == 0 ? 1 : 0);
            return true;
        });
        w.durationMs = video > 1 ? static_cast<uint32_t>(uint64_t{video - 1} * usPerFrame / 1000) : 0;
        w.lengthMs = w.durationMs;
        return w;
    }
    const uint32_t indexBytes = static_cast<uint32_t>(index.size() * sizeof(AVI_INDEX_ENTRY));
    const uint32_t moviSize = static_cast<uint32_t>(pos - kAviFirstChunkOffset + 4);
    const int64_t finishedSize = pos + 8 + indexBytes;
    if (pos == declaredEnd && size == finishedSize &&
        TagAt(fd, static_cast<uint64_t>(pos), {'i', 'd', 'x', '1'}) &&
        ReadU32At(fd, static_cast<uint64_t>(pos) + 4) == indexBytes &&
        ReadU32At(fd, kAviTotalFramesOffset) == videoFrames &&
        ReadU32At(fd, kAviVideoLengthOffset) == videoFrames &&
        ReadU32At(fd, kAviRiffSizeOffset) == static_cast<uint32_t>(size - 8))
        return w;
    const bool idx1Tail = size - pos >= 4 && TagAt(fd, static_cast<uint64_t>(pos), {'i', 'd', 'x', '1'});
    if (pos != dataEnd && !idx1Tail && !IsCutChunk(fd, pos, size) && !IsZeroTail(fd, pos, size)) return w;
    if (!w.playable) {
        w.empty = pos == kAviFirstChunkOffset && declaredEnd == 0;
        return w;
    }
    uint8_t idx1[8] = {'i', 'd', 'x', '1'};
    AviPutU32(idx1 + 4, indexBytes);
    static const uint8_t kPad = 0;
    const bool newRate = rate != 0 && rate != ReadU32At(fd, kAviVideoRateOffset);
    // idx1 first, the movi size last: a file cut again midway still reads as unfinished.
    const bool ok = (!padMissing || WriteAt(fd, static_cast<uint64_t>(size), &kPad, 1)) &&
                    (pos == dataEnd || ftruncate(fd, static_cast<off_t>(pos)) == 0) &&
                    WriteAt(fd, pos, idx1, 8) && WriteAt(fd, pos + 8, index.data(), indexBytes) &&
                    (!newRate || (WriteU32At(fd, kAviUsecPerFrameOffset, 1000000 / rate) &&
                                  WriteU32At(fd, kAviVideoRateOffset, rate))) &&
                    WriteU32At(fd, kAviTotalFramesOffset, videoFrames) &&
                    WriteU32At(fd, kAviVideoLengthOffset, videoFrames) &&
                    WriteU32At(fd, kAviAudioLengthOffset, audioBytes) &&
                    WriteU32At(fd, kAviRiffSizeOffset, static_cast<uint32_t>(finishedSize - 8)) &&
                    fdatasync(fd) == 0 && WriteU32At(fd, kAviMoviSizeOffset, moviSize);
    if (ok) fsync(fd);
    w.failed = !ok;
    if (ok || sayFailure)
        std::fprintf(stderr,
                 "Recording recovery: %s %s (%u video frames, %.1f s, %u fps, %lld bytes of a cut tail "
                 "dropped)\n",
                 ok ? "finished the unclosed file" : "could not finish the unclosed file", path.c_str(),
                 videoFrames, w.durationMs / 1000.0, 1000000 / usPerFrame,
                 static_cast<long long>(dataEnd - pos));
    return w;
}

}  // namespace

RepairedRecording RepairRecordingAt(int folder, const std::string& name, const std::string& stored, bool avi,
                                    bool onlyJournaled, bool sayFailure) {
    RepairedRecording r;
    const std::string journalName = avi ? AviJournalPath(name) : std::string();
    const int journal = avi ? OpenJournal(folder, name) : -1;
    if (onlyJournaled && journal < 0) return r;
    const int fd = openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = fd < 0 ? errno : EINVAL;
        if (fd >= 0) close(fd);
        if (journal >= 0) close(journal);
        errno = e;
        return r;
    }
    r.opened = true;
    r.lastWrite = st.st_mtime;
    r.walk = avi ? WalkAvi(fd, static_cast<uint64_t>(st.st_size), stored, journal, sayFailure)
                 : WalkContainer(fd, static_cast<uint64_t>(st.st_size), stored, sayFailure);
    if (r.walk.playable) fstat(fd, &st);  // the finish changed the file's size
    r.size = static_cast<uint64_t>(st.st_size);
    close(fd);
    if (journal >= 0) {
        close(journal);
        // Kept only for a file still to be finished.
        if (!r.walk.failed) unlinkat(folder, journalName.c_str(), 0);
    }
    return r;
}
