// One open stream: a container file sent as it lies on disk, or an AVI file re-framed into the
// container's frame headers; seek and position requests served between two sends.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "media/avi_reader.h"
#include "media/media_format.h"
#include "server/lib/server.h"
#include "server/lib/sock_io.h"

namespace {

constexpr size_t kContainerChunk = 1024;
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

class CStreamSender {
  public:
    CStreamSender(REC_SERVER* s, int socket, int slot) : m_server(s), m_socket(socket), m_slot(slot) {
        std::lock_guard<std::mutex> g(s->lock);
        m_timeoutMs = s->timeoutMs;
        m_resend = s->streams[slot].mode == 2;
        m_stallLimit = std::chrono::seconds(s->settings.stallSeconds);
    }

    // Sends all n bytes. A time-out of a stream opened with resend waits 50 ms and sends the rest again,
    // until the viewer has taken nothing for the stall limit; any other failure ends the stream.
    bool Send(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        auto lastProgress = std::chrono::steady_clock::now();
        for (size_t done = 0;;) {
            size_t sent = 0;
            int r = Sock_SendAll(m_socket, m_timeoutMs, p + done, n - done, &sent);
            done += sent;
            if (r == 0) return true;
            if (r != -2 || !m_resend) return false;
            auto now = std::chrono::steady_clock::now();
            if (sent > 0) lastProgress = now;
            if (now - lastProgress > m_stallLimit) return false;
            std::unique_lock<std::mutex> lk(m_server->lock);
            if (m_server->changed.wait_for(lk, kRetryWait, [this] { return Slot().done != 0; })) return false;
        }
    }

    STREAM_SLOT& Slot() { return m_server->streams[m_slot]; }
    REC_SERVER* Server() { return m_server; }

  private:
    REC_SERVER* m_server;
    int m_socket;
    int m_slot;
    int m_timeoutMs;
    bool m_resend;
    std::chrono::steady_clock::duration m_stallLimit;
};

// After a successful send: publishes the position and serves a pending request. `seek` moves the
// file to a percentage, `where` tells the current offset and the file's length. False when the slot
// is done.
template <class Seek, class Where>
bool AfterSend(CStreamSender& sender, Seek seek, Where where) {
    REC_SERVER* s = sender.Server();
    std::lock_guard<std::mutex> g(s->lock);
    STREAM_SLOT& st = sender.Slot();
    if (st.done) return false;
    int64_t offset = 0, size = 0;
    where(&offset, &size);
    st.sentPercent = Percent(offset, size);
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
    uint8_t buf[kContainerChunk];
    // The file's own 16-byte header, padded with zeros when the file is shorter.
    uint8_t head[sizeof(STREAM_FILE_HEADER)] = {};
    int64_t offset = 0;
    while (offset < static_cast<int64_t>(sizeof(head))) {
        ssize_t n = read(file, head + offset, sizeof(head) - offset);
        if (n <= 0) break;
        offset += n;
    }
    if (!sender.Send(head, sizeof(head))) return;
    int64_t size = FileSize(file);
    auto seek = [&](int percent) {
        size = FileSize(file);
        // Division first, as the viewer expects; a negative percentage leaves the position.
        int64_t target = size / 100 * percent;
        if (target >= 0 && lseek(file, target, SEEK_SET) == target) offset = target;
    };
    auto where = [&](int64_t* o, int64_t* sz) {
        *o = offset;
        *sz = size;
    };
    for (;;) {
        ssize_t n = read(file, buf, sizeof(buf));
        if (n <= 0) return;
        offset += n;
        if (!sender.Send(buf, static_cast<size_t>(n))) return;
        if (offset > size) size = FileSize(file);
        if (!AfterSend(sender, seek, where)) return;
    }
}

void StreamAvi(CStreamSender& sender, int file) {
    AVI_READER* reader = nullptr;
    if (AviReader_OpenFd(&reader, file) != 0) return;
    AVI_INFO info{};
    AviReader_GetInfo(reader, &info);
    int64_t durationSeconds = int64_t{info.hours} * 3600 + info.minutes * 60 + info.seconds;
    STREAM_FILE_HEADER fh{};
    SetMagic(fh.magic, kStreamFileMagic);
    fh.width = static_cast<uint32_t>(info.width);
    fh.height = static_cast<uint32_t>(info.height);
    fh.audioCodec = static_cast<uint32_t>(info.audioCodec);
    auto seek = [&](int percent) {
        int64_t target = int64_t{percent} * durationSeconds * 10;
        if (target > INT32_MAX) target = INT32_MAX;
        if (target < INT32_MIN) target = INT32_MIN;
        AviReader_SeekTime(reader, static_cast<int>(target));
    };
    auto where = [&](int64_t* o, int64_t* sz) { AviReader_GetPosition(reader, o, sz); };
    if (sender.Send(&fh, sizeof(fh))) {
        const uint8_t audioHeader[kAudioHeaderBytes] = {
            0, 1, static_cast<uint8_t>(info.audioCodec == kAudioG726 ? 0x14 : 0x50), 0};
        AVI_FRAME frame{};
        while (AviReader_ReadFrame(reader, &frame) == 0) {
            uint8_t head[sizeof(FRAME_HEADER) + kAudioHeaderBytes];
            FRAME_HEADER fr{};
            bool audio = frame.type == 2;
            SetMagic(fr.magic, audio ? kAudioFrameMagic : kVideoFrameMagic);
            fr.length = static_cast<uint32_t>(frame.length) + (audio ? kAudioHeaderBytes : 0);
            fr.timestamp = static_cast<uint32_t>(frame.timestamp / 10000);
            fr.keyFlag = static_cast<uint32_t>(frame.keyFlag);
            memcpy(head, &fr, sizeof(fr));
            size_t headBytes = sizeof(fr);
            if (audio) {
                memcpy(head + sizeof(fr), audioHeader, sizeof(audioHeader));
                headBytes += sizeof(audioHeader);
            }
            if (!sender.Send(head, headBytes) || !sender.Send(frame.data, static_cast<size_t>(frame.length)))
                break;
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
    CStreamSender sender(s, socket, slot);
    if (kind == 3) {
        StreamContainer(sender, file);
        close(file);
    } else if (kind == 4) {
        StreamAvi(sender, file);  // the reader owns and closes the file
    } else {
        close(file);
    }
    Server_FreeStreamSlot(s, slot);
    close(socket);
}
