// The stamp camsim puts into every picture: its bytes, what the reader refuses, and the live streams
// (main and sub, key frames, forced key frames, a restarted stream) carrying it in pictures that still
// decode.
#include "tools/camsim/frame_stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/media_format.h"
#include "sdk/devproto/device_protocol.h"
#include "tools/camsim/stream_source.h"
#include "tools/camsim/tests/sim_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1e, 0x8c, 0x8d, 0x40};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
const Bytes kIdr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x00, 0x03, 0x00, 0x21};
const Bytes kSlice = {0, 0, 0, 1, 0x41, 0x9a, 0x02, 0x00, 0x00, 0x03, 0x01};
// An encoder's own user data (another UUID) in front of the slice, as libx264 sends its version.
const Bytes kOtherUserData = {0,    0,    0,    1,    6,    5,    18,   0xdc, 0x45, 0xe9, 0xbd, 0xe6, 0xd9,
                              0x48, 0xb7, 0x96, 0x2c, 0xd8, 0x20, 0xd9, 0x23, 0xee, 0xef, 'x',  '9',  0x80};
const Bytes kUuid = {0xc4, 0x1d, 0x7a, 0x2e, 0x93, 0x5b, 0x4f, 0x08,
                     0xb6, 0xe1, 0x52, 0x0d, 0x8c, 0x37, 0xa9, 0xf4};

// The NAL units of an Annex B picture (header byte on, start codes and trailing zeros off).
std::vector<Bytes> Nals(const Bytes& p) {
    std::vector<Bytes> nals;
    size_t i = 0;
    auto startCode = [&](size_t at) {
        return at + 3 <= p.size() && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1;
    };
    while (i < p.size() && !startCode(i)) ++i;
    while (i < p.size()) {
        size_t begin = i + 3, end = begin;
        while (end < p.size() && !startCode(end)) ++end;
        size_t last = end;
        while (last > begin && p[last - 1] == 0) --last;
        nals.emplace_back(p.begin() + static_cast<std::ptrdiff_t>(begin),
                          p.begin() + static_cast<std::ptrdiff_t>(last));
        i = end;
    }
    return nals;
}

TEST(FrameStamp, TheSeiNalHasItsFixedBytesWithEmulationPrevention) {
    // Stream 1, sequence 2, capture 3: runs of zeros that a decoder would take for start codes unless
    // escaped with 03.
    Bytes picture = kSlice;
    InsertFrameStamp(&picture, {1, 2, 3});
    const Bytes sei = Cat({{0, 0, 0, 1, 6, 5, 36},
                           kUuid,
                           {0, 0, 3, 0, 1},                            // stream
                           {0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 2},          // sequence
                           {0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 3, 0x80}});  // capture time, trailing bits
    EXPECT_EQ(picture, Cat({sei, kSlice}));
    EXPECT_EQ(ReadFrameStamp(picture.data(), picture.size()), (FrameStamp{1, 2, 3}));
}

// Every kind of picture keeps its own NAL units, in order and unchanged, with the stamp as one more just
// before the first slice; a key frame still begins with its sequence parameter set.
TEST(FrameStamp, ReadsBackFromEveryKindOfPictureWhichKeepsItsOwnUnits) {
    const Bytes threeByteKey = {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce, 0, 0, 1, 0x65, 0x88, 0x10};
    struct Case {
        const char* name;
        Bytes picture;
        size_t stampAt;  // index of the stamp among the NAL units
    } cases[] = {
        {"key frame", Cat({kSps, kPps, kIdr}), 2},
        {"key frame after the encoder's own user data", Cat({kSps, kPps, kOtherUserData, kIdr}), 3},
        {"inter frame", kSlice, 0},
        {"three-byte start codes", threeByteKey, 2},
        {"parameter sets only", Cat({kSps, kPps}), 2},
    };
    const FrameStamp stamps[] = {
        {1, 0, 0},
        {0xFFFFFFFFu, std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max()},
        {0x00000300u, 0x0000000100000000ull, 3'600'000'000ull},
    };
    for (const Case& c : cases) {
        for (const FrameStamp& s : stamps) {
            SCOPED_TRACE(std::string(c.name) + ", sequence " + std::to_string(s.sequence));
            Bytes picture = c.picture;
            InsertFrameStamp(&picture, s);
            EXPECT_EQ(ReadFrameStamp(picture.data(), picture.size()), s);
            EXPECT_TRUE(std::equal(c.picture.begin(), c.picture.begin() + 4, picture.begin()));
            std::vector<Bytes> before = Nals(c.picture), after = Nals(picture);
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after[c.stampAt][0], 6);
            after.erase(after.begin() + static_cast<std::ptrdiff_t>(c.stampAt));
            EXPECT_EQ(after, before);
        }
    }
}

TEST(FrameStamp, IsFoundAmongOtherSeiMessagesOfItsUnit) {
    // One SEI unit: a registered-user-data message (type 4), a message of type 300 (two type bytes),
    // then the stamp.
    Bytes stamped = kSlice;
    InsertFrameStamp(&stamped, {7, 8, 9});
    const Bytes ours(stamped.begin() + 5, stamped.end() - static_cast<std::ptrdiff_t>(kSlice.size()));
    const Bytes unit = Cat({{0, 0, 0, 1, 6, 4, 3, 0xb5, 0x00, 0x31, 0xFF, 45, 2, 0xaa, 0xbb}, ours, kSlice});
    EXPECT_EQ(ReadFrameStamp(unit.data(), unit.size()), (FrameStamp{7, 8, 9}));
}

TEST(FrameStamp, RefusesWhatIsNotAWholeStamp) {
    Bytes good = Cat({kSps, kPps});
    InsertFrameStamp(&good, {5, 6, 7});  // at the end: cutting it leaves no slice behind
    ASSERT_TRUE(ReadFrameStamp(good.data(), good.size()));
    const size_t seiAt = kSps.size() + kPps.size();
    Bytes otherUuid = good;
    otherUuid[seiAt + 7] ^= 1;
    Bytes otherType = good;
    otherType[seiAt + 5] = 4;  // registered user data under the same bytes
    Bytes shortPayload = good;
    shortPayload[seiAt + 6] = 16;  // just the UUID, no fields
    Bytes cut(good.begin(), good.end() - 6);
    Bytes notSei = good;
    notSei[seiAt + 4] = 0x0c;  // filler data
    struct Case {
        const char* name;
        Bytes picture;
    } cases[] = {
        {"nothing", {}},
        {"a start code alone", {0, 0, 0, 1}},
        {"no SEI", Cat({kSps, kPps, kIdr})},
        {"the encoder's user data only", Cat({kSps, kOtherUserData, kIdr})},
        {"another UUID", otherUuid},
        {"another payload type", otherType},
        {"a payload too short for the fields", shortPayload},
        {"a payload cut short", cut},
        {"the same bytes in another unit type", notSei},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadFrameStamp(c.picture.data(), c.picture.size()));
        // Every prefix, read from a buffer of exactly its size: no read past the end (the sanitizer checks).
        for (size_t n = 0; n < c.picture.size(); ++n) {
            std::unique_ptr<uint8_t[]> exact(new uint8_t[n + 1]);
            std::memcpy(exact.get(), c.picture.data(), n);
            ReadFrameStamp(exact.get(), n);
        }
    }
    EXPECT_FALSE(ReadFrameStamp(nullptr, 10));
}

// What a sink of a live stream received from its first key frame on (as a session sends it): each
// picture's stamp, key flag, device time and bytes.
struct Picture {
    std::optional<FrameStamp> stamp;
    bool key = false;
    uint32_t timestamp = 0;
    Bytes data;
};

class PictureSink : public IStreamSink, public CWaiter {
  public:
    void OnStreamMessage(const SharedMessage& m, Kind kind) override {
        if (kind != kVideoKey && kind != kVideo) return;
        const size_t head = sizeof(devproto::MessageHeader) + sizeof(FRAME_HEADER);
        FRAME_HEADER h;
        std::memcpy(&h, m->data() + sizeof(devproto::MessageHeader), sizeof h);
        if (kind != kVideoKey && Count() == 0) return;
        Picture p;
        p.data.assign(m->begin() + static_cast<std::ptrdiff_t>(head), m->end());
        p.stamp = ReadFrameStamp(p.data.data(), p.data.size());
        p.key = kind == kVideoKey;
        p.timestamp = h.timestamp;
        Update([&] { pictures.push_back(std::move(p)); });
    }
    size_t Count() {
        std::lock_guard l(lock);
        return pictures.size();
    }
    std::vector<Picture> Take() {
        std::lock_guard l(lock);
        return pictures;
    }
    bool WaitForPictures(size_t n) {
        return WaitFor([&] { return pictures.size() >= n; }, std::chrono::seconds(60));
    }
    std::vector<Picture> pictures;
};

// Pictures that libavcodec decodes from a run beginning at a key frame, and its decoding errors.
std::pair<int, int> Decode(const std::vector<Picture>& run) {
    int decoded = 0, errors = 0;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) != 0) return {0, 1};
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++decoded;
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) ++errors;
        }
    };
    for (const Picture& p : run) {
        Bytes padded = p.data;
        padded.resize(p.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = static_cast<int>(p.data.size());
        if (avcodec_send_packet(ctx, packet) != 0) ++errors;
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return {decoded, errors};
}

StreamSourceInfo Info(int stream) {
    StreamSourceInfo info;
    info.stream = stream;
    info.clockBase = 3600000;
    return info;
}

// Main and sub stream, a second sink that forces a key frame on the main stream, and a stream made again
// (as after a camera's restart): every picture is stamped with its stream's id and count, and decodes.
TEST(StampedStream, EveryPictureOfMainAndSubCarriesItsStreamsCountAndDecodes) {
    CDeviceConfig config;
    PictureSink mainSink, subSink, lateSink;
    uint32_t mainId = 0;
    uint64_t mainSent = 0;
    {
        CStreamSource main(Info(1), &config), sub(Info(0), &config);
        main.Subscribe(&mainSink);
        sub.Subscribe(&subSink);
        ASSERT_TRUE(mainSink.WaitForPictures(10));
        main.Subscribe(&lateSink);  // its stream begins at a forced key frame
        ASSERT_TRUE(lateSink.WaitForPictures(40));
        ASSERT_TRUE(subSink.WaitForPictures(50));
        main.Unsubscribe(&mainSink);
        main.Unsubscribe(&lateSink);
        sub.Unsubscribe(&subSink);
    }
    const std::vector<Picture> mainRun = mainSink.Take(), subRun = subSink.Take(), lateRun = lateSink.Take();
    for (const auto* run : {&mainRun, &subRun, &lateRun}) {
        ASSERT_FALSE(run->empty());
        ASSERT_TRUE(run->front().key);
        for (size_t i = 0; i < run->size(); ++i) {
            const Picture& p = (*run)[i];
            SCOPED_TRACE("picture " + std::to_string(i));
            ASSERT_TRUE(p.stamp);
            EXPECT_EQ(p.stamp->stream, run->front().stamp->stream);
            EXPECT_EQ(p.stamp->sequence, run->front().stamp->sequence + i);  // none skipped
            // Taken on the device clock before it was sent.
            EXPECT_GE(p.stamp->captureUs, 3600000u * 1000ull);
            EXPECT_LE(p.stamp->captureUs / 1000, p.timestamp);
            if (i > 0) {
                EXPECT_GT(p.stamp->captureUs, (*run)[i - 1].stamp->captureUs);
            }
            if (p.key) {
                EXPECT_TRUE(std::equal(kSps.begin(), kSps.begin() + 5, p.data.begin()));
            }
        }
        const auto [decoded, errors] = Decode(*run);
        EXPECT_EQ(decoded, static_cast<int>(run->size()));
        EXPECT_EQ(errors, 0);
    }
    EXPECT_EQ(mainRun.front().stamp->sequence, 0u);
    EXPECT_NE(mainRun.front().stamp->stream, subRun.front().stamp->stream);
    // The late sink's forced key frame is a picture of the main stream's count.
    EXPECT_EQ(lateRun.front().stamp->stream, mainRun.front().stamp->stream);
    EXPECT_GT(lateRun.front().stamp->sequence, 0u);
    EXPECT_TRUE(std::any_of(mainRun.begin() + 1, mainRun.end(), [&](const Picture& p) {
        return p.key && p.stamp->sequence == lateRun.front().stamp->sequence;
    }));
    mainId = mainRun.front().stamp->stream;
    mainSent = mainRun.back().stamp->sequence;

    // Made again: a new id, counting from 0.
    PictureSink again;
    {
        CStreamSource main(Info(1), &config);
        main.Subscribe(&again);
        ASSERT_TRUE(again.WaitForPictures(1));
        main.Unsubscribe(&again);
    }
    const Picture first = again.Take().front();
    ASSERT_TRUE(first.stamp);
    EXPECT_NE(first.stamp->stream, mainId);
    EXPECT_EQ(first.stamp->sequence, 0u);
    EXPECT_GT(mainSent, 0u);
}

}  // namespace
