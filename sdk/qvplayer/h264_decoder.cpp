#include "sdk/qvplayer/h264_decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

CPictureConverter::Stage::~Stage() {
    sws_freeContext(ctx);
}

SwsContext* CPictureConverter::Stage::Get(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat,
                                          int flags) {
    const int wanted[7] = {srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags};
    if (ctx && std::equal(wanted, wanted + 7, made)) return ctx;
    sws_freeContext(ctx);
    ctx = sws_getContext(srcW, srcH, AVPixelFormat(srcFormat), dstW, dstH, AVPixelFormat(dstFormat), flags, nullptr,
                         nullptr, nullptr);
    std::copy(wanted, wanted + 7, made);
    return ctx;
}

CPictureConverter::~CPictureConverter() {
    av_frame_free(&m_scaled);
}

bool CPictureConverter::Convert(const AVFrame* frame, const QvRegion& source, int dstW, int dstH, uint8_t* dst,
                                int stride) {
    if (!frame || !dst || dstW <= 0 || dstH <= 0 || source.w <= 0 || source.h <= 0 || source.x < 0 ||
        source.y < 0 || source.x + source.w > frame->width || source.y + source.h > frame->height) {
        return false;
    }
    const int format = frame->format;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    if (!desc) return false;
    // The crop is a shift of every plane's start; subsampled planes move by the scaled offset.
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int i = 0; i < 4 && frame->data[i]; ++i) {
        const bool chroma = (i == 1 || i == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int x = chroma ? source.x >> desc->log2_chroma_w : source.x;
        const int y = chroma ? source.y >> desc->log2_chroma_h : source.y;
        int step = 1;  // bytes per pixel in this plane
        for (int c = 0; c < desc->nb_components; ++c)
            if (desc->comp[c].plane == i) {
                step = desc->comp[c].step;
                break;
            }
        planes[i] = frame->data[i] + ptrdiff_t(y) * frame->linesize[i] + ptrdiff_t(x) * step;
        strides[i] = frame->linesize[i];
    }
    uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    int dstStrides[4] = {stride, 0, 0, 0};
    const bool sameSize = dstW == source.w && dstH == source.h;
    const bool planarYuv = (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    if (sameSize || !planarYuv) {
        SwsContext* sws = m_colour.Get(source.w, source.h, format, dstW, dstH, AV_PIX_FMT_BGRA,
                                       sameSize ? SWS_BILINEAR : SWS_FAST_BILINEAR);
        return sws && sws_scale(sws, planes, strides, 0, source.h, dstPlanes, dstStrides) > 0;
    }
    if (!m_scaled || m_scaled->width != dstW || m_scaled->height != dstH || m_scaled->format != format) {
        av_frame_free(&m_scaled);
        m_scaled = av_frame_alloc();
        if (!m_scaled) return false;
        m_scaled->width = dstW;
        m_scaled->height = dstH;
        m_scaled->format = format;
        if (av_frame_get_buffer(m_scaled, 0) < 0) {
            av_frame_free(&m_scaled);
            return false;
        }
    }
    SwsContext* scale = m_scale.Get(source.w, source.h, format, dstW, dstH, format, SWS_FAST_BILINEAR);
    SwsContext* colour = m_colour.Get(dstW, dstH, format, dstW, dstH, AV_PIX_FMT_BGRA, SWS_BILINEAR);
    if (!scale || !colour) return false;
    if (sws_scale(scale, planes, strides, 0, source.h, m_scaled->data, m_scaled->linesize) <= 0) return false;
    return sws_scale(colour, m_scaled->data, m_scaled->linesize, 0, dstH, dstPlanes, dstStrides) > 0;
}

bool CPictureConverter::ConvertWhole(const AVFrame* frame, RgbPicture* out) {
    if (!frame || frame->width <= 0 || frame->height <= 0 || !out) return false;
    const int w = frame->width, h = frame->height;
    out->width = w;
    out->height = h;
    out->pixels.resize(size_t(w) * h);
    return Convert(frame, QvRegion{0, 0, w, h}, w, h, reinterpret_cast<uint8_t*>(out->pixels.data()), w * 4);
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
        if (m_frame->width <= 0 || m_frame->height <= 0) {
            av_frame_unref(m_frame);
            continue;
        }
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
