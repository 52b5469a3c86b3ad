#include "sdk/qvplayer/picture_converter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

namespace {

// Bilinear: the box filter looks at every source pixel and costs about twice as much for a picture
// scaled down to a quarter pane, for a difference that moving video does not show.
constexpr libyuv::FilterMode kScaleFilter = libyuv::kFilterBilinear;

size_t AlignUp(size_t n, size_t a) {
    return (n + a - 1) / a * a;
}

// The planar 8-bit layouts libyuv scales and converts: chroma subsampling by 2 horizontally (420, 422)
// and vertically (420), or none (444).
struct YuvLayout {
    int shiftX = 0, shiftY = 0;
};
bool LayoutOf(int format, YuvLayout* out) {
    switch (AVPixelFormat(format)) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            *out = {1, 1};
            return true;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
            *out = {1, 0};
            return true;
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
            *out = {0, 0};
            return true;
        default:
            return false;
    }
}

// The colour matrix the stream asks for; BT.601 unless it says otherwise, as libswscale assumes.
const libyuv::YuvConstants* MatrixOf(const AVFrame* frame) {
    const AVPixelFormat f = AVPixelFormat(frame->format);
    const bool full = frame->color_range == AVCOL_RANGE_JPEG || f == AV_PIX_FMT_YUVJ420P ||
                      f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P;
    switch (frame->colorspace) {
        case AVCOL_SPC_BT709:
            return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
        default:
            return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

int ToArgb(const YuvLayout& l, const uint8_t* y, int ys, const uint8_t* u, int us, const uint8_t* v, int vs,
           uint8_t* dst, int stride, const libyuv::YuvConstants* m, int w, int h) {
    if (l.shiftY) return libyuv::I420ToARGBMatrix(y, ys, u, us, v, vs, dst, stride, m, w, h);
    if (l.shiftX) return libyuv::I422ToARGBMatrix(y, ys, u, us, v, vs, dst, stride, m, w, h);
    return libyuv::I444ToARGBMatrix(y, ys, u, us, v, vs, dst, stride, m, w, h);
}

int Scale(const YuvLayout& l, const uint8_t* y, int ys, const uint8_t* u, int us, const uint8_t* v, int vs,
          int sw, int sh, uint8_t* dy, int dys, uint8_t* du, int dus, uint8_t* dv, int dvs, int dw, int dh) {
    if (l.shiftY)
        return libyuv::I420Scale(y, ys, u, us, v, vs, sw, sh, dy, dys, du, dus, dv, dvs, dw, dh,
                                 kScaleFilter);
    if (l.shiftX)
        return libyuv::I422Scale(y, ys, u, us, v, vs, sw, sh, dy, dys, du, dus, dv, dvs, dw, dh,
                                 kScaleFilter);
    return libyuv::I444Scale(y, ys, u, us, v, vs, sw, sh, dy, dys, du, dus, dv, dvs, dw, dh, kScaleFilter);
}

}  // namespace

CPictureConverter::~CPictureConverter() {
    sws_freeContext(m_sws);
}

bool CPictureConverter::Convert(const AVFrame* frame, const QvRegion& source, int dstW, int dstH,
                                uint8_t* dst, int stride) {
    if (!frame || !dst || dstW <= 0 || dstH <= 0 || stride < dstW * 4 || source.w <= 0 || source.h <= 0 ||
        source.x < 0 || source.y < 0 || source.x + source.w > frame->width ||
        source.y + source.h > frame->height) {
        return false;
    }
    YuvLayout l;
    if (!LayoutOf(frame->format, &l)) return ConvertWithSwscale(frame, source, dstW, dstH, dst, stride);
    // The crop is a shift of every plane's start; subsampled planes move by the subsampled offset (the
    // geometry keeps the corner on an even pixel).
    const uint8_t* y = frame->data[0] + ptrdiff_t(source.y) * frame->linesize[0] + source.x;
    const uint8_t* u =
        frame->data[1] + ptrdiff_t(source.y >> l.shiftY) * frame->linesize[1] + (source.x >> l.shiftX);
    const uint8_t* v =
        frame->data[2] + ptrdiff_t(source.y >> l.shiftY) * frame->linesize[2] + (source.x >> l.shiftX);
    const libyuv::YuvConstants* matrix = MatrixOf(frame);
    if (dstW == source.w && dstH == source.h) {
        return ToArgb(l, y, frame->linesize[0], u, frame->linesize[1], v, frame->linesize[2], dst, stride,
                      matrix, dstW, dstH) == 0;
    }
    // Scaled in YUV first: at a pane's size there are fewer pixels to convert than in the decoded picture.
    const int cw = (dstW + (1 << l.shiftX) - 1) >> l.shiftX, ch = (dstH + (1 << l.shiftY) - 1) >> l.shiftY;
    const size_t ys = AlignUp(size_t(dstW), 64), cs = AlignUp(size_t(cw), 64);
    m_scaled.resize(ys * dstH + 2 * cs * ch);
    uint8_t* sy = m_scaled.data();
    uint8_t* su = sy + ys * dstH;
    uint8_t* sv = su + cs * ch;
    if (Scale(l, y, frame->linesize[0], u, frame->linesize[1], v, frame->linesize[2], source.w, source.h, sy,
              int(ys), su, int(cs), sv, int(cs), dstW, dstH) != 0) {
        return false;
    }
    return ToArgb(l, sy, int(ys), su, int(cs), sv, int(cs), dst, stride, matrix, dstW, dstH) == 0;
}

bool CPictureConverter::ConvertWithSwscale(const AVFrame* frame, const QvRegion& source, int dstW, int dstH,
                                           uint8_t* dst, int stride) {
    const int format = frame->format;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return false;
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
    const int made[6] = {source.w, source.h, format, dstW, dstH, AV_PIX_FMT_BGRA};
    if (!m_sws || !std::equal(made, made + 6, m_swsMade)) {
        sws_freeContext(m_sws);
        m_sws = sws_getContext(source.w, source.h, AVPixelFormat(format), dstW, dstH, AV_PIX_FMT_BGRA,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::copy(made, made + 6, m_swsMade);
        if (!m_sws) return false;
    }
    // Rows padded to 64 bytes and a spare row and vector after the last, then copied out row by row.
    const size_t padded = AlignUp(size_t(dstW) * 4, 64);
    m_swsOut.resize(padded * (size_t(dstH) + 1) + 64);
    uint8_t* out[4] = {m_swsOut.data(), nullptr, nullptr, nullptr};
    int outStrides[4] = {int(padded), 0, 0, 0};
    if (sws_scale(m_sws, planes, strides, 0, source.h, out, outStrides) <= 0) return false;
    for (int row = 0; row < dstH; ++row)
        std::memcpy(dst + ptrdiff_t(row) * stride, m_swsOut.data() + padded * row, size_t(dstW) * 4);
    return true;
}

bool CPictureConverter::ConvertWhole(const AVFrame* frame, RgbPicture* out) {
    if (!frame || frame->width <= 0 || frame->height <= 0 || !out) return false;
    const int w = frame->width, h = frame->height;
    out->width = w;
    out->height = h;
    out->pixels.resize(size_t(w) * h);
    return Convert(frame, QvRegion{0, 0, w, h}, w, h, reinterpret_cast<uint8_t*>(out->pixels.data()), w * 4);
}
