/*
 * Decodes H.264 packets one at a time with libavcodec and keeps the newest picture. Decoding
 * begins at a key frame, and must begin at one again after a flush or a refused packet.
 */
#include "sdk/qvplayer/h264_decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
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
    m_picture = av_frame_alloc();
    m_packet = av_packet_alloc();
    // Freeing the context also nulls m_ctx, which Decode tests first, so a half-built decoder
    // refuses all input. The destructor frees whichever of the others were allocated.
    if (!m_frame || !m_picture || !m_packet) avcodec_free_context(&m_ctx);
}

CH264Decoder::~CH264Decoder() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    av_frame_free(&m_picture);
    avcodec_free_context(&m_ctx);
}

int CH264Decoder::Width() const {
    return m_picture ? m_picture->width : 0;
}

int CH264Decoder::Height() const {
    return m_picture ? m_picture->height : 0;
}

void CH264Decoder::Flush() {
    if (m_ctx) avcodec_flush_buffers(m_ctx);
    m_waitKey = true;
}

bool CH264Decoder::Decode(const uint8_t* data, size_t length, bool keyFrame) {
    if (!m_ctx || !data || length == 0 || length > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    if (m_waitKey && !keyFrame) {
        ++m_dropped;
        return false;
    }
    m_waitKey = false;
    // libavcodec may read past the end of the data, so the packet is copied into a buffer with
    // zeroed padding behind it.
    m_input.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_input.data(), data, length);
    std::memset(m_input.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_input.data();
    m_packet->size = static_cast<int>(length);
    if (keyFrame) m_packet->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(m_ctx, m_packet);
    // Resets the packet's fields, so the key flag does not carry over to the next one; m_input
    // keeps its bytes.
    av_packet_unref(m_packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        ++m_dropped;
        Flush();
        return false;
    }
    bool produced = false;
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
        if (m_frame->width <= 0 || m_frame->height <= 0) {
            av_frame_unref(m_frame);
            continue;
        }
        // The previous picture is released only once a new one is ready, so a failed call leaves
        // it in place. If several frames come out, the last stays.
        av_frame_unref(m_picture);
        av_frame_move_ref(m_picture, m_frame);
        produced = true;
    }
    if (produced) {
        ++m_decoded;
    } else {
        ++m_dropped;
    }
    return produced;
}
