// The AVI reader against small files written from the byte layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures.h"
#include "media/avi_writer.h"
#include "media/avi_reader.h"

namespace fs = std::filesystem;

namespace {

class AviReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("avi_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const Bytes& bytes) {
        std::string path = (dir / "clip.avi").string();
        WriteBytes(path, bytes);
        return path;
    }

    struct Read {
        int type;
        int64_t timestamp;
        int key;
        Bytes data;
    };
    // Every frame until the reader reports the end.
    static std::vector<Read> ReadAll(AVI_READER* r) {
        std::vector<Read> out;
        AVI_FRAME f{};
        while (AviReader_ReadFrame(r, &f) == 0)
            out.push_back({f.type, f.timestamp, f.keyFlag, Bytes(f.data, f.data + f.length)});
        return out;
    }

    fs::path dir;
};

// Ten video frames (a key frame every fifth) with an audio chunk after each video frame.
std::vector<AviChunk> Clip(int videoFrames = 10) {
    std::vector<AviChunk> chunks;
    for (int i = 0; i < videoFrames; ++i) {
        chunks.push_back(VideoChunk(i % 5 == 0, 100 + i, static_cast<uint8_t>(i)));
        chunks.push_back(AudioChunk(41, static_cast<uint8_t>(0x80 + i)));  // odd: padded on disk
    }
    return chunks;
}

// 25 frames a second of 704 x 576, mono G.726 at 8000 Hz and 2000 bytes a second.
void ExpectClipFormat(AVI_READER* r) {
    AVI_INFO info{};
    ASSERT_EQ(AviReader_GetInfo(r, &info), 0u);
    EXPECT_EQ(info.fps, 25);
    EXPECT_EQ(info.width, 704);
    EXPECT_EQ(info.height, 576);
    EXPECT_EQ(info.audioCodec, 1);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 8000);
    EXPECT_EQ(info.byteRate, 2000);
}

TEST_F(AviReaderTest, FinishedFileDeliversEveryChunkWithTimestampsAndInfo) {
    auto chunks = Clip();
    std::string path = Write(MakeAvi(chunks));
    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
    ExpectClipFormat(r);
    EXPECT_EQ(r->durationMs, 9 * 40);  // time of the last video chunk

    auto frames = ReadAll(r);
    ASSERT_EQ(frames.size(), chunks.size());  // the last video frame too
    int video = 0, audio = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Read& f = frames[i];
        Bytes expected = chunks[i].data;
        if (expected.size() & 1) expected.push_back(0);  // the size on disk counts the pad byte
        EXPECT_EQ(f.data, expected) << i;
        if (chunks[i].video) {
            EXPECT_EQ(f.type, 1);
            EXPECT_EQ(f.timestamp, (++video) * 40 * 10000);  // the first frame is 40 ms, not 0
            EXPECT_EQ(f.key, (video - 1) % 5 == 0 ? 1 : 0);
        } else {
            EXPECT_EQ(f.type, 2);
            EXPECT_EQ(f.timestamp, (++audio) * 20 * 10000);
        }
    }
    EXPECT_EQ(AviReader_Close(r), 0u);
}

TEST_F(AviReaderTest, SeekGoesToFirstKeyFrameAtOrAfterTime) {
    std::string path = Write(MakeAvi(Clip()));
    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
    auto offsets = AviChunkOffsets(Clip());
    struct Case {
        int ms;
        uint32_t result;
        int64_t offset;  // expected position afterwards (-1: unchanged)
    };
    // Key frames at 0 ms (chunk 0) and 200 ms (chunk 10); duration 360 ms.
    const Case cases[] = {
        {0, 0, static_cast<int64_t>(offsets[0])},
        {-5, 0, static_cast<int64_t>(offsets[0])},
        {1, 0, static_cast<int64_t>(offsets[10])},
        {200, 0, static_cast<int64_t>(offsets[10])},
        {201, kAviSeekNoKeyFrame, -1},
        {361, kAviErrSeek, -1},
    };
    for (const Case& c : cases) {
        r->position = 12345;
        EXPECT_EQ(AviReader_SeekTime(r, c.ms), c.result) << c.ms;
        EXPECT_EQ(r->position, c.offset < 0 ? 12345 : c.offset) << c.ms;
    }
    ASSERT_EQ(AviReader_SeekTime(r, 150), 0u);
    AVI_FRAME f{};
    ASSERT_EQ(AviReader_ReadFrame(r, &f), 0u);
    EXPECT_EQ(f.timestamp, 240 * 10000);  // the clock restarts at the key frame's time (200 ms)
    EXPECT_EQ(f.keyFlag, 1);
    AviReader_Close(r);
}

TEST_F(AviReaderTest, UnfinishedFileIsIndexedInMemoryAndLeftUntouched) {
    AviOptions o;
    o.finished = false;
    Bytes bytes = MakeAvi(Clip(), o);
    std::string path = Write(bytes);
    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
    EXPECT_TRUE(r->indexValid);
    EXPECT_EQ(r->durationMs, 360);
    ASSERT_EQ(r->keyFrames.size(), 2u);
    EXPECT_EQ(r->keyFrames[1].timeMs, 200);
    EXPECT_EQ(ReadAll(r).size(), 20u);
    AviReader_Close(r);
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(AviReaderTest, DamagedFilesEndCleanly) {
    auto chunks = Clip();
    Bytes finished = MakeAvi(chunks);
    AviOptions o;
    o.finished = false;
    Bytes unfinished = MakeAvi(chunks, o);
    auto offsets = AviChunkOffsets(chunks);
    size_t last = offsets.back();

    struct Case {
        const char* what;
        Bytes bytes;
        size_t frames;  // frames delivered before the end
    };
    std::vector<Case> cases;
    // The last chunk cut short (a recording torn off mid-write).
    cases.push_back(
        {"truncated", Bytes(unfinished.begin(), unfinished.begin() + last + 20), chunks.size() - 1});
    // A garbage size in the middle: the chunk is lost, the walk goes on at the next one, and nothing is
    // read past the end of the file.
    Bytes garbage = unfinished;
    PutLe32(&garbage, offsets[6] + 4, 0xFFFFFFF0u);
    cases.push_back({"garbage size", garbage, chunks.size() - 1});
    // A size just past the end of the file.
    Bytes past = unfinished;
    PutLe32(&past, last + 4, static_cast<uint32_t>(unfinished.size() - last));
    cases.push_back({"size past end", past, chunks.size() - 1});
    // The movi size points outside the file: no idx1 there, so the chunks are walked.
    Bytes noIdx = finished;
    PutLe32(&noIdx, 318, 0x7FFFFFF0u);
    cases.push_back({"idx1 outside", noIdx, chunks.size()});
    // An unknown code where a chunk should be: stepped over as damage.
    Bytes unknown = unfinished;
    memcpy(unknown.data() + offsets[4], "JUNK", 4);
    cases.push_back({"unknown chunk", unknown, chunks.size() - 1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Write(c.bytes);
        AVI_READER* r = nullptr;
        ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
        EXPECT_EQ(ReadAll(r).size(), c.frames);
        AviReader_SeekTime(r, 0);
        AviReader_Close(r);
    }
}

TEST_F(AviReaderTest, IndexEntriesOutsideTheFileAreIgnored) {
    auto chunks = Clip();
    Bytes bytes = MakeAvi(chunks);
    // The second key frame's idx1 entry (chunk 10) points far outside the file.
    size_t idx = bytes.size() - chunks.size() * 16;
    PutLe32(&bytes, idx + 10 * 16 + 8, 0x7FFFFF00u);
    std::string path = Write(bytes);
    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
    ASSERT_EQ(r->keyFrames.size(), 1u);
    EXPECT_EQ(AviReader_SeekTime(r, 100), kAviSeekNoKeyFrame);
    EXPECT_EQ(ReadAll(r).size(), chunks.size());
    AviReader_Close(r);
}

TEST_F(AviReaderTest, ShortChunksAreNeverKeyFrames) {
    std::vector<AviChunk> chunks = {VideoChunk(true, 20, 1), VideoChunk(false, 4, 2), VideoChunk(false, 0, 3),
                                    AudioChunk(2, 4)};
    chunks[1].data = {0, 0, 0, 1};  // a start code and nothing else
    AviOptions o;
    o.finished = false;
    std::string path = Write(MakeAvi(chunks, o));
    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
    EXPECT_EQ(r->keyFrames.size(), 1u);
    auto frames = ReadAll(r);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].key, 0);
    EXPECT_EQ(frames[2].data.size(), 0u);
    AviReader_Close(r);
}

TEST_F(AviReaderTest, MoreThan25000KeyFramesAreAllReadAndSeekable) {
    const int n = 25010;
    std::vector<AviChunk> chunks;
    for (int i = 0; i < n; ++i) chunks.push_back(VideoChunk(true, 6, 0));
    std::string path = Write(MakeAvi(chunks));
    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
    EXPECT_EQ(r->durationMs, int64_t{n - 1} * 40);
    ASSERT_EQ(AviReader_SeekTime(r, 25005 * 40), 0u);
    AVI_FRAME f{};
    ASSERT_EQ(AviReader_ReadFrame(r, &f), 0u);
    // Past 429,496 ms a 32-bit count of 100-ns units would have wrapped.
    EXPECT_EQ(f.timestamp, int64_t{25006} * 40 * 10000);
    ASSERT_EQ(AviReader_SeekTime(r, 0), 0u);
    int count = 0;
    while (AviReader_ReadFrame(r, &f) == 0) ++count;
    EXPECT_EQ(count, n);
    AviReader_Close(r);
}

TEST_F(AviReaderTest, ForeignFilesAreRefused) {
    struct Case {
        const char* what;
        AviOptions options;
        size_t cut;  // keep only this many bytes (0: all)
        uint32_t result;
    };
    AviOptions h264, pcm, zeroRate;
    h264.videoHandler = "H264";
    pcm.audioHandler = "pcm ";
    std::vector<Case> cases = {{"video handler H264", h264, 0, kAviErrArgument},
                               {"audio handler", pcm, 0, kAviErrArgument},
                               {"short header", {}, 200, kAviErrBadHeader}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = MakeAvi(Clip(2), c.options);
        if (c.cut) b.resize(c.cut);
        std::string path = Write(b);
        AVI_READER* r = reinterpret_cast<AVI_READER*>(1);
        EXPECT_EQ(AviReader_Open(&r, path.c_str()), c.result);
        EXPECT_EQ(r, nullptr);
    }
    // No time per frame, or a stream header of another size.
    for (uint32_t at : {32u, 104u, 228u}) {
        Bytes b = MakeAvi(Clip(2));
        PutLe32(&b, at, at == 32 ? 0 : 40);
        std::string path = Write(b);
        AVI_READER* r = nullptr;
        EXPECT_EQ(AviReader_Open(&r, path.c_str()), kAviErrBadHeader) << at;
    }
    AVI_READER* r = nullptr;
    EXPECT_EQ(AviReader_Open(&r, (dir / "missing.avi").c_str()), kAviErrOpen);
    EXPECT_EQ(AviReader_ReadFrame(nullptr, nullptr), kAviErrContext);
}

TEST_F(AviReaderTest, OddChunkSizesSkipTheirPadByte) {
    // A writer that counts only the data in the header still pads it on disk.
    auto chunks = Clip(3);
    AviOptions o;
    o.finished = false;
    Bytes bytes = MakeAvi(chunks, o);
    auto offsets = AviChunkOffsets(chunks);
    PutLe32(&bytes, offsets[1] + 4, 41);
    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, Write(bytes).c_str()), 0u);
    auto frames = ReadAll(r);
    ASSERT_EQ(frames.size(), chunks.size());
    EXPECT_EQ(frames[1].data, chunks[1].data);
    EXPECT_EQ(frames[2].type, 1);
    EXPECT_TRUE(std::equal(chunks[2].data.begin(), chunks[2].data.end(), frames[2].data.begin()));
    AviReader_Close(r);
}

TEST_F(AviReaderTest, FileOfTheEngineWriterReadsBack) {
    std::string path = (dir / "engine.avi").string();
    AVI_WRITER* w = nullptr;
    ASSERT_EQ(AviWriter_Create(&w, path.c_str()), 0u);
    const AVI_VIDEO_PARAMS video{0, 25, 704, 576};
    const AVI_AUDIO_PARAMS audio{1, 1, 8000, 2000, 1, 2};
    ASSERT_EQ(AviWriter_SetVideoParams(w, &video), 0u);
    ASSERT_EQ(AviWriter_SetAudioParams(w, &audio), 0u);
    ASSERT_EQ(AviWriter_WriteHeader(w), 0u);
    std::vector<AviChunk> chunks;
    for (int i = 0; i < 30; ++i) {
        chunks.push_back(VideoChunk(i % 10 == 0, 200 + i, static_cast<uint8_t>(i)));
        chunks.push_back(AudioChunk(41, static_cast<uint8_t>(0x80 + i)));
    }
    int videoIndex = 0;
    for (const AviChunk& c : chunks) {
        int type = !c.video ? kAviChunkAudio : (videoIndex % 10 == 0 ? kAviChunkKeyFrame : kAviChunkVideo);
        ASSERT_EQ(AviWriter_WriteChunk(w, c.data.data(), static_cast<uint32_t>(c.data.size()), type,
                                       static_cast<uint32_t>(videoIndex * 40)),  // from 0: a valid first stamp
                  0u);
        if (c.video) ++videoIndex;
    }
    ASSERT_EQ(AviWriter_Destroy(w), 0u);  // finishes the file

    AVI_READER* r = nullptr;
    ASSERT_EQ(AviReader_Open(&r, path.c_str()), 0u);
    ExpectClipFormat(r);
    EXPECT_TRUE(r->indexValid);  // from the writer's idx1
    ASSERT_EQ(r->keyFrames.size(), 3u);
    EXPECT_EQ(r->keyFrames[2].timeMs, 800);
    EXPECT_EQ(r->durationMs, 29 * 40);

    auto frames = ReadAll(r);
    ASSERT_EQ(frames.size(), chunks.size());
    int v = 0, a = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes expected = chunks[i].data;
        if (expected.size() & 1) expected.push_back(0);  // the writer counts the pad byte
        EXPECT_EQ(frames[i].data, expected);
        EXPECT_EQ(frames[i].type, chunks[i].video ? 1 : 2);
        EXPECT_EQ(frames[i].timestamp, chunks[i].video ? ++v * 400000 : ++a * 200000);
        if (chunks[i].video) {
            EXPECT_EQ(frames[i].key, (v - 1) % 10 == 0 ? 1 : 0);
        }
    }
    // Seeking uses the writer's key frames.
    ASSERT_EQ(AviReader_SeekTime(r, 500), 0u);
    AVI_FRAME f{};
    ASSERT_EQ(AviReader_ReadFrame(r, &f), 0u);
    EXPECT_EQ(f.timestamp, 21 * 400000);
    EXPECT_EQ(Bytes(f.data, f.data + f.length), chunks[40].data);
    AviReader_Close(r);
}

}  // namespace
