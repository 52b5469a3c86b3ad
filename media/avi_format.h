#pragma once
// The AVI layout that the record writer produces and the recording server reads: fixed header places,
// chunk ids, the idx1 entry and the error codes the AVI writer and reader share. All integers are
// little-endian; FOURCCs are written as bytes in file order.
#include <cstdint>
#include <string>

#pragma pack(push, 1)

// Video parameters handed to the writer (12 bytes).
struct AVI_VIDEO_PARAMS {
    int16_t codec;      // 0: H.264
    int16_t frameRate;  // frames per second; 0 is taken as 25
    int32_t width;
    int32_t height;
};

// Audio parameters handed to the writer (16 bytes).
struct AVI_AUDIO_PARAMS {
    int16_t codecFlag;  // 1 G.726, otherwise G.711
    int16_t channels;
    int32_t sampleRate;
    int32_t byteRate;
    int16_t blockAlign;
    int16_t bitsPerSample;
};

// One idx1 entry (16 bytes).
struct AVI_INDEX_ENTRY {
    uint8_t chunkId[4];  // "00dc" or "01wb"
    uint32_t flags;      // kAviKeyFrameFlag for a video key frame
    uint32_t offset;     // absolute file offset of the chunk header
    uint32_t size;       // data length rounded up to even, as in the chunk header
};

// One entry of the journal the writer keeps beside a file it is writing (20 bytes): what only the writer
// knows of a chunk and its close needs, so that a file cut by a crash can be finished as the close
// would have finished it.
struct AVI_JOURNAL_ENTRY {
    uint8_t chunkId[4];  // "00dc" or "01wb"
    uint32_t flags;      // as in idx1
    uint32_t offset;     // absolute file offset of the chunk header
    uint32_t length;     // data bytes, the pad byte not counted
    uint32_t timestamp;  // ms, video only
};

#pragma pack(pop)

static_assert(sizeof(AVI_VIDEO_PARAMS) == 12);
static_assert(sizeof(AVI_AUDIO_PARAMS) == 16);
static_assert(sizeof(AVI_INDEX_ENTRY) == 16);
static_assert(sizeof(AVI_JOURNAL_ENTRY) == 20);

// Error codes.
inline constexpr uint32_t kAviErrArgument = 0x80000001;  // null argument, no open file, late parameters
inline constexpr uint32_t kAviErrContext = 0x80000002;   // reader: null context
inline constexpr uint32_t kAviErrNoMemory = 0x80000003;
inline constexpr uint32_t kAviErrSeek = 0x8000000A;        // reader: seek beyond the duration
inline constexpr uint32_t kAviErrOpen = 0x80000012;        // empty path or the file cannot be opened
inline constexpr uint32_t kAviErrEndOfData = 0x80000013;   // reader: end of data or unknown chunk
inline constexpr uint32_t kAviErrShortWrite = 0x80000016;  // a header or chunk not written in full
inline constexpr uint32_t kAviErrBadHeader = 0x80000017;   // reader: header unreadable

// Fixed file offsets.
inline constexpr uint32_t kAviRiffSizeOffset = 4;
inline constexpr uint32_t kAviHdrlSizeOffset = 16;
inline constexpr uint32_t kAviUsecPerFrameOffset = 32;
inline constexpr uint32_t kAviTotalFramesOffset = 48;
inline constexpr uint32_t kAviWidthOffset = 64;
inline constexpr uint32_t kAviHeightOffset = 68;
inline constexpr uint32_t kAviVideoHandlerOffset = 112;
inline constexpr uint32_t kAviVideoRateOffset = 132;
inline constexpr uint32_t kAviVideoLengthOffset = 140;
inline constexpr uint32_t kAviAudioHandlerOffset = 236;
inline constexpr uint32_t kAviAudioLengthOffset = 264;
inline constexpr uint32_t kAviAudioFormatOffset = 296;
inline constexpr uint32_t kAviMoviSizeOffset = 318;
inline constexpr uint32_t kAviFirstChunkOffset = 326;
inline constexpr uint32_t kAviHdrlSize = 294;

inline constexpr uint32_t kAviMaxIndexEntries = 350000;
inline constexpr uint32_t kAviKeyFrameFlag = 16;

inline constexpr char kAviVideoChunkId[4] = {'0', '0', 'd', 'c'};
inline constexpr char kAviAudioChunkId[4] = {'0', '1', 'w', 'b'};

// The journal: kAviJournalMagic, then one entry per chunk, each written before its chunk and in file
// order. It lives from the header's write to a finish that succeeded, so a journal beside a file says
// that the file was never finished. Its name hides it from folder listings and keeps the recording's
// name behind a dot.
inline constexpr char kAviJournalMagic[4] = {'A', 'V', 'J', '1'};
inline std::string AviJournalPath(const std::string& aviPath) {
    const size_t name = aviPath.rfind('/') + 1;  // 0 for a bare name
    return aviPath.substr(0, name) + "." + aviPath.substr(name) + ".journal";
}

// A little-endian 32-bit field of the file, read from or written to its four bytes.
inline uint32_t AviGetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void AviPutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Chunk types of AviWriter_WriteChunk.
enum : int { kAviChunkKeyFrame = 0, kAviChunkVideo = 1, kAviChunkAudio = 2 };
