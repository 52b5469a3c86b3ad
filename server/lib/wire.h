#pragma once
// Parsing of the bytes that arrive from a viewer: the first message of a connection and the path of
// an open request.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/lib/rewindo.h"

inline constexpr size_t kFirstRecvBytes = 4096;
inline constexpr int32_t kMaxFirstPayload = 1400;    // a first message's payload may be this long
inline constexpr int32_t kMaxSessionPayload = 1400;  // a session request's payload must be shorter
inline constexpr int32_t kMaxPathLength = 128;       // an open path must be shorter
inline constexpr int kSessionSlots = 100;
inline constexpr int kStreamSlots = 1024;

static_assert(sizeof(MSG_HEADER) == 20 && sizeof(LOGIN_INFO) == 64 && sizeof(DEVICE_ENTRY) == 32 &&
              sizeof(REC_QUERY) == 56 && sizeof(REC_ENTRY) == 188);

// The records' integers travel little-endian whatever the host's byte order: they are read and written
// field by field.
int32_t GetLE32(const uint8_t* p);
void PutLE32(uint8_t* p, int32_t value);
MSG_HEADER ReadHeader(const uint8_t* bytes);                 // sizeof(MSG_HEADER) bytes
void WriteHeader(const MSG_HEADER& header, uint8_t* bytes);  // sizeof(MSG_HEADER) bytes
REC_QUERY ReadRecQuery(const uint8_t* bytes);                // sizeof(REC_QUERY) bytes
void WriteRecEntry(const REC_ENTRY& entry, uint8_t* bytes);  // sizeof(REC_ENTRY) bytes

struct FIRST_MESSAGE {
    MSG_HEADER header;
    const uint8_t* payload;  // right after the header, inside the receive buffer
    size_t room;             // bytes of the buffer from payload to its end
};

// Finds the 0D 0A 0D 0A marker in the n bytes received and reads the header behind it from the
// zero-filled buffer of kFirstRecvBytes. False (the connection is closed) when there is no marker, the
// header or the announced payload would reach past the buffer, or the length is negative or above 1400.
bool ParseFirstMessage(const uint8_t* buf, size_t n, FIRST_MESSAGE* msg);

// The kind of a recording by the text after the last '.', without regard to case: 3 ".264",
// 4 ".avi", 2 ".asf", 0 anything else. The extension's letters are lower-cased in *path.
int RecordingKind(std::string* path);
