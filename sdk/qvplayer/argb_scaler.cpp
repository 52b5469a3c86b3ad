#include "sdk/qvplayer/argb_scaler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARGB_SCALER_X86 1
#endif

namespace {

constexpr int kGroup = 8;
// The horizontal pass reads up to 17 pixels from a group's first: 16 in two loads at it and two more one
// pixel on.
constexpr int kReach = 2 * kGroup + 1;

#if ARGB_SCALER_X86
__attribute__((target("avx2"))) void BlendRowsAvx2(const uint8_t* a, const uint8_t* b, int weight,
                                                   uint8_t* out, int bytes) {
    // (a * (64 - w) + b * w + 32) >> 6 on byte pairs interleaved from both rows.
    const __m256i weights = _mm256_set1_epi16(int16_t((weight << 8) | (64 - weight)));
    const __m256i round = _mm256_set1_epi16(32);
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), weights), round), 6);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), weights), round), 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i) out[i] = uint8_t((a[i] * (64 - weight) + b[i] * weight + 32) >> 6);
}

template <class Group>
__attribute__((target("avx2"))) void ScaleColumns(const uint32_t* src, const Group* groups, size_t count,
                                                  uint32_t* dst) {
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i round = _mm256_set1_epi16(32);
    for (size_t g = 0; g < count; ++g) {
        const Group& group = groups[g];
        const uint32_t* s = src + group.first;
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.offsets));
        const __m256i second = _mm256_cmpgt_epi32(offsets, seven);  // taps in the second load
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 8));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 9));
        const __m256i left = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a, offsets),
                                                _mm256_permutevar8x32_epi32(b, offsets), second);
        const __m256i right = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a1, offsets),
                                                 _mm256_permutevar8x32_epi32(b1, offsets), second);
        const __m256i wlo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.weightsLow));
        const __m256i whi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.weightsHigh));
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(left, right), wlo), round), 6);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(left, right), whi), round), 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + group.out), _mm256_packus_epi16(lo, hi));
    }
}
#endif

std::atomic<bool> g_vectorAllowed{true};

}  // namespace

bool CArgbScaler::Available() {
#if ARGB_SCALER_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g_vectorAllowed;
#else
    return false;
#endif
}

void CArgbScaler::AllowVectorCode(bool allowed) {
    g_vectorAllowed = allowed;
}

CArgbScaler::Tap CArgbScaler::TapOf(int i, int source, int destination) {
    // Pixel centres line up: output i stands at (i + 0.5) * source / destination - 0.5, held at the edges.
    const int64_t x = (int64_t(2 * i + 1) * source << 16) / (2 * int64_t(destination)) - 32768;
    const int64_t held = std::clamp<int64_t>(x, 0, int64_t(source - 1) << 16);
    return Tap{int(held >> 16), int((held & 0xFFFF) + 512) >> 10};
}

bool CArgbScaler::Prepare(int sw, int dw) {
    const int want[2] = {sw, dw};
    if (std::equal(want, want + 2, m_made)) return !m_groups.empty();
    std::copy(want, want + 2, m_made);
    m_groups.clear();
    if (!Available() || sw <= 0 || dw < kGroup) return false;
    std::vector<Tap> columns(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        columns[size_t(x)] = TapOf(x, sw, dw);
        // A weight of 64 is the next pixel whole: take it as the first tap (maddubs weights are signed
        // bytes, 64 fits, but the next tap may be past the row).
        if (columns[size_t(x)].weight == 64) columns[size_t(x)] = Tap{columns[size_t(x)].first + 1, 0};
    }
    // Groups of eight from the left; the last one ends at the row's end and may overlap the one before.
    for (int start = 0; start < dw; start += kGroup) {
        Group g{};
        g.out = std::min(start, dw - kGroup);
        g.first = columns[size_t(g.out)].first;
        for (int k = 0; k < kGroup; ++k) {
            const Tap t = columns[size_t(g.out + k)];
            g.offsets[k] = t.first - g.first;
            if (g.offsets[k] > 2 * kGroup - 1) {  // more than twice as wide: out of the loads' reach
                m_groups.clear();
                return false;
            }
            // Unpacking interleaves pixels 0, 1 | 4, 5 into the low vector and 2, 3 | 6, 7 into the high.
            const int half = k / 4, within = k % 4;
            int8_t* w = within < 2 ? g.weightsLow : g.weightsHigh;
            int8_t* at = w + half * 16 + (within % 2) * 8;
            for (int c = 0; c < 4; ++c) {
                at[2 * c] = int8_t(64 - t.weight);
                at[2 * c + 1] = int8_t(t.weight);
            }
        }
        m_groups.push_back(g);
    }
    m_row.assign(size_t(sw) + kReach, 0u);
    return true;
}

void CArgbScaler::BlendRows(const uint8_t* a, const uint8_t* b, int weight, uint8_t* out, int bytes) {
#if ARGB_SCALER_X86
    if (Available()) {
        BlendRowsAvx2(a, b, weight, out, bytes);
        return;
    }
#endif
    for (int i = 0; i < bytes; ++i) out[i] = uint8_t((a[i] * (64 - weight) + b[i] * weight + 32) >> 6);
}

void CArgbScaler::ScaleSourceRow(uint8_t* dst) {
#if ARGB_SCALER_X86
    ScaleColumns(m_row.data(), m_groups.data(), m_groups.size(), reinterpret_cast<uint32_t*>(dst));
#else
    (void)dst;
#endif
}
