#include "server/lib/wire.h"

#include <cctype>
#include <cstring>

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
    if (head + sizeof(MSG_HEADER) > kFirstRecvBytes) return false;
    memcpy(&msg->header, buf + head, sizeof(MSG_HEADER));
    if (msg->header.length < 0 || msg->header.length > kMaxFirstPayload) return false;
    msg->payload = buf + head + sizeof(MSG_HEADER);
    msg->room = kFirstRecvBytes - head - sizeof(MSG_HEADER);
    if (static_cast<size_t>(msg->header.length) > msg->room) return false;
    return true;
}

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
