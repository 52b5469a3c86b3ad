#pragma once
// Sockets and message framing of the device protocol: every call has a time-out, every length read
// from the wire is checked before anything is copied.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/devproto/device_protocol.h"

namespace devproto {

enum class ReadResult { kOk, kTimeout, kClosed, kBad };

// Connects to host:port (a dotted address or a name); the socket or -1.
int ConnectTcp(const std::string& host, uint16_t port, int timeoutMs);
// A listening socket on address:port (port 0: any free one, reported in *boundPort); -1 on failure.
int ListenTcp(const std::string& address, uint16_t port, uint16_t* boundPort);
void CloseSocket(int fd);

// Header and payload in one buffer, ready for SendAll (a message built once, sent to many).
std::vector<uint8_t> BuildMessage(uint16_t type, uint32_t seq, const void* payload, size_t length);
bool SendAll(int fd, const void* data, size_t length, int timeoutMs);
bool WriteMessage(int fd, uint16_t type, uint32_t seq, const void* payload, size_t length, int timeoutMs);
// Waits up to idleMs for a message to begin, then up to bodyMs for the rest. kBad: wrong magic or a
// length above maxPayload.
ReadResult ReadMessage(int fd, MessageHeader* header, std::vector<uint8_t>* payload, int idleMs, int bodyMs,
                       uint32_t maxPayload = kMaxPayload);

// Builds a payload of little-endian fields.
class CPayload {
  public:
    CPayload& Int(int32_t v) { return Bytes(&v, sizeof(v)); }
    CPayload& Int64(int64_t v) { return Bytes(&v, sizeof(v)); }
    CPayload& Bytes(const void* data, size_t length) {
        const auto* p = static_cast<const uint8_t*>(data);
        if (length) m_data.insert(m_data.end(), p, p + length);
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return m_data; }

  private:
    std::vector<uint8_t> m_data;
};

// Reads fields from a received payload; every read checks what is left.
class CPayloadReader {
  public:
    CPayloadReader(const uint8_t* data, size_t length) : m_data(data), m_left(length) {}
    bool Int(int32_t* v) { return Bytes(v, sizeof(*v)); }
    bool Int64(int64_t* v) { return Bytes(v, sizeof(*v)); }
    bool Bytes(void* out, size_t length) {
        if (length > m_left) return false;
        if (length) std::memcpy(out, m_data, length);
        m_data += length;
        m_left -= length;
        return true;
    }
    const uint8_t* Rest() const { return m_data; }
    size_t Left() const { return m_left; }

  private:
    const uint8_t* m_data;
    size_t m_left;
};

}  // namespace devproto
