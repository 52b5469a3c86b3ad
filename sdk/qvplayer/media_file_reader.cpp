#include "sdk/qvplayer/media_file_reader.h"

#include <cstring>

#include "client/engine/format/media_format.h"
#include "sdk/audiocodec/audio_codec.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

// Video pictures larger than this are taken as damage rather than read into memory.
constexpr uint32_t kMaxFrameBytes = 16 * 1024 * 1024;

bool ReadAt(FILE* f, uint64_t offset, void* buf, size_t n) {
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return fread(buf, 1, n, f) == n;
}

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

class CReaderAccess : public CMediaFileReader {
  public:
    using CMediaFileReader::Entry;
    using CMediaFileReader::Finish;
    using CMediaFileReader::m_audioCodec;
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
    // Frames run up to the index trailer of a closed file, or to the end of one still being written.
    uint64_t end = size;
    if (size >= sizeof header + kIndexTrailerBytes) {
        INDEX_HEADER index;
        if (ReadAt(file, size - kIndexTrailerBytes, &index, sizeof index) &&
            HasMagic(index.magic, kIndexMagic)) {
            end = size - kIndexTrailerBytes;
        }
    }
    uint64_t pos = sizeof header;
    bool haveFirst = false;
    uint32_t first = 0;
    while (pos + sizeof(FRAME_HEADER) <= end) {
        FRAME_HEADER fh;
        if (!ReadAt(file, pos, &fh, sizeof fh)) break;
        const bool video = HasMagic(fh.magic, kVideoFrameMagic);
        if ((!video && !HasMagic(fh.magic, kAudioFrameMagic)) || fh.length > kMaxFrameBytes ||
            fh.length > end - pos - sizeof fh) {
            break;  // damage or a frame cut short: play what came before it
        }
        if (!haveFirst) {
            first = fh.timestamp;
            haveFirst = true;
        }
        CReaderAccess::Entry e{pos + sizeof fh, fh.length, fh.timestamp - first, video,
                               video && fh.keyFlag == 1};
        if (!video) {
            // Keep the encoded audio behind the device audio header.
            uint8_t audioHeader[kDeviceAudioHeaderBytes];
            if (fh.length < sizeof audioHeader || !ReadAt(file, e.offset, audioHeader, sizeof audioHeader) ||
                audioHeader[0] != 0 || audioHeader[1] != 1) {
                pos += sizeof fh + fh.length;
                continue;
            }
            e.offset += sizeof audioHeader;
            e.length = fh.length - static_cast<uint32_t>(sizeof audioHeader);
        }
        reader->m_frames.push_back(e);
        pos += sizeof fh + fh.length;
    }
    if (!reader->Finish()) {
        reader->m_file = nullptr;  // the caller closes it
        return nullptr;
    }
    return reader;
}

std::unique_ptr<CMediaFileReader> OpenAviFile(FILE* file, uint64_t size) {
    // The writer's fixed header places: main header at 32, audio stream header at 232, "movi" at 318.
    uint8_t head[326];
    if (size < sizeof head || !ReadAt(file, 0, head, sizeof head)) return nullptr;
    if (std::memcmp(head + 8, "AVI ", 4) != 0 || std::memcmp(head + 322, "movi", 4) != 0) return nullptr;
    if (std::memcmp(head + 112, "x264", 4) != 0) return nullptr;
    int codec;
    if (std::memcmp(head + 236, "g726", 4) == 0) {
        codec = kAudioG726;
    } else if (std::memcmp(head + 236, "g711", 4) == 0) {
        codec = kAudioG711;
    } else {
        return nullptr;
    }
    const uint32_t usPerFrame = Le32(head + 32) ? Le32(head + 32) : 40000;
    const uint32_t byteRate = codec == kAudioG726 ? 2000 : 8000;
    auto reader = std::make_unique<CReaderAccess>();
    reader->m_file = file;
    reader->m_fileSize = size;
    reader->m_width = static_cast<int>(Le32(head + 64));
    reader->m_height = static_cast<int>(Le32(head + 68));
    reader->m_audioCodec = codec;
    // The movi list size is 0 while a recording is unfinished: then the chunks run to the end.
    const uint32_t moviSize = Le32(head + 318);
    uint64_t end = moviSize ? uint64_t{318} + 4 + moviSize : size;
    if (end > size) end = size;
    uint64_t pos = 326;
    uint64_t videoFrames = 0, audioBytes = 0;
    while (pos + 8 <= end) {
        uint8_t ch[8];
        if (!ReadAt(file, pos, ch, 8)) break;
        const uint32_t len = Le32(ch + 4);
        if (len > kMaxFrameBytes || len > end - pos - 8) break;
        const bool video = std::memcmp(ch, "00dc", 4) == 0;
        const bool audio = std::memcmp(ch, "01wb", 4) == 0;
        if (!video && !audio) break;  // "idx1" or damage
        CReaderAccess::Entry e{pos + 8, len, 0, video, false};
        if (video) {
            e.time = static_cast<uint32_t>(videoFrames * usPerFrame / 1000);
            ++videoFrames;
            // The chunk flags live in idx1; an H.264 key frame here starts with its parameter sets.
            uint8_t start[5] = {};
            e.key = len >= 5 && ReadAt(file, e.offset, start, 5) && start[0] == 0 && start[1] == 0 &&
                    start[2] == 0 && start[3] == 1 && (start[4] & 0x1F) == 7;
        } else {
            e.time = static_cast<uint32_t>(audioBytes * 1000 / byteRate);
            audioBytes += len;
        }
        reader->m_frames.push_back(e);
        pos += 8 + len + (len & 1);
    }
    if (!reader->Finish()) {
        reader->m_file = nullptr;
        return nullptr;
    }
    return reader;
}
