// One open stream: a container file sent as it lies on disk, or an AVI file re-framed into the
// container's frame headers; seek and position requests served between two sends.
//
// How many bytes one read or send moves is the server's own choice: container files go out with
// sendfile, AVI frames are gathered into blocks, and the server lock is taken only when the viewer's
// session left a request, so that one stream runs near the speed of a bare socket and many streams do
// not queue on one lock.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "media/avi_reader.h"
#include "media/media_format.h"
#include "server/lib/server.h"

namespace {

constexpr size_t kSendFileBlock = 1u << 20;  // the socket takes what fits; the rest waits for the next call
constexpr size_t kAviBlock = 64u << 10;      // AVI frames are sent once this much is gathered
constexpr auto kRetryWait = std::chrono::milliseconds(50);

int Percent(int64_t offset, int64_t size) {
    if (size <= 0) return 0;
    int64_t p = offset * 100 / size;
    return static_cast<int>(p < 0 ? 0 : (p > 100 ? 100 : p));
}

int64_t FileSize(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// sendfile has no MSG_NOSIGNAL: a viewer that went away raises SIGPIPE on the sending thread. The stream
// thread keeps it blocked while it streams and takes back what was raised before unblocking it.
class CPipeSignalBlock {
  public:
    CPipeSignalBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~CPipeSignalBlock() {
        const timespec none{};
        while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

  private:
    sigset_t m_pipe, m_old;
};

class CStreamSender {
  public:
    CStreamSender(REC_SERVER* s, int socket, int slot) : m_server(s), m_socket(socket), m_slot(slot) {
        int sendBufferKb;
        {
            std::lock_guard<std::mutex> g(s->lock);
            m_timeoutMs = s->timeoutMs;
            m_resend = s->streams[slot].mode == 2;
            m_stallLimit = std::chrono::seconds(s->settings.stallSeconds);
            sendBufferKb = s->settings.sendBufferKb;
        }
        // The stream thread alone uses this connection from here on.
        int flags = fcntl(socket, F_GETFL);
        if (flags >= 0) fcntl(socket, F_SETFL, flags | O_NONBLOCK);
        // Bounds what a viewer that stops reading holds in the kernel.
        if (sendBufferKb > 0) {
            int bytes = sendBufferKb * 1024;
            setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
        }
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::lock_guard<std::mutex> g(s->lock);
        Slot().wakeFd = m_wakeFd;
    }
    ~CStreamSender() {
        {
            // The slot may already serve the next stream, with an event of its own.
            std::lock_guard<std::mutex> g(m_server->lock);
            if (Slot().wakeFd == m_wakeFd) Slot().wakeFd = -1;
        }
        if (m_wakeFd >= 0) close(m_wakeFd);
    }
    CStreamSender(const CStreamSender&) = delete;
    CStreamSender& operator=(const CStreamSender&) = delete;

    // What serves the session's requests while a send waits for room in the socket; false ends the
    // stream. Set once the stream's position means something (after its header).
    void ServeRequestsWith(std::function<bool()> serve) { m_serve = std::move(serve); }

    // Sends all n bytes. A time-out of a stream opened with resend waits 50 ms and sends the rest again,
    // until the viewer has taken nothing for the stall limit; any other failure ends the stream.
    bool Send(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t done = 0; done < n;) {
            ssize_t r = send(m_socket, p + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r > 0) {
                done += static_cast<size_t>(r);
                m_progressed = true;
            } else if (!Retry(r)) {
                return false;
            }
        }
        return true;
    }

    // Sends the file from *offset on, moving *offset past what the socket took. False at the end of the
    // file (*end set) or when the stream must end.
    bool SendFile(int file, int64_t* offset, bool* end) {
        *end = false;
        for (;;) {
            off_t at = static_cast<off_t>(*offset);
            ssize_t r = m_copyFallback ? -1 : sendfile(m_socket, file, &at, kSendFileBlock);
            if (r < 0 && !m_copyFallback && (errno == EINVAL || errno == ENOSYS)) m_copyFallback = true;
            if (m_copyFallback) return CopyFile(file, offset, end);
            if (r > 0) {
                *offset = static_cast<int64_t>(at);
                m_progressed = true;
                return true;
            }
            if (r == 0) {
                *end = true;
                return false;
            }
            if (!Retry(r)) return false;
        }
    }

    STREAM_SLOT& Slot() { return m_server->streams[m_slot]; }
    REC_SERVER* Server() { return m_server; }

  private:
    CPipeSignalBlock m_pipeSignal;

    // A file system without sendfile: one block read and sent. The offset moves past the block first, so
    // that a seek served while the block waits for room is where the stream goes on.
    bool CopyFile(int file, int64_t* offset, bool* end) {
        if (m_copyBuffer.empty()) m_copyBuffer.resize(kAviBlock);
        ssize_t n = pread(file, m_copyBuffer.data(), m_copyBuffer.size(), static_cast<off_t>(*offset));
        if (n <= 0) {
            *end = true;
            return false;
        }
        *offset += n;
        return Send(m_copyBuffer.data(), static_cast<size_t>(n));
    }

    // After a send that moved nothing (r <= 0): true to try again once the socket takes bytes.
    bool Retry(ssize_t r) {
        if (r < 0 && errno == EINTR) return true;
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        auto now = std::chrono::steady_clock::now();
        if (m_progressed) {
            m_lastProgress = now;
            m_progressed = false;
        }
        // A paused player stops reading and then asks for the position or seeks: wait for room in the
        // socket and for its requests together.
        auto deadline = now + std::chrono::milliseconds(m_timeoutMs);
        for (;;) {
            bool serving = m_serve && m_wakeFd >= 0;
            pollfd fds[2] = {{m_socket, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
            int w = poll(fds, serving ? 2 : 1, MillisecondsUntil(deadline));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            if (fds[0].revents) return true;  // writable, or an error the next send reports
            if (w > 0) {
                uint64_t count;
                (void)!read(m_wakeFd, &count, sizeof(count));
                if (!m_serve()) return false;
                continue;
            }
            // Timed out: a stream opened with resend waits 50 ms more and tries again.
            if (!m_resend || Slot().done) return false;
            if (std::chrono::steady_clock::now() - m_lastProgress > m_stallLimit) return false;
            deadline = std::chrono::steady_clock::now() + kRetryWait + std::chrono::milliseconds(m_timeoutMs);
        }
    }

    static int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    }

    REC_SERVER* m_server;
    int m_socket;
    int m_slot;
    int m_timeoutMs;
    bool m_resend;
    std::chrono::steady_clock::duration m_stallLimit;
    bool m_progressed = true;
    std::chrono::steady_clock::time_point m_lastProgress = std::chrono::steady_clock::now();
    bool m_copyFallback = false;
    std::vector<uint8_t> m_copyBuffer;
    int m_wakeFd = -1;
    std::function<bool()> m_serve;
};

// After a successful send: publishes the position and serves a pending request. `seek` moves the
// file to a percentage, `where` tells the current offset and the file's length. False when the slot
// is done. The lock is taken only when a request waits.
template <class Seek, class Where>
bool AfterSend(CStreamSender& sender, Seek seek, Where where) {
    STREAM_SLOT& st = sender.Slot();
    int64_t offset = 0, size = 0;
    where(&offset, &size);
    st.sentPercent.store(Percent(offset, size), std::memory_order_relaxed);
    if (st.done.load(std::memory_order_relaxed)) return false;
    if (st.control.load(std::memory_order_acquire) == 0) return true;
    REC_SERVER* s = sender.Server();
    std::lock_guard<std::mutex> g(s->lock);
    if (st.done) return false;
    if (st.control == 2) {
        seek(st.value);
        st.value = -1;
    } else if (st.control == 1) {
        where(&offset, &size);
        st.value = Percent(offset, size);
    }
    if (st.control != 0) {
        st.control = 0;
        s->changed.notify_all();
    }
    return true;
}

void StreamContainer(CStreamSender& sender, int file) {
    // The file's own 16-byte header, padded with zeros when the file is shorter.
    uint8_t head[sizeof(STREAM_FILE_HEADER)] = {};
    int64_t offset = 0;
    while (offset < static_cast<int64_t>(sizeof(head))) {
        ssize_t n = pread(file, head + offset, sizeof(head) - offset, static_cast<off_t>(offset));
        if (n <= 0) break;
        offset += n;
    }
    if (!sender.Send(head, sizeof(head))) return;
    int64_t size = FileSize(file);
    auto seek = [&](int percent) {
        if (percent < 0) return;  // an offset before the start: the stream stays where it is
        size = FileSize(file);
        offset = size / 100 * percent;  // division first, as the viewer expects
    };
    // The position is what has been sent: the next byte the viewer gets.
    auto where = [&](int64_t* o, int64_t* sz) {
        *o = offset;
        *sz = size;
    };
    sender.ServeRequestsWith([&] { return AfterSend(sender, seek, where); });
    for (;;) {
        bool end = false;
        if (!sender.SendFile(file, &offset, &end)) return;
        if (offset > size) size = FileSize(file);
        if (!AfterSend(sender, seek, where)) return;
    }
}

void StreamAvi(CStreamSender& sender, int file) {
    AVI_READER* reader = nullptr;
    if (AviReader_OpenFd(&reader, file) != 0) return;
    AVI_INFO info{};
    AviReader_GetInfo(reader, &info);
    int64_t durationSeconds = int64_t{info.hours} * 3600 + int64_t{info.minutes} * 60 + info.seconds;
    STREAM_FILE_HEADER fh{};
    SetMagic(fh.magic, kStreamFileMagic);
    fh.width = static_cast<uint32_t>(info.width);
    fh.height = static_cast<uint32_t>(info.height);
    fh.audioCodec = static_cast<uint32_t>(info.audioCodec);
    auto seek = [&](int percent) {
        // The percentage is clamped before it multiplies: a damaged header may claim any duration, and
        // every negative percentage means the start alike.
        int64_t target = int64_t{std::clamp(percent, -1, 100)} * durationSeconds * 10;
        // A negative target is the start; past what the reader's millisecond target holds is past any
        // file it reads.
        AviReader_SeekTime(reader, static_cast<int>(std::clamp<int64_t>(target, -1, INT_MAX)));
    };
    auto where = [&](int64_t* o, int64_t* sz) { AviReader_GetPosition(reader, o, sz); };
    if (sender.Send(&fh, sizeof(fh))) {
        sender.ServeRequestsWith([&] { return AfterSend(sender, seek, where); });
        const uint8_t audioHeader[kAudioHeaderBytes] = {
            0, 1, static_cast<uint8_t>(info.audioCodec == kAudioG726 ? 0x14 : 0x50), 0};
        // Frames are gathered up to a block and sent together; requests are served after each block,
        // and the position then is that of the last frame sent.
        std::vector<uint8_t> block;
        block.reserve(kAviBlock + sizeof(FRAME_HEADER) + kAudioHeaderBytes);
        AVI_FRAME frame{};
        bool more = true;
        while (more) {
            more = AviReader_ReadFrame(reader, &frame) == 0;
            if (more) {
                FRAME_HEADER fr{};
                bool audio = frame.type == 2;
                SetMagic(fr.magic, audio ? kAudioFrameMagic : kVideoFrameMagic);
                fr.length = static_cast<uint32_t>(frame.length) + (audio ? kAudioHeaderBytes : 0);
                fr.timestamp = static_cast<uint32_t>(frame.timestamp / 10000);
                fr.keyFlag = static_cast<uint32_t>(frame.keyFlag);
                const auto* h = reinterpret_cast<const uint8_t*>(&fr);
                block.insert(block.end(), h, h + sizeof(fr));
                if (audio) block.insert(block.end(), audioHeader, audioHeader + sizeof(audioHeader));
                block.insert(block.end(), frame.data, frame.data + frame.length);
                if (block.size() < kAviBlock) continue;
            }
            if (block.empty()) break;
            if (!sender.Send(block.data(), block.size())) break;
            block.clear();
            if (!AfterSend(sender, seek, where)) break;
        }
    }
    AviReader_Close(reader);
}

}  // namespace

void Server_StreamThread(REC_SERVER* s, int socket, int slot, int file) {
    int kind;
    {
        std::lock_guard<std::mutex> g(s->lock);
        kind = s->streams[slot].kind;
    }
    {
        CStreamSender sender(s, socket, slot);
        if (kind == 3) {
            StreamContainer(sender, file);
            close(file);
        } else if (kind == 4) {
            StreamAvi(sender, file);  // the reader owns and closes the file
        } else {
            close(file);
        }
    }
    Server_FreeStreamSlot(s, slot);
    close(socket);
}
