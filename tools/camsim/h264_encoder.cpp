/*
 * Turns YUV 4:2:0 pictures into H.264 with libavcodec's libx264 encoder. After a successful Open,
 * the caller fills the planes that Picture returns and then calls Encode, which appends the
 * finished pictures to the caller's list. One frame, one packet and a running picture count are
 * reused throughout. Picture needs the frame that Open makes, while Encode just returns false when
 * no encoder is open.
 */
#include "tools/camsim/h264_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cstdio>

bool CH264Encoder::Open(int width, int height, int frameRate, int kbps, int keyInterval, std::string* error) {
    Close();
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);  // x264's statistics at every close would drown camsim's own lines
        return true;
    }();
    (void)quiet;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        if (error) *error = "libavcodec has no libx264 encoder";
        return false;
    }
    m_ctx = avcodec_alloc_context3(codec);
    m_ctx->width = width;
    m_ctx->height = height;
    // One tick is one picture, which is why Encode can count m_pts up by one: at 25 pictures a
    // second, 50 means two seconds.
    m_ctx->time_base = AVRational{1, frameRate};
    m_ctx->framerate = AVRational{frameRate, 1};
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // Equal limits, with scenecut=0 below, give evenly spaced key frames: 50 at 25 pictures a
    // second is one every two seconds, besides those Encode forces.
    m_ctx->gop_size = keyInterval;
    m_ctx->keyint_min = keyInterval;
    m_ctx->max_b_frames = 0;
    m_ctx->bit_rate = static_cast<int64_t>(kbps) * 1000;
    m_ctx->thread_count = 1;
    av_opt_set(m_ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set_int(m_ctx->priv_data, "forced-idr", 1, 0);
    // repeat-headers puts the parameter sets before each key frame, so a receiver that joins late
    // can start at the next one.
    av_opt_set(m_ctx->priv_data, "x264-params", "repeat-headers=1:scenecut=0:aud=0", 0);
    int rc = avcodec_open2(m_ctx, codec, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(rc, text, sizeof(text));
        if (error) *error = std::string("cannot open the H.264 encoder: ") + text;
        Close();
        return false;
    }
    m_frame = av_frame_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    m_packet = av_packet_alloc();
    if (av_frame_get_buffer(m_frame, 0) < 0) {
        if (error) *error = "out of memory for the picture";
        Close();
        return false;
    }
    m_pts = 0;
    return true;
}

// The libav free functions also null the pointers, so a second Close, or one after a half-finished
// Open, does no harm.
void CH264Encoder::Close() {
    if (m_ctx) avcodec_free_context(&m_ctx);
    if (m_frame) av_frame_free(&m_frame);
    if (m_packet) av_packet_free(&m_packet);
}

YuvPlanes CH264Encoder::Picture() {
    // The encoder may still hold a reference to the last picture's buffer, in which case the frame
    // gets a new one. Plane pointers from an earlier call may therefore be stale; fetch them for
    // each picture.
    av_frame_make_writable(m_frame);
    return YuvPlanes{m_frame->data[0],     m_frame->data[1], m_frame->data[2], m_frame->linesize[0],
                     m_frame->linesize[1], m_frame->width,   m_frame->height};
}

bool CH264Encoder::Encode(bool forceKey, std::vector<EncodedFrame>* out) {
    if (!m_ctx) return false;
    m_frame->pts = m_pts++;
    // The frame is reused, so the type must be reset to NONE or one forced key would force all
    // that follow.
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_ctx, m_frame) < 0) return false;
    for (;;) {
        int rc = avcodec_receive_packet(m_ctx, m_packet);
        // EAGAIN means the encoder wants another picture first, so a successful call may add
        // nothing to the list.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) return false;
        EncodedFrame f;
        f.data.assign(m_packet->data, m_packet->data + m_packet->size);
        f.key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        out->push_back(std::move(f));
        av_packet_unref(m_packet);
    }
    return true;
}
