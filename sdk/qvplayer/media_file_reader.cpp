#include "sdk/qvplayer/media_file_reader.h"

#include <algorithm>
#include <cstring>

#include "media/avi_reader.h"
#include "media/media_format.h"
#include "media/stream_file_walk.h"
#include "platform/disk_gate.h"
#include "sdk/audiocodec/audio_codec.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

// Video pictures larger than this are taken as damage rather than read into memory.
constexpr uint32_t kMaxFrameBytes = 16 * 1024 * 1024;

bool ReadAt(FILE* f, uint64_t offset, void* buf, size_t n) {
    PassDiskGate(fileno(f));
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return fread(buf, 1, n, f) == n;
}

class CReaderAccess : public CMediaFileReader {
  public:
    using CMediaFileReader::Entry;
    using CMediaFileReader::Finish;
    using CMediaFileReader::m_audioCodec;
    using CMediaFileReader::m_damaged;
    using CMediaFileReader::m_file;
    using CMediaFileReader::m_fileSize;
    using CMediaFileReader::m_frames;
    using CMediaFileReader::m_height;
    using CMediaFileReader::m_width;
};

}  // namespace

CMediaFileReader::~CMediaFileReader() {
    if (m_file) fclose(m_file);
}

std::unique_ptr<CMediaFileReader> CMediaFileReader::Open(const std::string& path, int* error) {
    PassDiskGatePath(path.c_str());
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = QVP_ERR_FILE;
        return nullptr;
    }
    uint8_t magic[4] = {};
    fseeko(f, 0, SEEK_END);
    const uint64_t size = static_cast<uint64_t>(ftello(f));
    std::unique_ptr<CMediaFileReader> reader;
    if (ReadAt(f, 0, magic, 4)) {
        if (HasMagic(magic, kStreamFileMagic)) {
            reader = OpenStreamContainer(f, size);
        } else if (std::memcmp(magic, "RIFF", 4) == 0) {
            reader = OpenAviFile(f, size);
        }
    }
    if (!reader) {
        fclose(f);
        if (error) *error = QVP_ERR_FORMAT;
    }
    return reader;
}

bool CMediaFileReader::Finish() {
    uint32_t last = 0;
    bool video = false;
    for (const Entry& e : m_frames) {
        if (e.video) {
            video = true;
            if (e.time > last) last = e.time;
        }
    }
    m_duration = last;
    return video;
}

bool CMediaFileReader::Next(MediaFrame* frame) {
    if (m_next >= m_frames.size()) return false;
    const Entry& e = m_frames[m_next++];
    frame->video = e.video;
    frame->key = e.key;
    frame->time = e.time;
    frame->payload.resize(e.length);
    return e.length == 0 || ReadAt(m_file, e.offset, frame->payload.data(), e.length);
}

void CMediaFileReader::SeekTo(uint32_t timeMs) {
    size_t best = m_frames.size();
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const Entry& e = m_frames[i];
        if (!e.video || !e.key) continue;
        if (best == m_frames.size() || e.time <= timeMs) best = i;
        if (e.time > timeMs) break;
    }
    m_next = best == m_frames.size() ? 0 : best;
}

std::unique_ptr<CMediaFileReader> OpenStreamContainer(FILE* file, uint64_t size) {
    auto reader = std::make_unique<CReaderAccess>();
    STREAM_FILE_HEADER header;
    if (size < sizeof header || !ReadAt(file, 0, &header, sizeof header)) return nullptr;
    reader->m_file = file;
    reader->m_fileSize = size;
    reader->m_width = static_cast<int>(header.width);
    reader->m_height = static_cast<int>(header.height);
    reader->m_audioCodec = static_cast<int>(header.audioCodec);
    // Frames run up to the index trailer of a closed file, or to the end of one still being written;
    // damage is stepped over, and a frame cut short at the end ends them.
    bool haveFirst = false;
    uint32_t previous = 0, time = 0;
    const StreamFileWalk walk = WalkStreamFileFrames(
        [file](uint64_t at, void* data, size_t n) { return ReadAt(file, at, data, n); }, size, kMaxFrameBytes,
        [&](uint64_t pos, const FRAME_HEADER& fh, bool video) {
            // Times run from the first frame. The device clock may step back (a camera that restarted):
            // such a frame keeps the time before it rather than one 49 days away.
            if (haveFirst) {
                const int32_t step = static_cast<int32_t>(fh.timestamp - previous);
                if (step > 0) time += static_cast<uint32_t>(step);
            }
            haveFirst = true;
            previous = fh.timestamp;
            CReaderAccess::Entry e{pos + sizeof fh, fh.length, time, video, video && fh.keyFlag == 1};
            if (!video) {
                // Keep the encoded audio behind the device audio header.
                uint8_t audioHeader[kDeviceAudioHeaderBytes];
                if (fh.length < sizeof audioHeader ||
                    !ReadAt(file, e.offset, audioHeader, sizeof audioHeader) || audioHeader[0] != 0 ||
                    audioHeader[1] != 1)
                    return;
                e.offset += sizeof audioHeader;
                e.length = fh.length - static_cast<uint32_t>(sizeof audioHeader);
            }
            reader->m_frames.push_back(e);
        });
    reader->m_damaged = walk.steppedOver;
    if (!reader->Finish()) {
        reader->m_file = nullptr;  // the caller closes it
        return nullptr;
    }
    return reader;
}

std::unique_ptr<CMediaFileReader> OpenAviFile(FILE* file, uint64_t size) {
    // The writer's fixed header places and the chunk walk come from the AVI library's reader.
    const int fd = fileno(file);
    AVI_HEADER head;
    if (AviReader_ReadHeader(fd, &head) != 0 || !head.riffTags) return nullptr;
    const uint32_t usPerFrame = head.usPerFrame ? head.usPerFrame : 40000;
    const int codec = head.info.audioCodec == 1 ? kAudioG726 : kAudioG711;
    const uint32_t byteRate = codec == kAudioG726 ? 2000 : 8000;
    auto reader = std::make_unique<CReaderAccess>();
    reader->m_file = file;
    reader->m_fileSize = size;
    reader->m_width = head.info.width;
    reader->m_height = head.info.height;
    reader->m_audioCodec = codec;
    uint64_t videoFrames = 0, audioBytes = 0;
    auto add = [&](const AVI_CHUNK& c) {
        if (c.size > kMaxFrameBytes) return;
        const bool video = c.type == 1;
        CReaderAccess::Entry e{static_cast<uint64_t>(c.offset) + 8, c.size, 0, video, false};
        if (video) {
            e.time = static_cast<uint32_t>(videoFrames * usPerFrame / 1000);
            // The chunk flags live in idx1; an H.264 key frame here starts with its parameter sets.
            e.key = c.size >= 5 && c.lead[0] == 0 && c.lead[1] == 0 && c.lead[2] == 0 && c.lead[3] == 1 &&
                    (c.lead[4] & 0x1F) == 7;
        } else {
            e.time = static_cast<uint32_t>(audioBytes * 1000 / byteRate);
        }
        reader->m_frames.push_back(e);
    };
    // A finished file lists its chunks in idx1: an entry whose chunk is not whole at its offset is damage,
    // and still counts for the times of the frames after it. Chunks past the last entry (more than idx1
    // holds) and every chunk of an unfinished file are walked, stepping over damage; a frame lost there
    // is not counted, as nothing tells how many were.
    // The movi list size is 0 while a recording is unfinished: then the chunks run to the end.
    AVI_INDEX_PLACE index;
    int64_t walkFrom = kAviFirstChunkOffset, walkEnd = static_cast<int64_t>(size);
    if (head.moviSize != 0)
        walkEnd = std::min<int64_t>(walkEnd, int64_t{kAviMoviSizeOffset} + 4 + head.moviSize);
    if (AviReader_FindIndex(fd, static_cast<int64_t>(size), head.moviSize, &index)) {
        walkEnd = index.moviEnd;
        AviReader_WalkIndex(fd, index, [&](const AVI_INDEX_ENTRY& entry, uint32_t) {
            AVI_CHUNK c;
            const bool whole = entry.offset >= walkFrom && AviReader_IndexedChunk(fd, index, entry, &c);
            if (whole) {
                add(c);
                walkFrom = c.next;
            } else {
                reader->m_damaged = true;
            }
            if (std::memcmp(entry.chunkId, kAviVideoChunkId, 4) == 0)
                ++videoFrames;
            else
                audioBytes += entry.size;
            return true;
        });
    }
    AviReader_WalkChunks(
        fd, walkFrom, walkEnd,
        [&](const AVI_CHUNK& c) {
            add(c);
            if (c.type == 1)
                ++videoFrames;
            else
                audioBytes += c.size;
            return true;
        },
        &reader->m_damaged);
    if (!reader->Finish()) {
        reader->m_file = nullptr;
        return nullptr;
    }
    return reader;
}
