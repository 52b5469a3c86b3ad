#include "tools/camsim/frame_stamp.h"

#include <cstring>

namespace {

constexpr uint8_t kSeiNal = 6;
constexpr uint8_t kUserDataUnregistered = 5;
// camsim's own UUID: other user data (the encoder's version message, another maker's) is skipped.
constexpr uint8_t kUuid[16] = {0xc4, 0x1d, 0x7a, 0x2e, 0x93, 0x5b, 0x4f, 0x08,
                               0xb6, 0xe1, 0x52, 0x0d, 0x8c, 0x37, 0xa9, 0xf4};
constexpr size_t kFieldBytes = 4 + 8 + 8;  // stream, sequence, capture time; big-endian
constexpr size_t kPayloadBytes = sizeof kUuid + kFieldBytes;

// The next start code (00 00 01) at or after `from`; `length` when there is none.
size_t NextStartCode(const uint8_t* p, size_t length, size_t from) {
    for (size_t i = from; i + 3 <= length; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
    return length;
}

void PutBigEndian(uint8_t* at, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<uint8_t>(value);
}

uint64_t BigEndian(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

// NAL unit bytes may not hold 00 00 00..03: an emulation-prevention 03 goes after every two zeros that
// such a byte follows.
void AppendEscaped(std::vector<uint8_t>* out, const uint8_t* rbsp, size_t n) {
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && rbsp[i] <= 3) {
            out->push_back(3);
            zeros = 0;
        }
        out->push_back(rbsp[i]);
        zeros = rbsp[i] == 0 ? zeros + 1 : 0;
    }
}

std::vector<uint8_t> Unescaped(const uint8_t* p, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(p[i]);
        zeros = p[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

// camsim's stamp among the SEI messages of one SEI NAL unit's payload (escaped, header byte excluded).
std::optional<FrameStamp> StampInSei(const uint8_t* escaped, size_t length) {
    std::vector<uint8_t> r = Unescaped(escaped, length);
    // The trailing bits: SEI messages are whole bytes, so a 0x80 after them.
    while (!r.empty() && r.back() == 0) r.pop_back();
    if (!r.empty() && r.back() == 0x80) r.pop_back();
    size_t at = 0;
    const size_t n = r.size();
    while (at < n) {
        size_t type = 0, size = 0;
        while (at < n && r[at] == 0xFF) type += 255, ++at;
        if (at == n) return {};
        type += r[at++];
        while (at < n && r[at] == 0xFF) size += 255, ++at;
        if (at == n) return {};
        size += r[at++];
        if (size > n - at) return {};
        const uint8_t* payload = r.data() + at;
        if (type == kUserDataUnregistered && size >= kPayloadBytes &&
            std::memcmp(payload, kUuid, sizeof kUuid) == 0) {
            const uint8_t* fields = payload + sizeof kUuid;
            FrameStamp s;
            s.stream = static_cast<uint32_t>(BigEndian(fields, 4));
            s.sequence = BigEndian(fields + 4, 8);
            s.captureUs = BigEndian(fields + 12, 8);
            return s;
        }
        at += size;
    }
    return {};
}

}  // namespace

void InsertFrameStamp(std::vector<uint8_t>* picture, const FrameStamp& stamp) {
    uint8_t rbsp[2 + kPayloadBytes + 1];
    rbsp[0] = kUserDataUnregistered;
    rbsp[1] = static_cast<uint8_t>(kPayloadBytes);
    std::memcpy(rbsp + 2, kUuid, sizeof kUuid);
    uint8_t* fields = rbsp + 2 + sizeof kUuid;
    PutBigEndian(fields, stamp.stream, 4);
    PutBigEndian(fields + 4, stamp.sequence, 8);
    PutBigEndian(fields + 12, stamp.captureUs, 8);
    rbsp[sizeof rbsp - 1] = 0x80;
    std::vector<uint8_t> nal = {0, 0, 0, 1, kSeiNal};
    AppendEscaped(&nal, rbsp, sizeof rbsp);

    // SEI belongs before the picture's first slice (NAL types 1 to 5); a picture without one gets it
    // at its end.
    const uint8_t* p = picture->data();
    const size_t length = picture->size();
    size_t at = length;
    for (size_t sc = NextStartCode(p, length, 0); sc + 3 < length; sc = NextStartCode(p, length, sc + 3)) {
        const int type = p[sc + 3] & 0x1F;
        if (type >= 1 && type <= 5) {
            at = sc > 0 && p[sc - 1] == 0 ? sc - 1 : sc;  // in front of a four-byte start code's zero
            break;
        }
    }
    picture->insert(picture->begin() + static_cast<std::ptrdiff_t>(at), nal.begin(), nal.end());
}

std::optional<FrameStamp> ReadFrameStamp(const uint8_t* picture, size_t length) {
    if (!picture) return {};
    size_t sc = NextStartCode(picture, length, 0);
    while (sc < length) {
        const size_t begin = sc + 3;
        const size_t next = NextStartCode(picture, length, begin);
        if (begin < next && (picture[begin] & 0x1F) == kSeiNal) {
            // Zeros before the next start code belong to it.
            size_t end = next;
            while (end > begin + 1 && picture[end - 1] == 0) --end;
            if (auto stamp = StampInSei(picture + begin + 1, end - begin - 1)) return stamp;
        }
        sc = next;
    }
    return {};
}
