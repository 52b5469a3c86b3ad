// The first message of a connection: a login that turns the connection into a session, or an open
// that turns it into a stream.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/drive_workers.h"
#include "platform/text_convert.h"
#include "server/lib/recording_path.h"
#include "server/lib/server.h"
#include "server/lib/sock_io.h"

namespace {

constexpr int kLoginFailureSendMs = 3000;
constexpr int kOpenFailureSendMs = 5000;

bool SendReply(int socket, int timeoutMs, int command, int result, int index) {
    uint8_t bytes[sizeof(MSG_HEADER)];
    WriteHeader(MSG_HEADER{command, 0, result, index, 0}, bytes);
    return Sock_SendAll(socket, timeoutMs, bytes, sizeof(bytes)) == 0;
}

int TimeoutMs(REC_SERVER* s) {
    std::lock_guard<std::mutex> g(s->lock);
    return s->timeoutMs;
}

// A viewer sends its first message as soon as it connects; a connection that stays silent only holds a
// place that others need.
int FirstMessageMs(REC_SERVER* s) {
    std::lock_guard<std::mutex> g(s->lock);
    return std::min(s->timeoutMs, s->settings.firstMessageMs);
}

// Claims the connection for its first message once bytes have arrived: from here on it is never shut
// down to make room. False when it was shut down before (its thread then ends it).
bool Claim(REC_SERVER* s, int socket) {
    std::lock_guard<std::mutex> g(s->lock);
    PENDING_CONNECTION& c = s->connectionSockets.At(socket);
    c.claimed = true;
    return !c.evicted;
}

// A login that made room while it waited is told that there is none, as when every session is taken:
// its password was never checked, and the viewer may try again.
void AnswerNoRoom(int socket) {
    SendReply(socket, kLoginFailureSendMs, CMD_LOGIN, SRV_ERR_NO_SESSION_SLOT, 0);
}

// Logins of one address are checked MAXPEERCONNECTIONS at a time; the others wait their turn in their
// places, so that logins in parallel from one address do not multiply its guesses. Opens take no turn:
// they are answered at once. False at a stop, or (answered) when the login made room meanwhile.
bool TakeTurn(REC_SERVER* s, int socket, const PEER_ADDR& peer) {
    std::unique_lock<std::mutex> lk(s->lock);
    PENDING_CONNECTION& self = s->connectionSockets.At(socket);
    self.waiting = true;
    auto handling = [&] {
        int n = 0;
        for (const auto& [fd, c] : s->connectionSockets)
            n += c.handling && !c.evicted && c.peer == peer ? 1 : 0;
        return n;
    };
    while (!s->stopped && !self.evicted && handling() >= s->settings.maxPeerConnections) {
        ++self.turnWaits;
        s->turnFreed.wait(lk);
    }
    if (s->stopped) return false;
    if (self.evicted) {
        lk.unlock();
        AnswerNoRoom(socket);
        return false;
    }
    self.handling = true;
    return true;
}

bool PeerHasSession(const REC_SERVER* s, const PEER_ADDR& peer) {
    for (const SESSION_SLOT& slot : s->sessions)
        if (slot.socket >= 0 && !slot.closed && slot.peer == peer) return true;
    return false;
}

int PeerStreams(const REC_SERVER* s, const PEER_ADDR& peer) {
    int n = 0;
    for (const STREAM_SLOT& slot : s->streams)
        if (slot.socket >= 0 && slot.peer == peer) ++n;
    return n;
}

}  // namespace

void Server_FreeStreamSlot(REC_SERVER* s, int slot) {
    std::lock_guard<std::mutex> g(s->lock);
    STREAM_SLOT& st = s->streams[slot];
    st.done = 1;
    st.mode = 1;
    st.socket = -1;
    st.control = 0;
    st.value = -1;
    ++st.generation;
    s->changed.notify_all();
}

void Server_ConnectionThread(REC_SERVER* s, int socket) {
    PEER_ADDR peer = PeerOf(socket);
    uint8_t buf[kFirstRecvBytes] = {};
    size_t n = 0;
    FIRST_MESSAGE msg{};
    int session = -1, stream = -1, file = -1;
    int waitMs = FirstMessageMs(s);
    bool read = Sock_WaitReadable(socket, waitMs) > 0 && Claim(s, socket) &&
                Sock_RecvOnce(socket, waitMs, buf, &n, sizeof(buf)) == 0;
    if (read && s->firstMessageRead) s->firstMessageRead(socket);
    if (read && ParseFirstMessage(buf, n, &msg)) {
        int command = msg.header.command;
        if (command == CMD_LOGIN) {
            if (TakeTurn(s, socket, peer)) session = Server_HandleLogin(s, socket, peer, msg);
            if (s->loginHandled) s->loginHandled(socket);
        } else if (command == CMD_OPEN_STREAM || command == CMD_OPEN_STREAM_NORETRY) {
            stream = Server_HandleOpenStream(s, socket, peer, msg, &file);
        }
    }
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->connectionSockets.Free(socket);
        s->changed.notify_all();    // a place is free
        s->turnFreed.notify_all();  // and the address's next login may take its turn
    }
    // The same thread goes on as the session or the stream, which own the connection from here.
    if (session >= 0)
        Server_SessionThread(s, socket, session);
    else if (stream >= 0)
        Server_StreamThread(s, socket, stream, file);
    else
        close(socket);
}

int Server_HandleLogin(REC_SERVER* s, int socket, const PEER_ADDR& peer, const FIRST_MESSAGE& msg) {
    // The login record is read whatever the length says; it must lie inside the receive buffer.
    if (msg.room < sizeof(LOGIN_INFO)) return -1;
    AUTH_CALLBACK auth;
    void* userWord;
    {
        std::unique_lock<std::mutex> lk(s->lock);
        PENDING_CONNECTION& self = s->connectionSockets.At(socket);
        auto delay = s->throttle.Attempt(peer);
        self.slowDown = delay;
        if (delay.count() > 0)
            s->slowDownEnds.wait_for(lk, delay, [&] { return s->stopped || self.evicted; });
        if (s->stopped) return -1;
        if (self.evicted) {
            lk.unlock();
            AnswerNoRoom(socket);
            return -1;
        }
        self.waiting = false;  // from here the login is checked and keeps its place
        auth = s->auth;
        userWord = s->authUser;
    }
    LOGIN_INFO login;
    memcpy(&login, msg.payload, sizeof(login));
    std::string user = FieldText(login.user, sizeof(login.user));
    std::string password = FieldText(login.password, sizeof(login.password));
    int result = SRV_ERR_NULL_HANDLE;
    if (auth) result = auth(s, user.c_str(), password.c_str(), userWord) == 0 ? 0 : SRV_ERR_AUTH_FAILED;
    int slot = -1;
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (s->stopped) return -1;
        if (result == 0) {
            s->throttle.Succeeded(peer);
            for (int i = 0; i < kSessionSlots && slot < 0; ++i) {
                if (s->sessions[i].socket >= 0) continue;
                slot = i;
                s->sessions[i] = {0, socket, peer};
            }
            if (slot < 0) result = SRV_ERR_NO_SESSION_SLOT;
        }
    }
    if (result != 0) {
        SendReply(socket, kLoginFailureSendMs, CMD_LOGIN, result, 0);
        return -1;
    }
    if (!SendReply(socket, TimeoutMs(s), CMD_LOGIN, 0, 0)) {
        std::lock_guard<std::mutex> g(s->lock);
        s->sessions[slot] = SESSION_SLOT{};
        return -1;
    }
    return slot;
}

int Server_HandleOpenStream(REC_SERVER* s, int socket, const PEER_ADDR& peer, const FIRST_MESSAGE& msg,
                            int* file) {
    int command = msg.header.command;
    int result = 0;
    int slot = -1;
    std::string path;
    if (msg.header.length >= kMaxPathLength) {
        result = SRV_ERR_NULL_ARG;
    } else {
        const char* text = reinterpret_cast<const char*>(msg.payload);
        path.assign(text, strnlen(text, static_cast<size_t>(msg.header.length)));
        int kind = RecordingKind(&path);
        std::lock_guard<std::mutex> g(s->lock);
        if (s->stopped) return -1;
        for (int i = 0; i < kStreamSlots && slot < 0; ++i) {
            STREAM_SLOT& st = s->streams[i];
            if (st.socket >= 0) continue;
            slot = i;
            st.done = 0;
            st.control = 0;
            st.value = -1;
            st.mode = command == CMD_OPEN_STREAM ? 2 : 4;
            st.socket = socket;
            st.peer = peer;
            st.sentPercent = 0;
            ++st.generation;
        }
        if (slot < 0)
            result = SRV_ERR_NO_STREAM_SLOT;
        else if (kind == 0 || !PeerHasSession(s, peer))  // streams are for logged-in viewers only
            result = SRV_ERR_INVALID_ARG;
        else if (PeerStreams(s, peer) > s->settings.maxPeerStreams)
            result = SRV_ERR_NO_STREAM_SLOT;
        else {
            s->streams[slot].kind = kind;
            memset(s->streams[slot].path, 0, sizeof(s->streams[slot].path));
            CopyUtf8(s->streams[slot].path, sizeof(s->streams[slot].path), path);
        }
    }
    if (result == 0) {
        // The viewer is answered within the bound the client keeps, also when the file's disk does not
        // answer.
        *file = OpenRecordingWithin(s->drives, path, CDriveWorkers::kBound);
        if (*file < 0) result = *file == kRecordingDiskSilent ? SRV_ERR_STREAM_NOT_OPEN : SRV_ERR_INVALID_ARG;
    }
    if (result != 0) {
        SendReply(socket, kOpenFailureSendMs, command, result, 0);
        if (slot >= 0) Server_FreeStreamSlot(s, slot);
        return -1;
    }
    if (!SendReply(socket, TimeoutMs(s), command, 0, slot)) {
        close(*file);
        Server_FreeStreamSlot(s, slot);
        return -1;
    }
    return slot;
}
