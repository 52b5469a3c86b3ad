#include "sdk/qvplayer/h264_decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

CH264Decoder::CH264Decoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return;
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx) return;
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;  // camera streams have no B-frames: show at once
    m_ctx->thread_count = 1;
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        avcodec_free_context(&m_ctx);
        return;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet) avcodec_free_context(&m_ctx);
}

CH264Decoder::~CH264Decoder() {
    sws_freeContext(m_sws);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

void CH264Decoder::Flush() {
    if (m_ctx) avcodec_flush_buffers(m_ctx);
    m_waitKey = true;
}

bool CH264Decoder::Decode(const uint8_t* data, size_t length, bool keyFrame, RgbPicture* out) {
    if (!m_ctx || !data || length == 0 || length > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    if (m_waitKey && !keyFrame) {
        ++m_dropped;
        return false;
    }
    m_waitKey = false;
    m_input.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_input.data(), data, length);
    std::memset(m_input.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_input.data();
    m_packet->size = static_cast<int>(length);
    if (keyFrame) m_packet->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(m_ctx, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        ++m_dropped;
        Flush();
        return false;
    }
    bool produced = false;
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
        produced = Convert(out) || produced;
        av_frame_unref(m_frame);
    }
    if (produced) {
        ++m_decoded;
    } else {
        ++m_dropped;
    }
    return produced;
}

bool CH264Decoder::Convert(RgbPicture* out) {
    const int w = m_frame->width, h = m_frame->height;
    if (w <= 0 || h <= 0 || !out) return false;
    m_sws = sws_getCachedContext(m_sws, w, h, static_cast<AVPixelFormat>(m_frame->format), w, h,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws) return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(size_t(w) * h);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, h, dst, dstStride);
    return true;
}
