/*
 * Examines an AVI file in two independent passes that fill one AviScan. The first walks the chunks
 * by hand for header values, the place of picture and sound payloads, frame stamps and key flags.
 * The second has libavformat and libavcodec read and decode the video stream, counting packets,
 * frames and errors. ScanAviLayout runs just the first, ScanAvi both in that order. ReadChunk
 * fetches a payload by the offset and size the first pass noted.
 */
#include "tools/soak/avi_scan.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The top byte is widened before its shift, since 0x80 or more moved up 24 bits would not fit a
// signed int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The main header's frame count and each stream's header and format, from the hdrl list's chunks
// between `at` and `end`: the video stream's rate and scale, the audio stream's format tag and byte rate.
void ReadHeaderList(FILE* f, uint64_t at, uint64_t end, AviScan* scan) {
    // Fresh in every call, and each strl list gets a recursive call of its own, so a format chunk
    // is matched only with a header from the same list.
    bool videoStream = false, audioStream = false;
    while (at + 8 <= end) {
        uint8_t h[12];
        std::fseek(f, static_cast<long>(at), SEEK_SET);
        if (std::fread(h, 1, 12, f) < 8) return;
        const uint32_t size = Le32(h + 4);
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "strl", 4) == 0) {
            ReadHeaderList(f, at + 12, std::min<uint64_t>(end, at + 8 + size), scan);
        } else {
            uint8_t d[32] = {};
            std::fseek(f, static_cast<long>(at + 8), SEEK_SET);
            // The leading 32 bytes hold the fields wanted here. Each `got` check covers the last
            // field read: 28 bytes for a rate at offset 24, 12 for a byte rate at 8.
            const size_t got = std::fread(d, 1, std::min<size_t>(sizeof d, size), f);
            if (std::memcmp(h, "avih", 4) == 0 && got >= 20) scan->headerFrames = Le32(d + 16);
            if (std::memcmp(h, "strh", 4) == 0 && got >= 28) {
                // A stream's format follows its header in the same strl list.
                videoStream = std::memcmp(d, "vids", 4) == 0;
                audioStream = std::memcmp(d, "auds", 4) == 0;
                if (videoStream) scan->videoScale = Le32(d + 20), scan->videoRate = Le32(d + 24);
            }
            if (std::memcmp(h, "strf", 4) == 0 && audioStream && got >= 12)
                scan->audioFormat = Le16(d), scan->audioByteRate = Le32(d + 8);
        }
        // Chunks are padded to an even length that the size field leaves out: a size of 5 moves on
        // by 14 bytes.
        at += 8 + size + (size & 1);
    }
}

// Walks the RIFF tree on its own, without the suite's reader: the movi list's chunks and the index.
void WalkRiff(FILE* f, AviScan* scan) {
    uint8_t h[12];
    if (std::fread(h, 1, 12, f) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "AVI ", 4) != 0)
        return;
    std::fseek(f, 0, SEEK_END);
    const uint64_t fileSize = static_cast<uint64_t>(std::ftell(f));
    uint64_t at = 12;
    while (at + 8 <= fileSize) {
        std::fseek(f, static_cast<long>(at), SEEK_SET);
        if (std::fread(h, 1, 12, f) < 8) break;
        uint32_t size = Le32(h + 4);
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "hdrl", 4) == 0)
            ReadHeaderList(f, at + 12, std::min<uint64_t>(fileSize, at + 8 + size), scan);
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "movi", 4) == 0) {
            scan->riffOk = true;
            scan->moviSized = size != 0;
            // An unfinished file has no movi size: its chunks run to the end of the file.
            const uint64_t end = size == 0 ? fileSize : std::min<uint64_t>(fileSize, at + 8 + size);
            uint64_t c = at + 12;
            std::vector<uint8_t> picture;
            while (c + 8 <= end) {
                std::fseek(f, static_cast<long>(c), SEEK_SET);
                uint8_t ch[8];
                if (std::fread(ch, 1, 8, f) != 8) break;
                const uint32_t n = Le32(ch + 4);
                if (c + 8 + n > end) break;  // cut short
                const bool video = std::memcmp(ch + 2, "dc", 2) == 0 || std::memcmp(ch + 2, "db", 2) == 0;
                const bool audio = std::memcmp(ch + 2, "wb", 2) == 0;
                // The offset is that of the payload, past the 8-byte chunk header, as ReadChunk
                // needs it. The key flag waits for the index.
                if (video || audio) scan->chunks.push_back({video, false, c + 8, n});
                if (audio) scan->audioBytes += n;
                if (video) {
                    picture.resize(n);
                    const bool read = std::fread(picture.data(), 1, n, f) == n;
                    // Called once per picture chunk, with nullopt where the read failed, so the
                    // calls keep step with the video chunks listed above.
                    scan->stamps.Add(read ? ReadFrameStamp(picture.data(), n) : std::nullopt);
                }
                c += 8 + n + (n & 1);
            }
            // Without a size there is no telling where a following chunk would begin.
            if (size == 0) break;
        }
        if (std::memcmp(h, "idx1", 4) == 0) {
            scan->hasIndex = true;
            // Key-frame flags of the video chunks, in order.
            std::vector<uint8_t> index(size);
            std::fseek(f, static_cast<long>(at + 8), SEEK_SET);
            if (std::fread(index.data(), 1, size, f) == size) {
                size_t v = 0;
                // An entry is 16 bytes: id, flags, offset, size, with flag 0x10 for a key frame.
                // Entries pair with video chunks by order, not by offset, so the movi list must
                // have been walked before. Surplus entries are ignored, and chunks without one
                // stay unflagged.
                for (size_t e = 0; e + 16 <= index.size(); e += 16) {
                    if (std::memcmp(&index[e + 2], "dc", 2) != 0) continue;
                    while (v < scan->chunks.size() && !scan->chunks[v].video) ++v;
                    if (v < scan->chunks.size()) scan->chunks[v++].key = (Le32(&index[e + 4]) & 0x10) != 0;
                }
            }
        }
        at += 8 + size + (size & 1);
    }
}

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

void Decode(const std::string& path, AviScan* scan) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) != 0) {
        scan->error = "libavformat does not open it";
        return;
    }
    // Ownership starts here; a failed open has already freed the context, so the return above has
    // nothing to release.
    std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) {
        scan->error = "no stream information";
        return;
    }
    const int v = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0) {
        scan->error = "no video stream";
        return;
    }
    AVStream* stream = fmt->streams[v];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, CodecFreer> dec(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (dec) dec->thread_count = 0;  // as many as the machine has: hours of video decode in minutes
    if (!dec || avcodec_parameters_to_context(dec.get(), stream->codecpar) < 0 ||
        avcodec_open2(dec.get(), codec, nullptr) < 0) {
        scan->error = "no decoder for the video stream";
        return;
    }
    scan->opened = true;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes frames until the decoder wants more input (EAGAIN) or has finished (EOF). Any other
    // error counts once and ends this round only. A damaged frame that still comes out adds to
    // both decodeErrors and decodedFrames.
    auto drain = [&] {
        for (;;) {
            const int r = avcodec_receive_frame(dec.get(), frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) {
                ++scan->decodeErrors;
                return;
            }
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT))
                ++scan->decodeErrors;
            ++scan->decodedFrames;
        }
    };
    int r = 0;
    while ((r = av_read_frame(fmt.get(), pkt)) >= 0) {
        if (pkt->stream_index == v) {
            ++scan->videoPackets;
            if (avcodec_send_packet(dec.get(), pkt) < 0) ++scan->decodeErrors;
            drain();
        }
        av_packet_unref(pkt);
    }
    scan->readToEnd = r == AVERROR_EOF;
    if (!scan->readToEnd) scan->error = "reading stopped before the end of the file";
    // A null packet marks the end of input; without it, frames still held back for reordering or
    // threading would be missing from decodedFrames.
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    // The length comes from the packet count, not from timestamps: 250 packets at 25/1 give 10 s.
    // If neither of the stream's rates is usable, 25 fps is assumed.
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
    scan->durationSec = scan->videoPackets * av_q2d(av_inv_q(rate));
}

}  // namespace

// If the file cannot be opened, the scan comes back as constructed, without an error text; in
// ScanAvi, Decode supplies one.
AviScan ScanAviLayout(const std::string& path) {
    AviScan scan;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        WalkRiff(f, &scan);
        std::fclose(f);
    }
    return scan;
}

AviScan ScanAvi(const std::string& path) {
    AviScan scan = ScanAviLayout(path);
    Decode(path, &scan);
    return scan;
}

// True only when the whole payload was read. `out` is resized first, so after a short read it has
// full size but not full content; if the file does not open, it is left untouched.
bool ReadChunk(const std::string& path, const AviChunkRef& chunk, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->resize(chunk.size);
    const bool ok = std::fseek(f, static_cast<long>(chunk.offset), SEEK_SET) == 0 &&
                    std::fread(out->data(), 1, chunk.size, f) == chunk.size;
    std::fclose(f);
    return ok;
}
