#include "sdk/qvplayer/picture_converter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

namespace {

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

// One row of Y, U and V (chroma at its horizontal subsampling) to 32-bit pixels.
int RowToArgb(const YuvLayout& l, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
              const libyuv::YuvConstants* m, int w) {
    const int cw = (w + (1 << l.shiftX) - 1) >> l.shiftX;
    if (l.shiftX) return libyuv::I422ToARGBMatrix(y, w, u, cw, v, cw, dst, w * 4, m, w, 1);
    return libyuv::I444ToARGBMatrix(y, w, u, cw, v, cw, dst, w * 4, m, w, 1);
}

// Row `tap` of a plane of `rows` rows, `width` bytes each: the source row itself when it needs no blend,
// else blended into `out`.
const uint8_t* BlendedRow(const uint8_t* plane, int stride, int rows, CArgbScaler::Tap tap, int width,
                          uint8_t* out) {
    const uint8_t* a = plane + ptrdiff_t(tap.first) * stride;
    if (tap.weight == 0 || tap.first + 1 >= rows) return a;
    CArgbScaler::BlendRows(a, a + stride, tap.weight, out, width);
    return out;
}

// To exactly half each way with a 2 x 2 box: an average of four, as cheap as a copy.
int Halve(const YuvLayout& l, const uint8_t* y, int ys, const uint8_t* u, int us, const uint8_t* v, int vs,
          int sw, int sh, uint8_t* dy, int dys, uint8_t* du, int dus, uint8_t* dv, int dvs) {
    const int dw = sw / 2, dh = sh / 2;
    constexpr libyuv::FilterMode box = libyuv::kFilterBox;
    if (l.shiftY)
        return libyuv::I420Scale(y, ys, u, us, v, vs, sw, sh, dy, dys, du, dus, dv, dvs, dw, dh, box);
    if (l.shiftX)
        return libyuv::I422Scale(y, ys, u, us, v, vs, sw, sh, dy, dys, du, dus, dv, dvs, dw, dh, box);
    return libyuv::I444Scale(y, ys, u, us, v, vs, sw, sh, dy, dys, du, dus, dv, dvs, dw, dh, box);
}

// Alpha 0xFF for a row of 32-bit pixels, four at a time where the compiler would not vectorise.
void MakeOpaque(uint32_t* p, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= n; x += 4) {
        __m128i* q = reinterpret_cast<__m128i*>(p + x);
        _mm_storeu_si128(q, _mm_or_si128(_mm_loadu_si128(q), alpha));
    }
#endif
    for (; x < n; ++x) p[x] |= 0xFF000000u;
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
    int ys = frame->linesize[0], us = frame->linesize[1], vs = frame->linesize[2];
    int sw = source.w, sh = source.h;
    // Halved in YUV while the destination is at most half the picture each way (a D1 picture for a pane
    // of layout 16, 1080p for half a screen): the rest is converted and scaled at a quarter of the size.
    for (int i = 0; dstW * 2 <= sw && dstH * 2 <= sh && sw % 2 == 0 && sh % 2 == 0; i ^= 1) {
        const int hw = sw / 2, hh = sh / 2;
        const int cw = (hw + (1 << l.shiftX) - 1) >> l.shiftX, ch = (hh + (1 << l.shiftY) - 1) >> l.shiftY;
        const size_t hys = AlignUp(size_t(hw), 64), hcs = AlignUp(size_t(cw), 64);
        std::vector<uint8_t>& half = m_halves[i];
        half.resize(hys * hh + 2 * hcs * ch);
        uint8_t* hy = half.data();
        uint8_t* hu = hy + hys * hh;
        uint8_t* hv = hu + hcs * ch;
        if (Halve(l, y, ys, u, us, v, vs, sw, sh, hy, int(hys), hu, int(hcs), hv, int(hcs)) != 0)
            return false;
        y = hy, u = hu, v = hv;
        ys = int(hys), us = vs = int(hcs);
        sw = hw, sh = hh;
    }
    const libyuv::YuvConstants* matrix = MatrixOf(frame);
    if (dstW == sw && dstH == sh) return ToArgb(l, y, ys, u, us, v, vs, dst, stride, matrix, dstW, dstH) == 0;
    if (m_scaler.Prepare(sw, dstW)) {
        // Row by row: the output row's two Y rows and two chroma rows blended in YUV (a third of the bytes
        // of blending 32-bit rows, and chroma blended at its own rows rather than repeated), that one row
        // converted, then scaled across. The 32-bit picture never exists whole.
        const int cw = (sw + (1 << l.shiftX) - 1) >> l.shiftX, ch = (sh + (1 << l.shiftY) - 1) >> l.shiftY;
        const size_t ystep = AlignUp(size_t(sw), 64), cstep = AlignUp(size_t(cw), 64);
        m_rows.resize(ystep + 2 * cstep);
        uint8_t* argb = reinterpret_cast<uint8_t*>(m_scaler.SourceRow());
        for (int row = 0; row < dstH; ++row) {
            const CArgbScaler::Tap ty = CArgbScaler::TapOf(row, sh, dstH);
            const CArgbScaler::Tap tc = l.shiftY ? CArgbScaler::TapOf(row, ch, dstH) : ty;
            const uint8_t* yr = BlendedRow(y, ys, sh, ty, sw, m_rows.data());
            const uint8_t* ur = BlendedRow(u, us, ch, tc, cw, m_rows.data() + ystep);
            const uint8_t* vr = BlendedRow(v, vs, ch, tc, cw, m_rows.data() + ystep + cstep);
            if (RowToArgb(l, yr, ur, vr, argb, matrix, sw) != 0) return false;
            m_scaler.ScaleSourceRow(dst + ptrdiff_t(row) * stride);
        }
        return true;
    }
    // Converted at the source's size, then scaled as 32-bit pixels: one ARGB plane has a third fewer
    // pixels to filter than Y, U and V.
    const size_t rgbStride = AlignUp(size_t(sw) * 4, 64);
    m_rgb.resize(rgbStride * sh);
    if (ToArgb(l, y, ys, u, us, v, vs, m_rgb.data(), int(rgbStride), matrix, sw, sh) != 0) return false;
    if (libyuv::ARGBScale(m_rgb.data(), int(rgbStride), sw, sh, dst, stride, dstW, dstH,
                          libyuv::kFilterBilinear) != 0) {
        return false;
    }
    // libyuv's column filter weighs two pixels by 127/128 in all: alpha comes out 0xFD, and a picture
    // the pane paints as opaque RGB must have 0xFF.
    for (int row = 0; row < dstH; ++row)
        MakeOpaque(reinterpret_cast<uint32_t*>(dst + ptrdiff_t(row) * stride), dstW);
    return true;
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
