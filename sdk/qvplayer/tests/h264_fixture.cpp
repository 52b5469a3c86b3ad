/*
 * Draws synthetic pictures, encodes them in memory and writes the result as recordings for a
 * player to read. The two kinds of stream share one libx264 loop and differ in their drawing and
 * settings. The two writers take the encoded frames and follow each with the same short audio
 * frame, one in the stream container and one as AVI. Both space pictures 40 ms apart, which
 * matches the encoder's 25 a second. Nothing depends on a clock, so each run draws the same
 * pictures.
 */
#include "h264_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "media/media_format.h"
#include "sdk/audiocodec/audio_codec.h"

namespace {

struct EncoderSetup {
    const char* preset;
    const char* profile;  // null: the preset's own
    int64_t bitRate;      // 0: the preset's constant quality
};

// `count` pictures drawn by draw(frame, i) into a YUV 4:2:0 frame, encoded with libx264 without B-frames.
template <class Draw>
std::vector<EncodedFrame> Encode(int width, int height, int count, int gop, const EncoderSetup& setup,
                                 Draw draw) {
    // Without libx264, or if it refuses the settings, the result is empty rather than an error, so
    // a test has to check the count before it indexes the frames.
    std::vector<EncodedFrame> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    // Average and peak rate are equal and the buffer holds one second of it, so a key frame may
    // burst while the load stays nearly even.
    if (setup.bitRate > 0) {
        ctx->bit_rate = setup.bitRate;
        ctx->rc_max_rate = setup.bitRate;
        ctx->rc_buffer_size = static_cast<int>(setup.bitRate);
    }
    // Options take effect only if set before the codec is opened. The zerolatency tune turns off
    // lookahead, so a picture's packet can be drained right after it is sent.
    av_opt_set(ctx->priv_data, "preset", setup.preset, 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (setup.profile) av_opt_set(ctx->priv_data, "profile", setup.profile, 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        // Ends when the encoder wants another picture or has been emptied. The bytes are copied
        // because unreferencing the packet gives up its buffer.
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.push_back(EncodedFrame{std::vector<uint8_t>(pkt->data, pkt->data + pkt->size),
                                       (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the picture just sent; this gives the frame a
        // buffer of its own before it is drawn over.
        av_frame_make_writable(frame);
        draw(frame, i);
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame ends the input and makes the encoder give up the packets it still holds.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace

// The luma is a diagonal ramp that rises by 3 a picture and wraps at 256, over chroma that stays
// the same: the top left luma is 6 in picture 2 before encoding, so neighbouring pictures differ.
std::vector<EncodedFrame> EncodeTestStream(int width, int height, int count, int gop) {
    return Encode(width, height, count, gop, {"ultrafast", nullptr, 0}, [&](AVFrame* frame, int i) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
        }
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(128 + y);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + x);
            }
        }
    });
}

// The width is widened to 64 bits before it is multiplied, so a large picture cannot overflow the
// rate; 1920 x 1080 gives 4147200.
std::vector<EncodedFrame> EncodeCameraStream(int width, int height, int count, int gop) {
    // About 2 bits per pixel and second: 4 Mbit/s at 1080p, as a camera's main stream.
    const EncoderSetup setup{"veryfast", "main", int64_t{width} * height * 2};
    // A xorshift generator: its start must not be 0, which would stay 0. The state runs on through
    // all pictures, so the noise changes from one to the next yet repeats on every run. Values lie
    // between -8 and 8.
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<int>(seed % 17) - 8;
    };
    return Encode(width, height, count, gop, setup, [&](AVFrame* frame, int i) {
        // A still scene with sensor noise, and an object crossing it.
        const int objectW = width / 6, objectH = height / 4;
        // Moves 12 pixels a picture and starts over before it would cross the right edge: at width
        // 320 the object is 53 wide, so picture 23 puts it at 276 % 267 = 9.
        const int objectX = (i * 12) % (width - objectW), objectY = height / 2;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < width; ++x) {
                int v = 60 + (x * 97 / width) + ((x / 40 + y / 30) % 2) * 30;
                if (x >= objectX && x < objectX + objectW && y >= objectY && y < objectY + objectH)
                    v = 170 + ((x - objectX) * 7 + (y - objectY) * 3) % 50;
                row[x] = uint8_t(std::clamp(v + noise(), 0, 255));
            }
        }
        // The first chroma plane varies by row and the second by column, with a quarter of the
        // noise, -2 to 2 after truncation.
        for (int plane = 1; plane < 3; ++plane) {
            for (int y = 0; y < height / 2; ++y) {
                uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
                for (int x = 0; x < width / 2; ++x)
                    row[x] = uint8_t(128 + (plane == 1 ? y % 16 : x % 16) + noise() / 4);
            }
        }
    });
}

namespace {

void Put(FILE* f, const void* p, size_t n) {
    fwrite(p, 1, n, f);
}
void Put32(FILE* f, uint32_t v) {
    Put(f, &v, 4);
}

// The ramp repeats every 20 samples, from 0 to 9500. The buffer is shrunk to the length the
// encoder returns, because the writers store its size as the frame's length.
std::vector<uint8_t> AudioFrame() {
    int16_t pcm[160];
    for (int i = 0; i < 160; ++i) pcm[i] = int16_t((i % 20) * 500);
    CAudioEncoder enc(EAudioFormat::kAlaw);
    std::vector<uint8_t> buf(200);
    buf.resize(enc.EncodeFrame(pcm, 160, buf.data(), buf.size()));
    return buf;
}

}  // namespace

// firstTime shifts only the times in the frame headers. Index and duration count from the first
// picture, so 50 pictures give a duration of 1960 whatever it is. Unless closed, the file ends
// after the last audio frame, with no index.
void WriteStreamContainer(const std::string& path, int width, int height,
                          const std::vector<EncodedFrame>& frames, bool closed, uint32_t firstTime) {
    FILE* f = fopen(path.c_str(), "wb");
    STREAM_FILE_HEADER header{};
    SetMagic(header.magic, kStreamFileMagic);
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.audioCodec = kAudioG711;
    Put(f, &header, sizeof header);
    std::vector<KEYFRAME_INDEX_ENTRY> index(kMaxKeyFrames);
    size_t keys = 0;
    const std::vector<uint8_t> audio = AudioFrame();
    uint32_t last = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint32_t t = firstTime + uint32_t(i) * 40;
        FRAME_HEADER fh{};
        SetMagic(fh.magic, kVideoFrameMagic);
        fh.length = uint32_t(frames[i].data.size());
        fh.timestamp = t;
        fh.keyFlag = frames[i].key ? 1 : 0;
        // Taken before the header is written, so the offset points at the header. Key frames
        // beyond the table's capacity are still written, just not listed.
        if (frames[i].key && keys < index.size()) index[keys++] = {uint32_t(ftell(f)), t - firstTime};
        Put(f, &fh, sizeof fh);
        Put(f, frames[i].data.data(), frames[i].data.size());
        FRAME_HEADER ah{};
        SetMagic(ah.magic, kAudioFrameMagic);
        ah.length = uint32_t(audio.size());
        ah.timestamp = t + 5;
        Put(f, &ah, sizeof ah);
        Put(f, audio.data(), audio.size());
        last = t - firstTime;
    }
    if (closed) {
        INDEX_HEADER ih{};
        SetMagic(ih.magic, kIndexMagic);
        ih.indexSize = kIndexBytes;
        ih.duration = last;
        Put(f, &ih, sizeof ih);
        // The table goes out at its full fixed size, however few key frames were found.
        Put(f, index.data(), kIndexBytes);
    }
    fclose(f);
}

void WriteAviFile(const std::string& path, int width, int height, const std::vector<EncodedFrame>& frames) {
    // Only the places a reader relies on are filled: main header, stream handlers, movi at 318.
    std::vector<uint8_t> head(326, 0);
    auto at32 = [&](size_t off, uint32_t v) { std::memcpy(&head[off], &v, 4); };
    std::memcpy(&head[0], "RIFF", 4);
    std::memcpy(&head[8], "AVI ", 4);
    at32(32, 40000);
    at32(48, uint32_t(frames.size()));
    at32(64, uint32_t(width));
    at32(68, uint32_t(height));
    std::memcpy(&head[108], "vids", 4);
    std::memcpy(&head[112], "x264", 4);
    std::memcpy(&head[232], "auds", 4);
    std::memcpy(&head[236], "g711", 4);
    std::memcpy(&head[314], "LIST", 4);
    std::memcpy(&head[322], "movi", 4);
    std::vector<uint8_t> audio = AudioFrame();
    audio.erase(audio.begin(), audio.begin() + 4);  // AVI chunks hold no device audio header
    FILE* f = fopen(path.c_str(), "wb");
    Put(f, head.data(), head.size());
    // Counts the bytes behind the list's size field, starting with the 4 of its type code. Each
    // turn adds 16 for two chunk headers, the video rounded up to even and the audio: a picture of
    // 101 bytes adds 102.
    uint32_t movi = 4;
    // idx1 entries: code, flags (16 for a key frame), offset of the chunk header, size as in the header.
    std::vector<uint32_t> index;
    // Has to run before its chunk is written, since it takes the current position as the offset.
    // Offsets count from the start of the file, so the first is 326, right behind the head.
    auto entry = [&](const char* code, uint32_t flags, uint32_t size) {
        uint32_t id;
        std::memcpy(&id, code, 4);
        index.insert(index.end(), {id, flags, uint32_t(ftell(f)), size});
    };
    for (const EncodedFrame& fr : frames) {
        entry("00dc", fr.key ? 16 : 0, uint32_t(fr.data.size()));
        Put(f, "00dc", 4);
        Put32(f, uint32_t(fr.data.size()));
        Put(f, fr.data.data(), fr.data.size());
        // Keeps the next chunk on an even offset; the pad byte is left out of the chunk's own
        // size.
        if (fr.data.size() & 1) Put(f, "", 1);
        entry("01wb", 0, uint32_t(audio.size()));
        Put(f, "01wb", 4);
        Put32(f, uint32_t(audio.size()));
        Put(f, audio.data(), audio.size());
        movi += 16 + uint32_t((fr.data.size() + 1) & ~size_t{1}) + uint32_t(audio.size());
    }
    Put(f, "idx1", 4);
    Put32(f, uint32_t(index.size() * 4));
    Put(f, index.data(), index.size() * 4);
    // Both sizes are known only now, so the zeros left in the head are overwritten. The first
    // leaves out the 8 bytes of code and size; the second does not cover the index.
    const long end = ftell(f);
    fseek(f, 4, SEEK_SET);
    Put32(f, uint32_t(end - 8));
    fseek(f, 318, SEEK_SET);
    Put32(f, movi);
    fclose(f);
}
