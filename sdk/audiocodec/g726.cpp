// G.726 ADPCM at 2..5 bits per sample, in the fixed-point form of the recommendation: an adaptive
// quantizer, a two-pole six-zero predictor, and the speed control that tells speech from tones.
#include <cstdlib>

#include "sdk/audiocodec/audio_codec.h"

namespace {

// Tables of one bit rate. The quantizer has `levels` ascending entries; the others are indexed by
// the whole code and are symmetric, because a negative code is the positive one with all its bits
// flipped.
struct RateTables {
    const int16_t* quantizer;  // decision levels of the positive half
    int levels;
    const int16_t* dqln;  // log of the reconstructed difference per code
    const int16_t* wi;    // scale factor multipliers in the update's units (32 kbit/s: WiOf)
    const int16_t* fi;    // speed control inputs
};

constexpr int16_t kQ16[] = {261};
constexpr int16_t kDqln16[] = {116, 365, 365, 116};
constexpr int16_t kWi16[] = {-704, 14048, 14048, -704};
constexpr int16_t kFi16[] = {0, 0xE00, 0xE00, 0};

constexpr int16_t kQ24[] = {8, 218, 331};
constexpr int16_t kDqln24[] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int16_t kWi24[] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int16_t kFi24[] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

constexpr int16_t kQ32[] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int16_t kDqln32[] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                               425,   373, 323, 273, 213, 135, 4,   -2048};
constexpr int16_t kFi32[] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                             0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

constexpr int16_t kQ40[] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr int16_t kDqln40[] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                               459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                               395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int16_t kWi40[] = {448,  448,   768,   1248,  1280,  1312,  1856,  3200,  4512,  5728, 7008,
                             8960, 11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                             5728, 4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int16_t kFi40[] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                             0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                             0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

const RateTables& TablesFor(int bits) {
    static const RateTables k16{kQ16, 1, kDqln16, kWi16, kFi16};
    static const RateTables k24{kQ24, 3, kDqln24, kWi24, kFi24};
    // wi is null for this rate, so multipliers must be fetched through WiOf.
    static const RateTables k32{kQ32, 7, kDqln32, nullptr, kFi32};
    static const RateTables k40{kQ40, 15, kDqln40, kWi40, kFi40};
    switch (bits) {
        case 3:
            return k24;
        case 4:
            return k32;
        case 5:
            return k40;
        default:
            return k16;
    }
}

// The 32 kbit/s multipliers are symmetric and one of them exceeds 16 bits, so they are computed.
int WiOf(int bits, int code) {
    if (bits == 4) {
        static constexpr int kWi32Full[8] = {-384, 576, 1312, 2048, 3584, 6336, 11360, 35904};
        return kWi32Full[code < 8 ? code : 15 - code];
    }
    return TablesFor(bits).wi[code];
}

constexpr int16_t kPower2[15] = {1,     2,     4,     8,     0x10,   0x20,   0x40,  0x80,
                                 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};

// Index of the first table entry above `value` (= size when none is).
int Quan(int value, const int16_t* table, int size) {
    // The table must ascend. With kPower2 the result is the bit length of a value below 0x8000: 0
    // gives 0, 5 gives 3, 100 gives 7.
    int i = 0;
    while (i < size && value >= table[i]) ++i;
    return i;
}

// Multiplies a predictor coefficient by a value in the 4-bit exponent, 6-bit mantissa form.
int FloatMultiply(int an, int srn) {
    // Multiplies the mantissas and adds the exponents. With an = 4096 and the value 100, stored as
    // 498, the mantissas are 32 and 50, wanmant is 103 and wanexp 1, so the result is 206.
    // Products are at twice the sample scale, which is why the callers halve their sums.
    const int anmag = (an > 0) ? an : ((-an) & 0x1FFF);
    const int anexp = Quan(anmag, kPower2, 15) - 6;
    const int anmant = (anmag == 0) ? 32 : (anexp >= 0) ? anmag >> anexp : anmag << -anexp;
    const int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
    const int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
    const int result = (wanexp >= 0) ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
    return ((an ^ srn) < 0) ? -result : result;
}

// Works on base-2 logarithms with 7 fraction bits, so scaling by the step size is a subtraction of
// y >> 2. For d = 100 and y = 544, exp is 6, mant 72, dl 840 and dln 704. At 2 bits that exceeds
// the only level, 261, so the code is 1; d = -100 gives 3 - 1 = 2.
int Quantize(int d, int y, const RateTables& t, int bits) {
    const int dqm = std::abs(d);
    const int exp = Quan(dqm >> 1, kPower2, 15);
    const int mant = ((dqm << 7) >> exp) & 0x7F;
    const int dl = (exp << 7) + mant;
    const int dln = dl - (y >> 2);
    const int i = Quan(dln, t.quantizer, t.levels);
    const int negativeBase = (t.levels << 1) + 1;
    if (d < 0) return negativeBase - i;
    // Above 16 kbit/s the rates have no positive zero code; it is sent as the negative one.
    if (i == 0 && bits > 2) return negativeBase;
    return i;
}

// Turns the logarithm back into a difference: dqln 365 and y 544 give dql 501, dex 3, dqt 245 and
// dq 15. The result is sign and magnitude, not two's complement, so callers must take the
// magnitude with & 0x7FFF; a negative zero, -0x8000, stays distinct from zero.
int Reconstruct(bool negative, int dqln, int y) {
    const int dql = dqln + (y >> 2);
    if (dql < 0) return negative ? -0x8000 : 0;
    const int dex = (dql >> 7) & 15;
    const int dqt = 128 + (dql & 127);
    const int dq = (dqt << 7) >> (14 - dex);
    return negative ? dq - 0x8000 : dq;
}

// Converts a signed magnitude to the 4-bit exponent, 6-bit mantissa form of the delay lines.
int16_t ToFloat(int mag, bool negative) {
    if (mag == 0) return negative ? static_cast<int16_t>(0xFC20 - 0x10000) : 0x20;
    const int exp = Quan(mag, kPower2, 15);
    // Subtracting 0x400 makes the value negative but leaves the exponent and mantissa in the low
    // ten bits intact. 100 becomes 7 * 64 + 50 = 498.
    const int value = (exp << 6) + ((mag << 6) >> exp) - (negative ? 0x400 : 0);
    return static_cast<int16_t>(value);
}

int16_t ClampToPcm(int value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<int16_t>(value);
}

}  // namespace

bool CG726Coder::Reset(int bitsPerSample) {
    const bool valid = bitsPerSample >= 2 && bitsPerSample <= 5;
    m_bits = valid ? bitsPerSample : 2;
    // m_yl has 6 more fraction bits than m_yu: 34816 = 544 * 64, so the slow and the fast scale
    // factor start equal.
    m_yl = 34816;
    m_yu = 544;
    m_dms = m_dml = m_ap = 0;
    for (int i = 0; i < 2; ++i) {
        m_a[i] = 0;
        m_pk[i] = 0;
        m_sr[i] = 32;
    }
    for (int i = 0; i < 6; ++i) {
        m_b[i] = 0;
        m_dq[i] = 32;
    }
    m_td = false;
    return valid;
}

int CG726Coder::PredictorZero() const {
    int sum = 0;
    for (int i = 0; i < 6; ++i) sum += FloatMultiply(m_b[i] >> 2, m_dq[i]);
    return sum;
}

int CG726Coder::PredictorPole() const {
    return FloatMultiply(m_a[1] >> 2, m_sr[1]) + FloatMultiply(m_a[0] >> 2, m_sr[0]);
}

int CG726Coder::StepSize() const {
    if (m_ap >= 256) return m_yu;
    // Below 256, m_ap blends the slow factor with the fast one in 64ths: slow 600, fast 1000 and
    // m_ap 128 give al 32 and y = 800. The 0x3F further down makes a negative step round towards
    // zero.
    int y = m_yl >> 6;
    const int dif = m_yu - y;
    const int al = m_ap >> 2;
    if (dif > 0) {
        y += (dif * al) >> 6;
    } else if (dif < 0) {
        y += (dif * al + 0x3F) >> 6;
    }
    return y;
}

// Moves the whole state on by one sample. Encoder and decoder must pass the same values, or their
// predictions drift apart. The order matters: tr needs the old m_td and m_yl, and the coefficients
// need the delay lines before they shift.
void CG726Coder::Update(int y, int wi, int fi, int dq, int sr, int dqsez) {
    const int pk0 = (dqsez < 0) ? 1 : 0;
    const int mag = dq & 0x7FFF;

    // Transition detector: a large difference after a tone resets the predictor.
    const int ylint = m_yl >> 15;
    const int ylfrac = (m_yl >> 10) & 0x1F;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = (ylint > 9) ? 31 << 10 : thr1;
    // Three quarters of thr2. With the m_yl that Reset sets, ylint is 1 and ylfrac 2, so thr1 is
    // 68 and the threshold 51.
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = m_td && mag > dqthr;

    // Quantizer scale factor adaptation.
    int yu = y + ((wi - y) >> 5);
    if (yu < 544) yu = 544;
    if (yu > 5120) yu = 5120;
    m_yu = static_cast<int16_t>(yu);
    // A slow average that moves by 1/64 of the gap: yu = 966 after Reset gives 34816 + 966 - 544 =
    // 35238.
    m_yl += yu + ((-m_yl) >> 6);

    int a2p = 0;
    if (tr) {
        m_a[0] = m_a[1] = 0;
        for (int16_t& b : m_b) b = 0;
    } else {
        const int pks1 = pk0 ^ m_pk[0];
        // The second pole coefficient comes first: it needs the old m_a[0], and the limit on the
        // new m_a[0] needs a2p. The subtraction leaks 1/128 per sample, so old influence fades.
        a2p = m_a[1] - (m_a[1] >> 7);
        if (dqsez != 0) {
            const int fa1 = pks1 ? m_a[0] : -m_a[0];
            if (fa1 < -8191) {
                a2p -= 0x100;
            } else if (fa1 > 8191) {
                a2p += 0xFF;
            } else {
                a2p += fa1 >> 5;
            }
            if (pk0 ^ m_pk[1]) {
                // The comparisons allow for the step of 0x80 still to come, so a2p ends within
                // -12288..12288: -12160 - 128 is exactly the lower limit.
                if (a2p <= -12160) {
                    a2p = -12288;
                } else if (a2p >= 12416) {
                    a2p = 12288;
                } else {
                    a2p -= 0x80;
                }
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p += 0x80;
            }
        }
        m_a[1] = static_cast<int16_t>(a2p);

        int a1 = m_a[0] - (m_a[0] >> 8);
        if (dqsez != 0) a1 += pks1 ? -192 : 192;
        // a2p is at most 12288, so this bound is at least 3072. Holding a1 within it keeps the
        // two-pole filter stable.
        const int a1ul = 15360 - a2p;
        if (a1 < -a1ul) a1 = -a1ul;
        if (a1 > a1ul) a1 = a1ul;
        m_a[0] = static_cast<int16_t>(a1);

        for (int i = 0; i < 6; ++i) {
            int b = m_b[i] - (m_b[i] >> (m_bits == 5 ? 9 : 8));
            // Moves the coefficient up by 128 when the new difference has the same sign as the one
            // i + 1 samples back, down otherwise. A zero difference leaves only the leak.
            if (dq & 0x7FFF) b += ((dq ^ m_dq[i]) >= 0) ? 128 : -128;
            m_b[i] = static_cast<int16_t>(b);
        }
    }

    for (int i = 5; i > 0; --i) m_dq[i] = m_dq[i - 1];
    m_dq[0] = ToFloat(mag, dq < 0);

    m_sr[1] = m_sr[0];
    if (sr <= -32768) {
        m_sr[0] = static_cast<int16_t>(0xFC20 - 0x10000);
    } else {
        m_sr[0] = ToFloat(std::abs(sr), sr < 0);
    }

    m_pk[1] = m_pk[0];
    m_pk[0] = static_cast<int16_t>(pk0);

    // Tone detector.
    m_td = !tr && a2p < -11776;

    // Adaptation speed control.
    m_dms = static_cast<int16_t>(m_dms + ((fi - m_dms) >> 5));
    // This average is slower than m_dms and runs on four times fi, hence the m_dms << 2 in the
    // comparison below.
    m_dml = static_cast<int16_t>(m_dml + (((fi << 2) - m_dml) >> 7));
    // ap drifts towards 512, which favours the fast scale factor, while the step size is small, a
    // tone is detected or the two averages differ; otherwise it decays to 0. A transition sets
    // 256, where StepSize uses m_yu alone.
    int ap = m_ap;
    if (tr) {
        ap = 256;
    } else if (y < 1536 || m_td || std::abs((m_dms << 2) - m_dml) >= (m_dml >> 3)) {
        ap += (0x200 - ap) >> 4;
    } else {
        ap += (-ap) >> 4;
    }
    m_ap = static_cast<int16_t>(ap);
}

// Codes the gap between the sample and its prediction, then rebuilds the sample from the code just
// as Decode does, so both sides keep equal state. After Reset at 2 bits, pcm 400 gives sl 100, se
// 0, y 544, code 1, dq 15 and sr 15; Decode returns 60 for that code.
uint8_t CG726Coder::Encode(int16_t pcm) {
    const RateTables& t = TablesFor(m_bits);
    const int sl = pcm >> 2;  // the coder works on 14-bit samples
    const int sezi = PredictorZero();
    const int sez = sezi >> 1;
    const int se = (sezi + PredictorPole()) >> 1;
    const int d = sl - se;
    const int y = StepSize();
    const int code = Quantize(d, y, t, m_bits);
    const int signBit = 1 << (m_bits - 1);
    const int dq = Reconstruct(code & signBit, t.dqln[code], y);
    const int sr = (dq < 0) ? se - (dq & 0x7FFF) : se + dq;
    const int dqsez = sr + sez - se;
    Update(y, WiOf(m_bits, code), t.fi[code], dq, sr, dqsez);
    return static_cast<uint8_t>(code);
}

int16_t CG726Coder::Decode(uint8_t codeIn) {
    const RateTables& t = TablesFor(m_bits);
    // Higher bits would index past the end of the rate's tables.
    const int code = codeIn & ((1 << m_bits) - 1);
    const int sezi = PredictorZero();
    const int sez = sezi >> 1;
    const int se = (sezi + PredictorPole()) >> 1;
    const int y = StepSize();
    const int signBit = 1 << (m_bits - 1);
    const int dq = Reconstruct(code & signBit, t.dqln[code], y);
    const int sr = (dq < 0) ? se - (dq & 0x7FFF) : se + dq;
    const int dqsez = sr - se + sez;
    Update(y, WiOf(m_bits, code), t.fi[code], dq, sr, dqsez);
    // Scales back to 16 bits. sr may leave the 14-bit range, and 8192 * 4 is already one more than
    // int16_t holds, hence the clamp.
    return ClampToPcm(sr * 4);
}
