#pragma once
// Reader of the client's AVI recordings (H.264 "x264" video, G.726 or G.711 audio): the format from
// the writer's fixed header places, a key-frame table from idx1 or, for an unfinished recording, from a
// walk of its chunks (in memory only: the file is never written), then the chunks in file order with
// timestamps, and seeking by time to a key frame. The header and chunk helpers at the end serve readers
// that keep their own frame table.
#include <cstdint>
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
    int64_t position = 0;  // file offset of the next chunk header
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
// Walks the chunks from pos on, calling visit(chunk) for each until the chunks end (as AviReader_ChunkAt
// says) or a visit returns false. Returns the offset of the chunk at which the walk stopped: the end of
// the last chunk walked when the chunks ended, the stopping chunk's own offset when a visit stopped it.
template <typename Visit>
int64_t AviReader_WalkChunks(int fd, int64_t pos, int64_t end, Visit&& visit) {
    AVI_CHUNK c;
    for (; AviReader_ChunkAt(fd, pos, end, &c); pos = c.next)
        if (!visit(c)) break;
    return pos;
}

// Opens the file read-only (links are not followed).
uint32_t AviReader_Open(AVI_READER** reader, const char* path);
// The same over a descriptor opened by the caller; the reader owns it from then on (also on failure).
uint32_t AviReader_OpenFd(AVI_READER** reader, int fd);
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
