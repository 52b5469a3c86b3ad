// The exports: creation, settings, start, stop and clean-up of a server, and its listener thread.
#include "server/lib/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/app_folder.h"
#include "platform/profile.h"

namespace {

std::atomic<int> g_listeningServers{0};
constexpr int kListenWaitMs = 1000;
// The listener decides about a connection only once it has taken it, and closes at once what goes
// beyond an address's share; meanwhile the kernel's queue holds what comes in. A short queue would drop
// a viewer's connection request while one address keeps it filled (the viewer then tries again a
// second later, then three, ...).
constexpr int kBacklog = 1024;

REC_SERVER* FromHandle(REWINDO_HANDLE h) {
    return static_cast<REC_SERVER*>(h);
}

// The numbers of section [REWINDO] and their ranges (the README gives them too). The bounds keep every
// limit that follows from them far inside an int.
struct INT_SETTING {
    const char* key;
    int SERVER_SETTINGS::*field;
    int lowest, highest;
};
constexpr INT_SETTING kIntSettings[] = {
    // At least enough places that one viewer's streams, connected before their opens are written (a
    // player filling its 16 panes, and twice that), fit in an address's half.
    {"MAXCONNECTIONS", &SERVER_SETTINGS::maxConnections, 128, 1024},
    {"FIRSTMESSAGEMS", &SERVER_SETTINGS::firstMessageMs, 100, 60000},
    {"MAXPEERCONNECTIONS", &SERVER_SETTINGS::maxPeerConnections, 1, 1024},
    {"MAXPEERSTREAMS", &SERVER_SETTINGS::maxPeerStreams, 1, kStreamSlots},
    {"STALLSECONDS", &SERVER_SETTINGS::stallSeconds, 1, 3600},
    {"SENDBUFFERKB", &SERVER_SETTINGS::sendBufferKb, 0, 65536},
};

void LoadSettingsFile(REC_SERVER* s, const std::string& ini) {
    CProfileFile f(ini);
    SERVER_SETTINGS settings;
    settings.listen = f.GetString("REWINDO", "LISTEN", settings.listen, 64);
    for (const INT_SETTING& n : kIntSettings) {
        int& value = settings.*n.field;
        const int stored = f.GetInt("REWINDO", n.key, value);
        value = std::clamp(stored, n.lowest, n.highest);
        // The administrator must learn that the server runs with another number than the one written.
        if (value != stored)
            fprintf(stderr, "Rewindo: [REWINDO] %s=%s is outside %d to %d and is read as %d\n", n.key,
                    f.GetString("REWINDO", n.key, "", 64).c_str(), n.lowest, n.highest, value);
    }
    s->drives.Load(ini, g_AppFolder);
    std::lock_guard<std::mutex> g(s->lock);
    s->settings = settings;
}

// A listening TCP socket on the address and port, or -1.
int OpenListener(const std::string& address, uint16_t port) {
    sockaddr_storage ss{};
    socklen_t len;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        len = sizeof(*v4);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        len = sizeof(*v6);
    } else {
        return -1;
    }
    int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, kBacklog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

using Clock = std::chrono::steady_clock;

// A connection younger than this is never made to make room: its first message may still be on its way
// (a viewer that opens many streams at once connects them all before it writes). One from an address
// with a viewer logged in keeps the whole first-message time, since that viewer's streams may be
// connected well before a slow link brings their opens.
constexpr int kEvictGraceMs = 250;
constexpr auto kFullWait = std::chrono::milliseconds(10);

// Nothing read from it yet and nothing waiting in its socket. Under the lock.
bool Silent(int fd, const PENDING_CONNECTION& c) {
    if (c.claimed || c.evicted) return false;
    int pending = 0;
    return !(ioctl(fd, FIONREAD, &pending) == 0 && pending > 0);
}

enum class Room { Made, None, Refused };

// Makes room for a newcomer from `peer` past the grace. The oldest silent connection is shut down (its
// own thread ends it). When there is none, the oldest waiting login of the address that holds the most
// places goes, and its thread answers it that there is no room; but only for a newcomer whose address
// holds none, or two places fewer, so that addresses whose logins wait do not take places from each
// other in turn without end: a newcomer that holds about as many as they do is refused. A first message
// that waits in its socket or is being read, a login being checked, and every session stay (None).
// Under the lock.
Room MakeRoom(REC_SERVER* s, Clock::time_point now, const PEER_ADDR& peer) {
    const auto grace = std::chrono::milliseconds(std::min(s->settings.firstMessageMs, kEvictGraceMs));
    const auto knownGrace = std::chrono::milliseconds(s->settings.firstMessageMs);
    std::vector<PEER_ADDR> known;
    for (const SESSION_SLOT& slot : s->sessions)
        if (slot.socket >= 0 && !slot.closed) known.push_back(slot.peer);
    int silentFd = -1, waitingFd = -1, waitingHeld = 0;
    uint64_t silentOrder = 0, waitingOrder = 0;
    for (auto& [fd, c] : s->connectionSockets) {
        if (c.evicted) continue;
        bool isKnown = std::find(known.begin(), known.end(), c.peer) != known.end();
        if (now - c.accepted < (isKnown ? knownGrace : grace)) continue;
        if (c.waiting) {
            int held = s->connectionSockets.TakenBy(c.peer);
            if (waitingFd < 0 || held > waitingHeld || (held == waitingHeld && c.order < waitingOrder)) {
                waitingFd = fd;
                waitingHeld = held;
                waitingOrder = c.order;
            }
        } else if ((silentFd < 0 || c.order < silentOrder) && Silent(fd, c)) {
            silentFd = fd;
            silentOrder = c.order;
        }
    }
    if (silentFd >= 0) {
        s->connectionSockets.Evict(silentFd);
        shutdown(silentFd, SHUT_RDWR);
        return Room::Made;
    }
    if (waitingFd < 0) return Room::None;
    const int mine = s->connectionSockets.TakenBy(peer);
    if (mine > 0 && waitingHeld < mine + 2) return Room::Refused;
    s->connectionSockets.Evict(waitingFd);
    s->turnFreed.notify_all();
    s->slowDownEnds.notify_all();
    return Room::Made;
}

// Takes one new connection into a place, where it stays until its first message is answered. Whatever
// it sends or does not send, one address holds at most half the places: its newcomer beyond that is
// closed unanswered, so one address never keeps the others out. When every place is taken, a silent
// connection or a waiting login makes room (or the newcomer is closed, see MakeRoom); when none can,
// the newcomer waits here (and those behind it in the kernel's queue, their bytes with them) until a
// place frees.
void AcceptOne(REC_SERVER* s) {
    int fd = accept4(s->listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    PEER_ADDR peer = PeerOf(fd);
    std::unique_lock<std::mutex> lk(s->lock);
    bool placed = false;
    int waits = 0;
    if (s->connectionSockets.TakenBy(peer) < s->settings.maxConnections / 2) {
        while (!s->stopped && !placed) {
            Room room = s->connectionSockets.Taken() < s->settings.maxConnections
                            ? Room::Made
                            : MakeRoom(s, Clock::now(), peer);
            if (room == Room::Refused) break;
            placed = room == Room::Made;
            if (!placed) {
                ++waits;
                s->changed.wait_for(lk, kFullWait);
            }
        }
    }
    if (!placed) {
        close(fd);
        return;
    }
    PENDING_CONNECTION c{peer, ++s->acceptCount, Clock::now()};
    c.placeWaits = waits;
    s->connectionSockets.Take(fd, c);
    lk.unlock();
    if (!Server_StartThread(s, [s, fd] { Server_ConnectionThread(s, fd); })) {
        std::lock_guard<std::mutex> g(s->lock);
        s->connectionSockets.Free(fd);
        close(fd);
    }
}

// A listening socket that fails is reported and replaced, so the server keeps serving (its host still
// believes it does); until a new one binds, the listener tries again every second.
void RestartListening(REC_SERVER* s) {
    std::string address;
    uint16_t port;
    int old;
    {
        std::lock_guard<std::mutex> g(s->lock);
        address = s->settings.listen;
        port = s->port;
        old = s->listenSocket;
    }
    fprintf(stderr, "Rewindo: listening on %s port %u failed; listening again\n", address.c_str(), port);
    close(old);
    for (;;) {
        int fd = OpenListener(address, port);
        if (fd >= 0) {
            std::lock_guard<std::mutex> g(s->lock);
            s->listenSocket = fd;
            return;
        }
        pollfd wake{s->wakeFd, POLLIN, 0};
        if (poll(&wake, 1, kListenWaitMs) > 0) {  // a stop meanwhile
            std::lock_guard<std::mutex> g(s->lock);
            s->listenSocket = -1;
            --g_listeningServers;
            return;
        }
    }
}

void ListenThread(REC_SERVER* s) {
    for (;;) {
        pollfd fds[2] = {{s->listenSocket, POLLIN, 0}, {s->wakeFd, POLLIN, 0}};
        int r = poll(fds, 2, kListenWaitMs);
        if (r < 0 && errno == EINTR) continue;
        if (fds[1].revents) return;  // a stop
        if (r < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            RestartListening(s);
            if (s->listenSocket < 0) return;
            continue;
        }
        if (fds[0].revents & POLLIN) AcceptOne(s);
    }
}

// Ends the listener and closes the listening socket. Called without the lock.
void StopListening(REC_SERVER* s) {
    std::thread listener;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->stopped = 1;
        s->changed.notify_all();  // a newcomer waiting for a place
        s->turnFreed.notify_all();
        s->slowDownEnds.notify_all();
        listener = std::move(s->listener);
    }
    if (listener.joinable()) {
        uint64_t one = 1;
        (void)!write(s->wakeFd, &one, sizeof(one));
        listener.join();
    }
    std::lock_guard<std::mutex> g(s->lock);
    if (s->listenSocket >= 0) {
        close(s->listenSocket);
        s->listenSocket = -1;
        --g_listeningServers;
    }
    if (s->wakeFd >= 0) close(s->wakeFd);
    s->wakeFd = -1;
}

}  // namespace

bool Server_StartThread(REC_SERVER* s, std::function<void()> body) {
    {
        std::lock_guard<std::mutex> g(s->lock);
        ++s->liveThreads;
    }
    try {
        std::thread([s, body = std::move(body)] {
            body();
            // The last touch of the server: after this a clean-up may free it.
            std::lock_guard<std::mutex> g(s->lock);
            --s->liveThreads;
            s->changed.notify_all();
        }).detach();
        return true;
    } catch (const std::exception&) {
        std::lock_guard<std::mutex> g(s->lock);
        --s->liveThreads;
        return false;
    }
}

extern "C" {

int Rewindo_InitSocket(void) {
    return g_listeningServers > 0 ? SRV_ERR_BAD_STATE : 0;
}

int Rewindo_DeInitSocket(void) {
    return 0;
}

int Rewindo_Init(REWINDO_HANDLE* handle) {
    if (!handle) return 0;
    REC_SERVER* s = new (std::nothrow) REC_SERVER;
    *handle = s;
    if (!s) return 0;
    if (g_AppFolder.empty()) InitAppFolder();
    LoadSettingsFile(s, AppFile("Config.ini"));
    return 0;
}

int Rewindo_LoadSettings(REWINDO_HANDLE handle, const char* iniPath) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    if (!iniPath) return SRV_ERR_NULL_ARG;
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->stopped) return SRV_ERR_BAD_STATE;
    }
    LoadSettingsFile(s, iniPath);
    return 0;
}

int Rewindo_SetAuthCallBack(REWINDO_HANDLE handle, AUTH_CALLBACK cb, void* userWord) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    std::lock_guard<std::mutex> g(s->lock);
    s->auth = cb;
    s->authUser = userWord;
    return 0;
}

int Rewindo_SetDevListQueryCallBack(REWINDO_HANDLE handle, DEVLIST_QUERY_CALLBACK cb, void* userWord) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    std::lock_guard<std::mutex> g(s->lock);
    s->devList = cb;
    s->devListUser = userWord;
    return 0;
}

int Rewindo_SetRecQueryCallBack(REWINDO_HANDLE handle, REC_QUERY_CALLBACK cb, void* userWord) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    std::lock_guard<std::mutex> g(s->lock);
    s->recQuery = cb;
    s->recQueryUser = userWord;
    return 0;
}

int Rewindo_SetConnectTimeout(REWINDO_HANDLE handle, unsigned int timeout) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    if (timeout == 0) return SRV_ERR_INVALID_ARG;
    std::lock_guard<std::mutex> g(s->lock);
    s->timeoutMs = timeout < 10 ? static_cast<int>(timeout) * 1000
                                : static_cast<int>(std::min<unsigned>(timeout, INT_MAX));
    return 0;
}

int Rewindo_Start(REWINDO_HANDLE handle, int port) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    std::string address;
    uint16_t p = static_cast<uint16_t>(port & 0xFFFF);
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->stopped) return SRV_ERR_BAD_STATE;
        s->port = p;
        address = s->settings.listen;
    }
    if (p == 0) return SRV_ERR_INVALID_ARG;
    StopListening(s);  // the remains of a listener that ended on its own
    int fd = OpenListener(address, p);
    if (fd < 0) return SRV_ERR_BAD_STATE;
    int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        close(fd);
        return SRV_ERR_NO_MEMORY;
    }
    std::lock_guard<std::mutex> g(s->lock);
    s->listenSocket = fd;
    s->wakeFd = wake;
    s->stopped = 0;
    ++g_listeningServers;
    try {
        s->listener = std::thread(ListenThread, s);
    } catch (const std::exception&) {
        close(fd);
        close(wake);
        s->listenSocket = s->wakeFd = -1;
        s->stopped = 1;
        --g_listeningServers;
        return SRV_ERR_THREAD_START;
    }
    return 0;
}

int Rewindo_Stop(REWINDO_HANDLE handle) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    StopListening(s);
    std::unique_lock<std::mutex> lk(s->lock);
    for (SESSION_SLOT& slot : s->sessions) {
        if (slot.socket < 0) continue;
        slot.closed = 1;
        shutdown(slot.socket, SHUT_RDWR);
    }
    for (STREAM_SLOT& slot : s->streams) {
        if (slot.socket < 0) continue;
        slot.done = 1;
        shutdown(slot.socket, SHUT_RDWR);
    }
    for (const auto& [fd, c] : s->connectionSockets) shutdown(fd, SHUT_RDWR);
    s->changed.notify_all();
    // Nothing new can start now that the listener is gone; wait for what runs to notice.
    s->changed.wait(lk, [s] { return s->liveThreads == 0; });
    return 0;
}

int Rewindo_Cleanup(REWINDO_HANDLE handle) {
    REC_SERVER* s = FromHandle(handle);
    if (!s) return SRV_ERR_NULL_HANDLE;
    Rewindo_Stop(s);
    delete s;
    return 0;
}

}  // extern "C"
