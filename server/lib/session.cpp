// A logged-in viewer's session: device list, record query, seek and position requests.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "server/lib/rec_scan.h"
#include "server/lib/server.h"
#include "server/lib/sock_io.h"

namespace {

constexpr int kSessionIdleMs = 10000;

// Sends a reply header and count records of recordSize bytes, already in wire order; false when it
// cannot be sent.
bool SendRecords(REC_SERVER* s, int socket, MSG_HEADER reply, const void* records, int count,
                 size_t recordSize) {
    // The length field is a 32-bit count of bytes.
    count = std::max(0, std::min(count, static_cast<int>(INT_MAX / recordSize)));
    if (!records) count = 0;
    reply.length = static_cast<int32_t>(count * recordSize);
    int timeoutMs;
    {
        std::lock_guard<std::mutex> g(s->lock);
        timeoutMs = s->timeoutMs;
    }
    uint8_t head[sizeof(MSG_HEADER)];
    WriteHeader(reply, head);
    if (Sock_SendAll(socket, timeoutMs, head, sizeof(head)) != 0) return false;
    return count == 0 || Sock_SendAll(socket, timeoutMs, records, count * recordSize) == 0;
}

// The host's records in wire order.
bool SendRecEntries(REC_SERVER* s, int socket, const MSG_HEADER& reply, const REC_ENTRY* entries, int count) {
    if (!entries) count = 0;
    count = std::max(0, std::min(count, static_cast<int>(INT_MAX / sizeof(REC_ENTRY))));
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * sizeof(REC_ENTRY));
    for (int i = 0; i < count; ++i)
        WriteRecEntry(entries[i], bytes.data() + static_cast<size_t>(i) * sizeof(REC_ENTRY));
    return SendRecords(s, socket, reply, bytes.data(), count, sizeof(REC_ENTRY));
}

MSG_HEADER ReplyTo(const MSG_HEADER& request, int result) {
    MSG_HEADER reply = request;
    reply.value = result;
    reply.length = 0;
    return reply;
}

bool HandleDevList(REC_SERVER* s, int socket, const MSG_HEADER& h) {
    DEVLIST_QUERY_CALLBACK cb;
    void* userWord;
    {
        std::lock_guard<std::mutex> g(s->lock);
        cb = s->devList;
        userWord = s->devListUser;
    }
    if (cb) {
        DEVICE_ENTRY* buffer = nullptr;
        int count = 0;
        cb(s, &buffer, &count, userWord);
        return SendRecords(s, socket, ReplyTo(h, 0), buffer, count, sizeof(DEVICE_ENTRY));
    }
    try {
        std::vector<DEVICE_ENTRY> found = RecScan_ListDevices(s->drives);
        return SendRecords(s, socket, ReplyTo(h, 0), found.data(), static_cast<int>(found.size()),
                           sizeof(DEVICE_ENTRY));
    } catch (const std::bad_alloc&) {
        return SendRecords(s, socket, ReplyTo(h, SRV_ERR_NO_MEMORY), nullptr, 0, sizeof(DEVICE_ENTRY));
    }
}

bool HandleRecQuery(REC_SERVER* s, int socket, const MSG_HEADER& h, const std::vector<uint8_t>& payload) {
    REC_QUERY q;
    // A query of another size, or a device name that is empty or fills its field without a terminator,
    // is refused before anyone reads it.
    if (payload.size() != sizeof(q))
        return SendRecords(s, socket, ReplyTo(h, SRV_ERR_INVALID_ARG), nullptr, 0, 1);
    q = ReadRecQuery(payload.data());
    if (q.device[0] == 0 || memchr(q.device, 0, sizeof(q.device)) == nullptr)
        return SendRecords(s, socket, ReplyTo(h, SRV_ERR_INVALID_ARG), nullptr, 0, 1);
    REC_QUERY_CALLBACK cb;
    void* userWord;
    {
        std::lock_guard<std::mutex> g(s->lock);
        cb = s->recQuery;
        userWord = s->recQueryUser;
    }
    if (cb) {
        REC_ENTRY* buffer = nullptr;
        int count = 0;
        cb(s, &q, &buffer, &count, userWord);
        return SendRecEntries(s, socket, ReplyTo(h, 0), buffer, count);
    }
    try {
        std::vector<REC_ENTRY> found = RecScan_FindRecords(s->drives, q);
        return SendRecEntries(s, socket, ReplyTo(h, 0), found.data(), static_cast<int>(found.size()));
    } catch (const std::bad_alloc&) {
        return SendRecords(s, socket, ReplyTo(h, SRV_ERR_NO_MEMORY), nullptr, 0, 1);
    }
}

// Seek and position of a stream that this viewer's address opened. Requests that do not apply get
// no reply.
bool HandleControl(REC_SERVER* s, int socket, const MSG_HEADER& h, int sessionSlot) {
    uint32_t index = static_cast<uint32_t>(h.index);
    int percent = h.value;
    // A negative percentage passes: a position request uses it only as the answer when the stream ends
    // first, and each stream says what a negative seek does (an AVI goes to its start, a container file
    // stays where it is).
    if (index >= kStreamSlots || percent >= 100) return true;
    std::unique_lock<std::mutex> lk(s->lock);
    STREAM_SLOT& st = s->streams[index];
    if (st.socket < 0 || st.done || st.peer != s->sessions[sessionSlot].peer) return true;
    // The slot holds one request: one still waiting (a seek just sent) is served before this one takes
    // its place, so that a seek followed at once by a position request is not lost.
    uint64_t generation = st.generation;
    const SESSION_SLOT& session = s->sessions[sessionSlot];
    auto servedOrEnded = [&] { return st.generation != generation || st.control == 0 || session.closed; };
    s->changed.wait_for(lk, std::chrono::milliseconds(s->timeoutMs), servedOrEnded);
    if (st.generation != generation || session.closed) return true;
    st.control = h.command == CMD_SEEK ? 2 : 1;
    st.value = percent;
    // Wakes a stream thread that waits for room in its socket, so that a paused viewer is answered too.
    if (st.wakeFd >= 0) {
        uint64_t one = 1;
        (void)!write(st.wakeFd, &one, sizeof(one));
    }
    if (h.command == CMD_SEEK) return true;
    // The stream thread answers at once; should it not (it is reading its file), a viewer must not hold
    // the session for ever, so after the time-out the last position sent is the answer.
    s->changed.wait_for(lk, std::chrono::milliseconds(s->timeoutMs), servedOrEnded);
    int answer;
    if (st.generation != generation) {
        answer = percent;  // the stream ended first
    } else if (st.control == 0) {
        answer = st.value;
    } else {
        answer = st.value = st.sentPercent;
        st.control = 0;
    }
    lk.unlock();
    MSG_HEADER reply = ReplyTo(h, 0);
    reply.index = answer;
    return SendRecords(s, socket, reply, nullptr, 0, 1);
}

}  // namespace

void Server_SessionThread(REC_SERVER* s, int socket, int slot) {
    int timeoutMs;
    {
        std::lock_guard<std::mutex> g(s->lock);
        timeoutMs = s->timeoutMs;
    }
    std::vector<uint8_t> payload;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(s->lock);
            if (s->sessions[slot].closed) break;
        }
        pollfd pfd{socket, POLLIN, 0};
        if (poll(&pfd, 1, kSessionIdleMs) <= 0) break;
        uint8_t head[sizeof(MSG_HEADER)];
        if (Sock_RecvAll(socket, timeoutMs, head, sizeof(head)) != 0) break;
        MSG_HEADER h = ReadHeader(head);
        // A length that cannot be a request leaves the stream of requests out of step: end the session.
        if (h.length < 0 || h.length >= kMaxSessionPayload) break;
        payload.resize(static_cast<size_t>(h.length));
        if (h.length > 0 && Sock_RecvAll(socket, timeoutMs, payload.data(), payload.size()) != 0) break;
        bool ok = true;
        switch (h.command) {
            case CMD_DEVICE_LIST:
                ok = HandleDevList(s, socket, h);
                break;
            case CMD_RECORD_QUERY:
                ok = HandleRecQuery(s, socket, h, payload);
                break;
            case CMD_SEEK:
            case CMD_GET_POSITION:
                ok = HandleControl(s, socket, h, slot);
                break;
            default:
                break;
        }
        if (!ok) break;
    }
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->sessions[slot] = SESSION_SLOT{};
        s->changed.notify_all();
    }
    close(socket);
}
