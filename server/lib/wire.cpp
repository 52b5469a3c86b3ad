/*
 * Turns viewers' bytes into message structures and back, one little-endian integer at a time, so
 * the host's byte order does not reach the wire. The record functions advance a byte pointer field
 * by field and check no bounds, so the caller supplies a buffer of the full record size.
 * ParseFirstMessage checks its bounds and returns a payload pointer into the receive buffer, not a
 * copy.
 */
#include "server/lib/wire.h"

#include <cctype>
#include <cstring>

int32_t GetLE32(const uint8_t* p) {
    // Widened to unsigned first: a byte of 0x80 or more shifted by 24 would not fit a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void PutLE32(uint8_t* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

MSG_HEADER ReadHeader(const uint8_t* b) {
    return MSG_HEADER{GetLE32(b), GetLE32(b + 4), GetLE32(b + 8), GetLE32(b + 12), GetLE32(b + 16)};
}

void WriteHeader(const MSG_HEADER& h, uint8_t* b) {
    for (int32_t v : {h.command, h.reserved, h.value, h.index, h.length}) {
        PutLE32(b, v);
        b += 4;
    }
}

REC_QUERY ReadRecQuery(const uint8_t* b) {
    REC_QUERY q;
    memcpy(q.device, b, sizeof(q.device));
    b += sizeof(q.device);
    for (int32_t* field : {&q.type, &q.year, &q.month, &q.day, &q.start, &q.end}) {
        *field = GetLE32(b);
        b += 4;
    }
    return q;
}

void WriteRecEntry(const REC_ENTRY& e, uint8_t* b) {
    // Fifteen integers take 60 bytes, which leaves 128 of the record's 188 for the path.
    for (int32_t v :
         {e.channel, e.type, e.size, e.startYear, e.startMonth, e.startDay, e.startHour, e.startMinute,
          e.startSecond, e.endYear, e.endMonth, e.endDay, e.endHour, e.endMinute, e.endSecond}) {
        PutLE32(b, v);
        b += 4;
    }
    memcpy(b, e.path, sizeof(e.path));
}

bool ParseFirstMessage(const uint8_t* buf, size_t n, FIRST_MESSAGE* msg) {
    static const uint8_t kMarker[4] = {0x0D, 0x0A, 0x0D, 0x0A};
    if (n < 4 || n > kFirstRecvBytes) return false;
    // Offset 0, then every offset up to n - 5: a marker ending on the last byte received is found only
    // when it is all that arrived.
    size_t last = n == 4 ? 0 : n - 5;
    size_t at = SIZE_MAX;
    for (size_t i = 0; i <= last; ++i) {
        if (memcmp(buf + i, kMarker, 4) == 0) {
            at = i;
            break;
        }
    }
    if (at == SIZE_MAX) return false;
    size_t head = at + 4;
    // The header may run past the n bytes received into the zero fill, but not past the buffer. A
    // marker at offset 0 puts the payload at 24 and leaves 4072 bytes of room.
    if (head + sizeof(MSG_HEADER) > kFirstRecvBytes) return false;
    msg->header = ReadHeader(buf + head);
    if (msg->header.length < 0 || msg->header.length > kMaxFirstPayload) return false;
    msg->payload = buf + head + sizeof(MSG_HEADER);
    msg->room = kFirstRecvBytes - head - sizeof(MSG_HEADER);
    if (static_cast<size_t>(msg->header.length) > msg->room) return false;
    return true;
}

// "clip.AVI" becomes "clip.avi" and gives 4; a path without a dot stays as it is.
int RecordingKind(std::string* path) {
    size_t dot = path->rfind('.');
    if (dot == std::string::npos) return 0;
    for (size_t i = dot + 1; i < path->size(); ++i)
        (*path)[i] = static_cast<char>(tolower(static_cast<unsigned char>((*path)[i])));
    std::string ext = path->substr(dot + 1);
    if (ext == "264") return 3;
    if (ext == "avi") return 4;
    if (ext == "asf") return 2;
    return 0;
}
