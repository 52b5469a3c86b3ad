#include "media/avi_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "test_support.h"
#include "whole_avi.h"

namespace {

std::string Tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

struct AviFile {
    AVI_WRITER* avi = nullptr;
    std::string path;
    explicit AviFile(const std::string& dir, int16_t codecFlag = 1) : path(dir + "/t.avi") {
        EXPECT_EQ(AviWriter_Create(&avi, path.c_str()), 0u);
        const AVI_VIDEO_PARAMS v{0, 25, 704, 576};
        const AVI_AUDIO_PARAMS a{
            codecFlag, 1, 8000, codecFlag == 1 ? 2000 : 8000, 1, int16_t(codecFlag == 1 ? 2 : 8)};
        EXPECT_EQ(AviWriter_SetVideoParams(avi, &v), 0u);
        EXPECT_EQ(AviWriter_SetAudioParams(avi, &a), 0u);
        EXPECT_EQ(AviWriter_WriteHeader(avi), 0u);
    }
    ~AviFile() { AviWriter_Destroy(avi); }
};

}  // namespace

TEST(AviWriter, HeaderChunksAndIndexSitAtTheirFixedPlaces) {
    CTempDir dir;
    AviFile f(dir.Path());
    const uint8_t video[5] = {1, 2, 3, 4, 5};
    std::vector<uint8_t> audio(321, 9);
    // 80 frames over 4,000 ms: the measured rate (20) replaces the configured 25.
    for (uint32_t i = 0; i < 80; ++i) {
        ASSERT_EQ(AviWriter_WriteChunk(f.avi, video, 5, i % 25 == 0 ? kAviChunkKeyFrame : kAviChunkVideo,
                                       1000 + i * 4000 / 79),
                  0u);
    }
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, audio.data(), 321, kAviChunkAudio, 0), 0u);
    // Parameters cannot change once the file is open.
    const AVI_VIDEO_PARAMS v{0, 30, 1, 1};
    EXPECT_EQ(AviWriter_SetVideoParams(f.avi, &v), kAviErrArgument);
    ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
    EXPECT_EQ(AviWriter_WriteChunk(f.avi, video, 5, 1, 0), kAviErrArgument);

    const auto b = Slurp(f.path);
    ASSERT_GT(b.size(), 400u);
    EXPECT_EQ(Tag(b, 0), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(Tag(b, 8), "AVI ");
    EXPECT_EQ(U32(b, kAviHdrlSizeOffset), kAviHdrlSize);
    EXPECT_EQ(U32(b, kAviUsecPerFrameOffset), 1000000u / 20);
    EXPECT_EQ(U32(b, 44), 0x130u);
    EXPECT_EQ(U32(b, kAviTotalFramesOffset), 80u);
    EXPECT_EQ(U32(b, kAviWidthOffset), 704u);
    EXPECT_EQ(U32(b, kAviHeightOffset), 576u);
    EXPECT_EQ(Tag(b, kAviVideoHandlerOffset), "x264");
    EXPECT_EQ(U32(b, kAviVideoRateOffset), 20u);
    EXPECT_EQ(U32(b, kAviVideoLengthOffset), 80u);
    EXPECT_EQ(Tag(b, 188), "H264");
    EXPECT_EQ(Tag(b, kAviAudioHandlerOffset), "g726");
    EXPECT_EQ(U32(b, 252), 4u);
    EXPECT_EQ(U32(b, kAviAudioLengthOffset), 321u);
    EXPECT_EQ(b[kAviAudioFormatOffset], 69);
    EXPECT_EQ(Tag(b, 314), "LIST");
    EXPECT_EQ(Tag(b, 322), "movi");
    // Chunks step by size + 8; the odd audio chunk is padded with one zero byte.
    size_t pos = kAviFirstChunkOffset;
    std::vector<size_t> offsets;
    for (int i = 0; i < 81; ++i) {
        offsets.push_back(pos);
        pos += 8 + U32(b, pos + 4);
    }
    EXPECT_EQ(Tag(b, offsets[80]), "01wb");
    EXPECT_EQ(U32(b, offsets[80] + 4), 322u);
    EXPECT_EQ(b[offsets[80] + 8 + 321], 0);
    EXPECT_EQ(U32(b, kAviMoviSizeOffset), pos - kAviFirstChunkOffset + 4);
    ASSERT_EQ(Tag(b, pos), "idx1");
    EXPECT_EQ(U32(b, pos + 4), 81u * 16);
    for (int i = 0; i < 81; ++i) {
        const size_t e = pos + 8 + 16 * i;
        EXPECT_EQ(U32(b, e + 8), offsets[i]) << i;
        EXPECT_EQ(U32(b, e + 4), i < 80 && i % 25 == 0 ? kAviKeyFrameFlag : 0u) << i;
    }
}

TEST(AviWriter, MeasuredFrameRateIsRoundedNotTruncatedTwice) {
    struct Case {
        uint32_t frames, stepUs;
        uint32_t rate;
    } cases[] = {{60, 33333, 30}, {50, 40000, 25}, {30, 66667, 15}};
    for (const Case& c : cases) {
        CTempDir dir;
        AviFile f(dir.Path());
        for (uint32_t i = 0; i < c.frames; ++i)
            AviWriter_WriteChunk(f.avi, "x", 1, i == 0 ? 0 : 1,
                                 5000 + static_cast<uint32_t>(uint64_t{i} * c.stepUs / 1000));
        ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
        const auto b = Slurp(f.path);
        EXPECT_EQ(U32(b, kAviVideoRateOffset), c.rate) << c.frames;
        EXPECT_EQ(U32(b, kAviUsecPerFrameOffset), 1000000u / c.rate) << c.frames;
    }
}

TEST(AviWriter, EmptyUnfinishedAndOverfullFiles) {
    {
        // No video: the configured rate stays and total frames is 0.
        CTempDir dir;
        AviFile f(dir.Path(), 0);
        ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
        const auto b = Slurp(f.path);
        EXPECT_EQ(U32(b, kAviVideoRateOffset), 25u);
        EXPECT_EQ(U32(b, kAviTotalFramesOffset), 0u);
        EXPECT_EQ(Tag(b, kAviAudioHandlerOffset), "g711");
        EXPECT_EQ(b[kAviAudioFormatOffset], 6);
    }
    {
        // A file never finished keeps zeros in every field finish fills in.
        CTempDir dir;
        AviFile f(dir.Path());
        AviWriter_WriteChunk(f.avi, "abcd", 4, 0, 100);
        std::fflush(f.avi->file);
        const auto b = Slurp(f.path);
        for (uint32_t at : {kAviRiffSizeOffset, kAviTotalFramesOffset, kAviVideoLengthOffset,
                            kAviAudioLengthOffset, kAviMoviSizeOffset})
            EXPECT_EQ(U32(b, at), 0u) << at;
        EXPECT_EQ(b.size(), kAviFirstChunkOffset + 12u);
    }
    {
        // Chunks past the index's capacity are written but not indexed.
        CTempDir dir;
        AviFile f(dir.Path());
        for (uint32_t i = 0; i < kAviMaxIndexEntries + 1; ++i) AviWriter_WriteChunk(f.avi, "ab", 2, 2, 0);
        ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
        const auto b = Slurp(f.path);
        const size_t idx = kAviFirstChunkOffset + (kAviMaxIndexEntries + 1) * 10u;
        EXPECT_EQ(Tag(b, idx), "idx1");
        EXPECT_EQ(U32(b, idx + 4), kAviMaxIndexEntries * 16);
        EXPECT_EQ(U32(b, kAviAudioLengthOffset), (kAviMaxIndexEntries + 1) * 2);
    }
}

TEST(AviWriter, RefusesBadArgumentsAndUnopenablePaths) {
    AVI_WRITER* avi = nullptr;
    EXPECT_EQ(AviWriter_Create(nullptr, "x"), kAviErrArgument);
    EXPECT_EQ(AviWriter_Create(&avi, nullptr), kAviErrArgument);
    ASSERT_EQ(AviWriter_Create(&avi, "/nonexistent-folder/x.avi"), 0u);
    EXPECT_EQ(AviWriter_WriteHeader(avi), kAviErrOpen);
    EXPECT_EQ(AviWriter_WriteChunk(avi, "a", 1, 0, 0), kAviErrArgument);
    EXPECT_EQ(AviWriter_Finish(avi), kAviErrArgument);
    EXPECT_EQ(AviWriter_Destroy(avi), 0u);
    ASSERT_EQ(AviWriter_Create(&avi, ""), 0u);
    EXPECT_EQ(AviWriter_WriteHeader(avi), kAviErrOpen);
    AviWriter_Destroy(avi);
    // A path that does not fit is refused, never cut into another name.
    avi = nullptr;
    EXPECT_EQ(AviWriter_Create(&avi, ("/tmp/" + std::string(255, 'a') + ".avi").c_str()), kAviErrOpen);
    EXPECT_EQ(avi, nullptr);
}

// A chunk cut short (the file size limit) is taken back with its partial bytes: the chunks after it are
// indexed at the offsets where they really are, and the cut chunk has no index entry.
TEST(AviWriter, AShortWriteKeepsTheLaterIndexOffsetsTrue) {
    CTempDir dir;
    AviFile f(dir.Path());
    // Larger than the stream's buffer, so the chunk goes to the kernel at once and the limit cuts it.
    std::vector<uint8_t> data(600000, 0x11);
    ASSERT_EQ(AviWriter_Flush(f.avi), 0u);
    CFileSizeLimit limit(kAviFirstChunkOffset + 1000);
    ASSERT_TRUE(limit.Set());
    const uint32_t cut = AviWriter_WriteChunk(f.avi, data.data(), 600000, kAviChunkKeyFrame, 0);
    limit.Lift();
    EXPECT_EQ(cut, kAviErrShortWrite);
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, data.data(), 50, kAviChunkVideo, 40), 0u);
    ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
    const auto b = Slurp(f.path);
    // Find idx1 from the end: its entries follow the 8-byte head.
    size_t at = b.size();
    for (size_t i = kAviFirstChunkOffset; i + 8 <= b.size(); ++i)
        if (Tag(b, i) == "idx1") at = i;
    ASSERT_LT(at, b.size());
    const uint32_t entries = U32(b, at + 4) / 16;
    ASSERT_GE(entries, 1u);
    const uint32_t last = U32(b, at + 8 + 16 * (entries - 1) + 8);
    ASSERT_LT(last + 8, b.size()) << entries << " entries, idx1 at " << at;
    EXPECT_EQ(Tag(b, last), "00dc");
    EXPECT_EQ(U32(b, last + 4), 50u);
    EXPECT_EQ(last + 8 + 50, at);  // the last chunk ends where idx1 begins
}

// Readers take a set movi size for a finished file and read its idx1. A close whose idx1 does not reach
// the file whole (the file size limit here; a full disk or a kill alike) must leave the movi size 0, so
// the file still reads as unfinished and is walked; before, the counts and the movi size were written
// first and such a file claimed an index it did not have.
TEST(AviWriter, AFinishWhoseIndexIsCutLeavesTheFileMarkedUnfinished) {
    CTempDir dir;
    AviFile f(dir.Path());
    std::vector<uint8_t> data(300, 0x33);
    for (uint32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(AviWriter_WriteChunk(f.avi, data.data(), 300,
                                       i % 25 == 0 ? kAviChunkKeyFrame : kAviChunkVideo, 40 * i),
                  0u);
    ASSERT_EQ(AviWriter_Flush(f.avi), 0u);
    const uint32_t chunksEnd = f.avi->fileLength;
    CFileSizeLimit limit(chunksEnd + 8 + 16 * 1000);  // half of the 2000 index entries fit
    ASSERT_TRUE(limit.Set());
    const uint32_t finished = AviWriter_Finish(f.avi);
    limit.Lift();
    EXPECT_EQ(finished, kAviErrShortWrite);
    const auto b = Slurp(f.path);
    ASSERT_LT(b.size(), chunksEnd + 8 + 16 * 2000u);
    EXPECT_EQ(U32(b, kAviMoviSizeOffset), 0u);
    // Its journal stays, so the next start knows the file as unfinished.
    EXPECT_TRUE(std::filesystem::exists(AviJournalPath(f.path)));
    // Written whole, the same file carries its sizes.
    CTempDir other;
    AviFile whole(other.Path());
    for (uint32_t i = 0; i < 2000; ++i)
        AviWriter_WriteChunk(whole.avi, data.data(), 300, i % 25 == 0 ? kAviChunkKeyFrame : kAviChunkVideo,
                             40 * i);
    ASSERT_EQ(AviWriter_Finish(whole.avi), 0u);
    const auto w = Slurp(whole.path);
    EXPECT_EQ(U32(w, kAviMoviSizeOffset), chunksEnd - kAviFirstChunkOffset + 4);
    EXPECT_EQ(U32(w, kAviRiffSizeOffset), w.size() - 8);
    EXPECT_EQ(w.size(), chunksEnd + 8 + 16 * 2000u);
}

// Beside the file it writes, the writer keeps a journal of what only it knows and a close needs: after
// its magic, each chunk's id, idx1 flags, offset, data length without the pad byte and timestamp, in the
// kernel before any byte of the chunk. A finish that succeeds removes it.
TEST(AviWriter, TheJournalHoldsEveryChunkUntilTheFileIsFinished) {
    CTempDir dir;
    AviFile f(dir.Path());
    const std::string journal = AviJournalPath(f.path);
    EXPECT_EQ(journal, dir.Path() + "/.t.avi.journal");
    const uint8_t data[7] = {0, 0, 1, 0x65, 1, 2, 3};
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, data, 7, kAviChunkKeyFrame, 1000), 0u);
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, data, 4, kAviChunkAudio, 0), 0u);
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, data, 5, kAviChunkVideo, 1040), 0u);
    const auto j = Slurp(journal);
    ASSERT_EQ(j.size(), 4 + 3 * sizeof(AVI_JOURNAL_ENTRY));
    EXPECT_EQ(Tag(j, 0), "AVJ1");
    const struct {
        const char* id;
        uint32_t flags, offset, length, timestamp;
    } entries[] = {{"00dc", kAviKeyFrameFlag, kAviFirstChunkOffset, 7, 1000},
                   {"01wb", 0, kAviFirstChunkOffset + 16, 4, 0},
                   {"00dc", 0, kAviFirstChunkOffset + 16 + 12, 5, 1040}};
    for (size_t i = 0; i < std::size(entries); ++i) {
        const size_t at = 4 + i * sizeof(AVI_JOURNAL_ENTRY);
        EXPECT_EQ(Tag(j, at), entries[i].id) << i;
        EXPECT_EQ(U32(j, at + 4), entries[i].flags) << i;
        EXPECT_EQ(U32(j, at + 8), entries[i].offset) << i;
        EXPECT_EQ(U32(j, at + 12), entries[i].length) << i;
        EXPECT_EQ(U32(j, at + 16), entries[i].timestamp) << i;
    }
    ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A write that fails part-way (the file size limit here; a full disk, a quota or an I/O error alike)
// loses what the stream buffered, also chunks it had accepted. Those chunks are taken back: the file
// ends after its last whole chunk, the chunks that follow are written and indexed there, and the close
// makes a whole file of exactly the chunks in it. Before, the writer went on counting the lost bytes:
// later chunks landed at the real end while idx1 placed them at the counted one.
TEST(AviWriter, AWriteThatFailsTakesBackTheChunksThatDidNotReachTheFile) {
    constexpr uint32_t kVideoBytes = 1000, kAudioBytes = 999;  // both 1008 bytes in the file
    auto write = [&](AVI_WRITER* avi, uint32_t seq) {
        std::vector<uint8_t> data(seq % 2 == 0 ? kVideoBytes : kAudioBytes, 0x44);
        std::memcpy(data.data(), &seq, sizeof seq);
        const int type = seq % 2 != 0 ? kAviChunkAudio : seq % 8 == 0 ? kAviChunkKeyFrame : kAviChunkVideo;
        return AviWriter_WriteChunk(avi, data.data(), static_cast<uint32_t>(data.size()), type, 40 * seq);
    };
    struct Case {
        const char* name;
        bool byFlush;  // else by a chunk too large for the stream's buffer, which sends the buffer first
    } cases[] = {{"a flush", true}, {"a chunk the stream cannot buffer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        AviFile f(dir.Path());
        for (uint32_t seq = 0; seq < 24; ++seq) ASSERT_EQ(write(f.avi, seq), 0u);
        // What the stream still buffers is lost, and with it the end of the chunk it cuts.
        const uint64_t inKernel = std::filesystem::file_size(f.path);
        uint32_t whole = 0;
        while (kAviFirstChunkOffset + (whole + 1) * 1008ull <= inKernel) ++whole;
        ASSERT_LT(whole, 24u);
        {
            CFileSizeLimit limit(inKernel);
            ASSERT_TRUE(limit.Set());
            if (c.byFlush) {
                EXPECT_EQ(AviWriter_Flush(f.avi), kAviErrShortWrite);
            } else {
                std::vector<uint8_t> large(300 * 1024, 0x55);
                EXPECT_EQ(AviWriter_WriteChunk(f.avi, large.data(), 300 * 1024, kAviChunkVideo, 960),
                          kAviErrShortWrite);
            }
        }
        for (uint32_t seq = 24; seq < 29; ++seq) ASSERT_EQ(write(f.avi, seq), 0u);
        ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
        EXPECT_FALSE(std::filesystem::exists(AviJournalPath(f.path)));

        const WholeAvi avi = CheckWholeAvi(f.path);
        ASSERT_EQ(avi.error, "");
        const auto b = Slurp(f.path);
        std::vector<uint32_t> seqs, expected;
        for (uint32_t offset : avi.offsets) seqs.push_back(U32(b, offset + 8));
        for (uint32_t seq = 0; seq < 29; seq = seq + 1 == whole ? 24 : seq + 1) expected.push_back(seq);
        EXPECT_EQ(seqs, expected);
        uint32_t video = 0, audio = 0;
        for (uint32_t seq : expected) (seq % 2 == 0 ? video : audio) += 1;
        EXPECT_EQ(U32(b, kAviTotalFramesOffset), video);
        EXPECT_EQ(U32(b, kAviAudioLengthOffset), audio * kAudioBytes);
        EXPECT_EQ(U32(b, kAviMoviSizeOffset), 4 + expected.size() * 1008u);
    }
}

// A chunk whose data reached the file whole and only its pad byte did not is kept, as the start-up
// recovery keeps it: the next chunk goes where the pad byte ends, and the byte in between reads as the
// zero it is. Before, the chunk was taken back and its frame lost.
TEST(AviWriter, AFailedWriteKeepsAChunkMissingOnlyItsPadByte) {
    CTempDir dir;
    AviFile f(dir.Path());
    std::vector<uint8_t> even(1000, 0x21), odd(999, 0x22);
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, even.data(), 1000, kAviChunkKeyFrame, 0), 0u);
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, even.data(), 1000, kAviChunkVideo, 40), 0u);
    ASSERT_EQ(AviWriter_Flush(f.avi), 0u);
    const uint64_t padAt = std::filesystem::file_size(f.path) + 8 + 999;
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, odd.data(), 999, kAviChunkAudio, 0), 0u);
    {
        CFileSizeLimit limit(padAt);
        ASSERT_TRUE(limit.Set());
        EXPECT_EQ(AviWriter_Flush(f.avi), kAviErrShortWrite);
    }
    ASSERT_EQ(AviWriter_WriteChunk(f.avi, even.data(), 1000, kAviChunkVideo, 80), 0u);
    ASSERT_EQ(AviWriter_Finish(f.avi), 0u);
    const WholeAvi avi = CheckWholeAvi(f.path);
    ASSERT_EQ(avi.error, "");
    ASSERT_EQ(avi.chunks, 4u);
    const auto b = Slurp(f.path);
    EXPECT_EQ(Tag(b, avi.offsets[2]), "01wb");
    EXPECT_EQ(U32(b, avi.offsets[2] + 4), 1000u);
    EXPECT_EQ(b[padAt], 0);
    EXPECT_EQ(avi.offsets[3], padAt + 1);
    EXPECT_EQ(U32(b, kAviAudioLengthOffset), 999u);
}

// A finish whose own flush fails loses the chunks the stream still held. The file is finished whole with
// those that reached it, its journal goes, and the finish reports the loss; before, it returned success.
TEST(AviWriter, AFinishWhoseFlushLosesChunksFinishesTheFileWholeAndFails) {
    CTempDir dir;
    AviFile f(dir.Path());
    std::vector<uint8_t> data(4000, 0x31);
    for (uint32_t i = 0; i < 24; ++i)
        ASSERT_EQ(AviWriter_WriteChunk(f.avi, data.data(), 4000, i % 25 == 0 ? kAviChunkKeyFrame : kAviChunkVideo,
                                       40 * i),
                  0u);
    // The limit cuts the first chunk that reaches past what is in the kernel, 8 bytes before its end,
    // which leaves room there for the idx1 of the chunks before it.
    const uint64_t inKernel = std::filesystem::file_size(f.path);
    uint32_t kept = 0;
    while (kAviFirstChunkOffset + kept * 4008ull + 4000 <= inKernel) ++kept;
    ASSERT_LT(kept, 24u) << "every chunk is in the kernel";
    uint32_t finished = 0;
    {
        CFileSizeLimit limit(kAviFirstChunkOffset + kept * 4008ull + 4000);
        ASSERT_TRUE(limit.Set());
        finished = AviWriter_Finish(f.avi);
    }
    EXPECT_EQ(finished, kAviErrShortWrite);
    const WholeAvi avi = CheckWholeAvi(f.path);
    EXPECT_EQ(avi.error, "");
    EXPECT_EQ(avi.chunks, kept);
    EXPECT_FALSE(std::filesystem::exists(AviJournalPath(f.path)));
}

namespace {

// AviWriter_WriteHeader on a thread of its own; one stuck on a pipe is released by opening the pipe's
// other end, and reported.
uint32_t WriteHeaderUnstuck(AVI_WRITER* avi, const std::string& journal) {
    auto result = std::async(std::launch::async, [avi] { return AviWriter_WriteHeader(avi); });
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return result.get();
    ADD_FAILURE() << "the header's write waits on the pipe in the journal's place";
    const int reader = open(journal.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const uint32_t r = result.get();
    close(reader);
    return r;
}

}  // namespace

// Whatever holds the journal's name when a file starts is not the writer's to use: a pipe (read or not)
// is neither waited on nor written, a link to another file of the user is neither followed nor emptied.
// The file is not started, as when no journal can be made. Before, a pipe nobody read hung the start
// (and with it the record writer, which starts files under its lock), and a hard link was emptied.
TEST(AviWriter, WhatHoldsTheJournalsNameIsNeverWaitedOnFollowedOrEmptied) {
    enum Kind { kPipe, kReadPipe, kSymlink, kHardLink };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"a pipe nobody reads", kPipe},
                 {"a pipe someone reads", kReadPipe},
                 {"a symbolic link to another file", kSymlink},
                 {"a hard link to another file", kHardLink}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string path = dir.Path() + "/t.avi", journal = AviJournalPath(path);
        const std::string other = dir.Path() + "/other";
        std::ofstream(other) << "another file";
        int reader = -1;
        if (c.kind == kPipe || c.kind == kReadPipe) {
            ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
            if (c.kind == kReadPipe) reader = open(journal.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else if (c.kind == kSymlink) {
            std::filesystem::create_symlink(other, journal);
        } else {
            std::filesystem::create_hard_link(other, journal);
        }
        AVI_WRITER* avi = nullptr;
        ASSERT_EQ(AviWriter_Create(&avi, path.c_str()), 0u);
        EXPECT_EQ(WriteHeaderUnstuck(avi, journal), kAviErrOpen);
        EXPECT_EQ(AviWriter_WriteChunk(avi, "x", 1, kAviChunkKeyFrame, 0), kAviErrArgument);
        AviWriter_Destroy(avi);
        if (reader >= 0) {
            char got[8];
            EXPECT_LE(read(reader, got, sizeof got), 0) << "written into the pipe";
            close(reader);
        }
        const auto left = Slurp(other);
        EXPECT_EQ(std::string(left.begin(), left.end()), "another file");
    }
}
