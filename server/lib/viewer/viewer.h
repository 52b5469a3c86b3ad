#pragma once
// An independent viewer of the recording server: it encodes and decodes the messages itself, byte by
// byte, without the server's structures.
#include <cstdint>
#include <string>
#include <vector>

#include "server/lib/viewer/le_bytes.h"

struct Reply {
    int32_t command = 0, reserved = 0, value = 0, index = 0, length = 0;
    Bytes payload;
};

struct RecordInfo {
    int32_t channel, type, size;
    int32_t start[6], end[6];
    std::string path;
};

class Viewer {
  public:
    Viewer() = default;
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Connects to 127.0.0.1:port, from the given local loopback address; false when the connection is
    // not established within the time (a listener whose queue is full drops the request).
    bool Connect(uint16_t port, const char* from = "127.0.0.1", int timeoutMs = kArrivalWaitMs);
    void Close();
    int Fd() const { return m_fd; }

    static Bytes Header(int32_t command, int32_t reserved, int32_t value, int32_t index, int32_t length);
    // "\r\n\r\n" + header + payload, as the first message of a connection.
    static Bytes First(int32_t command, int32_t length, const Bytes& payload);
    static Bytes LoginPayload(const std::string& user, const std::string& password);
    static Bytes QueryPayload(const std::string& device, int type, int year, int month, int day, int start,
                              int end);

    bool Send(const Bytes& bytes);
    // Waits for what a test expects to arrive: long, since only a failing test waits it out, and a
    // loaded machine with sanitizers may take seconds to answer a login from the host's database.
    static constexpr int kArrivalWaitMs = 30000;

    // Reads one reply header and its payload; false on a time-out or a closed connection.
    bool ReadReply(Reply* reply, int timeoutMs = kArrivalWaitMs);
    bool ReadExactly(uint8_t* buf, size_t n, int timeoutMs = kArrivalWaitMs);
    // True when the server closes the connection within the time, having sent nothing more.
    bool ClosedWithin(int timeoutMs, size_t* extraBytes = nullptr);
    // Everything until the server closes the connection.
    Bytes ReadToEnd(int timeoutMs = 20000);
    // True when no byte arrives within the time and the connection stays open.
    bool SilentFor(int timeoutMs);

    // Conversations.
    bool Login(uint16_t port, const std::string& user, const std::string& password, Reply* reply,
               const char* from = "127.0.0.1");
    bool Open(uint16_t port, const std::string& path, Reply* reply, int command = 5,
              const char* from = "127.0.0.1");
    bool Request(int32_t command, int32_t value, int32_t index, const Bytes& payload, Reply* reply);

    static std::vector<std::string> DeviceNames(const Reply& reply);
    static std::vector<RecordInfo> Records(const Reply& reply);

  private:
    int m_fd = -1;
};
