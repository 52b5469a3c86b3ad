/*
 * Speaks the client side of a recording server's protocol over one loopback TCP connection. A
 * conversation starts with Login or Open, which connect, send a prefixed first message and read
 * its reply; Request then sends further messages on the same socket. Messages and replies share a
 * header of five little-endian words, the last giving the payload length. The static parsers turn
 * a reply's payload into names or records and need no connection.
 */
#include "server/lib/viewer/viewer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Viewer::~Viewer() {
    Close();
}

bool Viewer::Connect(uint16_t port, const char* from, int timeoutMs) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The local port stays zero, so the kernel picks one and only the source address is fixed.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a non-blocking socket connect normally returns EINPROGRESS, which lets poll bound the
    // wait. Writability alone does not mean success, so SO_ERROR gives the outcome.
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        pollfd pfd{m_fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof(err);
        if (errno != EINPROGRESS || poll(&pfd, 1, timeoutMs) != 1 ||
            getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return false;
    }
    // Clearing the status flags makes the socket blocking again, as Send's plain loop expects;
    // close-on-exec is a descriptor flag and stays set.
    return fcntl(m_fd, F_SETFL, 0) == 0;
}

void Viewer::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

Bytes Viewer::Header(int32_t command, int32_t reserved, int32_t value, int32_t index, int32_t length) {
    Bytes b;
    for (int32_t v : {command, reserved, value, index, length}) AppendLe32(&b, static_cast<uint32_t>(v));
    return b;
}

// The declared length is independent of the payload, so a caller can announce a size other than
// what it sends.
Bytes Viewer::First(int32_t command, int32_t length, const Bytes& payload) {
    Bytes b = {0x0D, 0x0A, 0x0D, 0x0A};
    Bytes h = Header(command, 0, 0, 0, length);
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Longer text is cut at width, and text that fills the field has no terminating zero.
static void AppendField(Bytes* b, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) b->push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

Bytes Viewer::LoginPayload(const std::string& user, const std::string& password) {
    Bytes b;
    AppendField(&b, user, 32);
    AppendField(&b, password, 32);
    return b;
}

// Produces 56 bytes: a 32-byte name and six 4-byte words.
Bytes Viewer::QueryPayload(const std::string& device, int type, int year, int month, int day, int start,
                           int end) {
    Bytes b;
    AppendField(&b, device, 32);
    for (int v : {type, year, month, day, start, end}) AppendLe32(&b, static_cast<uint32_t>(v));
    return b;
}

bool Viewer::Send(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A send may
        // take only part of the data, hence the loop.
        ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The timeout restarts with each chunk, so a slow sender can stretch the total wait beyond it.
bool Viewer::ReadExactly(uint8_t* buf, size_t n, int timeoutMs) {
    size_t done = 0;
    while (done < n) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) return false;
        ssize_t r = recv(m_fd, buf + done, n - done, 0);
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool Viewer::ReadReply(Reply* reply, int timeoutMs) {
    uint8_t h[20];
    if (!ReadExactly(h, sizeof(h), timeoutMs)) return false;
    int32_t* fields[] = {&reply->command, &reply->reserved, &reply->value, &reply->index, &reply->length};
    for (int i = 0; i < 5; ++i) *fields[i] = static_cast<int32_t>(GetLe32(h + 4 * i));
    // A zero or negative length yields an empty payload and skips the second read.
    reply->payload.assign(reply->length > 0 ? static_cast<size_t>(reply->length) : 0, 0);
    return reply->payload.empty() || ReadExactly(reply->payload.data(), reply->payload.size(), timeoutMs);
}

// Drains input until the peer closes. With a null extraBytes, any byte received before the close
// makes the result false; otherwise the count is handed back.
bool Viewer::ClosedWithin(int timeoutMs, size_t* extraBytes) {
    size_t extra = 0;
    uint8_t buf[4096];
    for (;;) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) return false;
        ssize_t r = recv(m_fd, buf, sizeof(buf), 0);
        // A reset counts as a close too.
        if (r < 0 && errno == ECONNRESET) r = 0;
        if (r < 0) return false;
        if (r == 0) break;
        extra += static_cast<size_t>(r);
    }
    if (extraBytes) *extraBytes = extra;
    return extraBytes || extra == 0;
}

// Returns whatever has arrived when the peer closes, an error occurs or the line stays quiet for
// the timeout, without telling these apart.
Bytes Viewer::ReadToEnd(int timeoutMs) {
    Bytes out;
    uint8_t buf[65536];
    for (;;) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) break;
        ssize_t r = recv(m_fd, buf, sizeof(buf), 0);
        if (r <= 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

// A close also wakes poll, so it counts as breaking the silence.
bool Viewer::SilentFor(int timeoutMs) {
    pollfd pfd{m_fd, POLLIN, 0};
    return poll(&pfd, 1, timeoutMs) == 0;
}

bool Viewer::Login(uint16_t port, const std::string& user, const std::string& password, Reply* reply,
                   const char* from) {
    // 64 is the size of the two 32-byte fields in the payload.
    return Connect(port, from) && Send(First(1, 64, LoginPayload(user, password))) && ReadReply(reply);
}

bool Viewer::Open(uint16_t port, const std::string& path, Reply* reply, int command, const char* from) {
    Bytes payload(path.begin(), path.end());
    return Connect(port, from) && Send(First(command, static_cast<int32_t>(payload.size()), payload)) &&
           ReadReply(reply);
}

// With a null reply nothing is read, so any answer stays queued for the next read.
bool Viewer::Request(int32_t command, int32_t value, int32_t index, const Bytes& payload, Reply* reply) {
    Bytes b = Header(command, 77, value, index, static_cast<int32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return Send(b) && (reply == nullptr || ReadReply(reply));
}

std::vector<std::string> Viewer::DeviceNames(const Reply& reply) {
    std::vector<std::string> out;
    // A trailing partial entry is ignored: 70 bytes give two names.
    for (size_t at = 0; at + 32 <= reply.payload.size(); at += 32) {
        const char* p = reinterpret_cast<const char*>(reply.payload.data() + at);
        out.emplace_back(p, strnlen(p, 32));
    }
    return out;
}

std::vector<RecordInfo> Viewer::Records(const Reply& reply) {
    std::vector<RecordInfo> out;
    // Each record takes 188 bytes: three words, two six-word times at offsets 12 and 36, then a
    // 128-byte path at 60.
    for (size_t at = 0; at + 188 <= reply.payload.size(); at += 188) {
        const uint8_t* p = reply.payload.data() + at;
        RecordInfo r{};
        r.channel = static_cast<int32_t>(GetLe32(p));
        r.type = static_cast<int32_t>(GetLe32(p + 4));
        r.size = static_cast<int32_t>(GetLe32(p + 8));
        for (int i = 0; i < 6; ++i) {
            r.start[i] = static_cast<int32_t>(GetLe32(p + 12 + 4 * i));
            r.end[i] = static_cast<int32_t>(GetLe32(p + 36 + 4 * i));
        }
        const char* path = reinterpret_cast<const char*>(p + 60);
        // strnlen stops at the field's end when the path fills it without a zero.
        r.path.assign(path, strnlen(path, 128));
        out.push_back(r);
    }
    return out;
}
