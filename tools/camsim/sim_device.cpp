/*
 * Runs the server side of one simulated camera. An accept thread polls the listening sockets,
 * turns connections into sessions, reaps ended ones and moves the sockets when the camera's
 * settings change. Stream sources, talk and captured data have locks of their own, so other
 * threads can use them meanwhile. Where code here needs the world's lock together with the session
 * or capture lock, it takes the world's lock second; the opposite order could deadlock. Stop ends
 * the accept thread first, then the sessions, then the stream sources that sessions may still
 * point to.
 */
#include "tools/camsim/sim_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

#include "sdk/audiocodec/audio_codec.h"
#include "sdk/devproto/wire.h"
#include "tools/camsim/network_restart.h"
#include "tools/camsim/session.h"
#include "tools/camsim/sim_log.h"

namespace {

constexpr size_t kMaxSessions = 32;
constexpr size_t kMaxSerialBytes = 64 * 1024;
constexpr size_t kMaxTalkSamples = 8000 * 120;  // two minutes

}  // namespace

// Defined here so that the header needs only the forward declaration; the unique_ptr to it then
// requires the device's destructor to be in this file too.
struct CSimDevice::TalkDecoder {
    CAudioDecoder decoder;
};

CSimDevice::CSimDevice(SimWorld* world, int index)
    : m_world(world),
      m_index(index),
      // The device clock runs from a point well away from 0, different per camera.
      m_clockBase(3600000u + static_cast<uint32_t>(index) * 7919000u),
      m_talkDecoder(std::make_unique<TalkDecoder>()) {}

CSimDevice::~CSimDevice() {
    Stop();
}

// Takes the world's lock, so FollowNetworkSettings calls it only after its own locked blocks have
// ended.
std::string CSimDevice::Label() const {
    std::lock_guard lock(m_world->lock);
    const SimCamera& c = m_world->cameras[m_index];
    return "camera " + std::to_string(m_index) + " (" + m_address + ":" + std::to_string(c.port) + ")";
}

void CSimDevice::Account(std::string* user, std::string* password, int* channels, std::string* model) const {
    std::lock_guard lock(m_world->lock);
    const SimCamera& c = m_world->cameras[m_index];
    *user = c.user;
    *password = c.password;
    *channels = c.channels;
    *model = c.model;
}

// Listening sockets at address:port (port 0: a free one, in *bound), and for a camera on another
// loopback address also at 127.0.0.1 and the same port, so clients set up for cameras on 127.0.0.1
// (ports apart) still reach it. Empty when the address itself cannot be had.
std::vector<int> CSimDevice::Listen(const std::string& address, int port, uint16_t* bound) const {
    std::vector<int> fds;
    int fd = devproto::ListenTcp(address, static_cast<uint16_t>(port), bound);
    if (fd < 0) return fds;
    fds.push_back(fd);
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127 &&
        address != "127.0.0.1") {
        // Uses the port actually bound, not the one asked for: with port 0 a second free port
        // would be picked and the two sockets would differ. A failure here is only logged, as the
        // main address already works.
        fd = devproto::ListenTcp("127.0.0.1", *bound, nullptr);
        if (fd >= 0)
            fds.push_back(fd);
        else
            SimLog("camera %d: 127.0.0.1:%u is taken, reachable on %s only", m_index, *bound,
                   address.c_str());
    }
    return fds;
}

bool CSimDevice::Start() {
    uint16_t bound = 0;
    int port;
    std::string address;
    {
        std::lock_guard lock(m_world->lock);
        port = m_world->cameras[m_index].port;
        address = m_world->cameras[m_index].ip;
    }
    std::vector<int> fds = Listen(address, port, &bound);
    if (fds.empty()) {
        SimLog("camera %d: cannot listen on %s:%d (%s)", m_index, address.c_str(), port,
               std::strerror(errno));
        return false;
    }
    {
        std::lock_guard lock(m_world->lock);
        // Written back because a configured port of 0 has become a real one by now, and Label
        // shows this field.
        m_world->cameras[m_index].port = bound;
        m_address = address;
    }
    m_port = bound;
    m_listenFds = std::move(fds);
    // Must come before the thread starts, since AcceptLoop leaves at once while the flag is set,
    // as it is after an earlier Stop.
    m_stop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CSimDevice::Stop() {
    // The exchange lets one caller do the work; a second Stop, such as the destructor's after an
    // explicit one, returns here.
    if (m_stop.exchange(true)) return;
    {
        std::lock_guard lock(m_listenLock);
        for (int fd : m_listenFds) shutdown(fd, SHUT_RDWR);  // wakes the accept loop
    }
    // Descriptors are closed only after the join, so the accept thread cannot poll a number that
    // has been reused. From here on nothing else changes the list, and the lock is no longer
    // needed.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    for (int fd : m_listenFds) devproto::CloseSocket(fd);
    m_listenFds.clear();
    // Sessions go before the sources, because a session keeps a plain pointer to the source it
    // streams from.
    Reap(true);
    std::lock_guard lock(m_sourceLock);
    m_sources.clear();
}

// Called by the accept thread on each turn. An empty m_listenFds is the mark for being down during
// a restart, so no separate state is kept.
void CSimDevice::FollowNetworkSettings() {
    // The camera serves where its settings say: after a restart at its new place, as a camera that
    // restarts with them. A place it cannot have (an address of another host, a port in use) is
    // reported once; it goes on serving where it was.
    std::string address;
    int port;
    bool restarting;
    {
        std::lock_guard lock(m_world->lock);
        SimCamera& c = m_world->cameras[m_index];
        const auto now = std::chrono::steady_clock::now();
        FinishRestart(c, now);
        restarting = Restarting(c, now);
        address = c.ip;
        port = SimHttpPort(c);
    }
    if (restarting) {
        // Already closed on an earlier turn, so sessions are dropped and the restart is logged
        // just once.
        if (m_listenFds.empty()) return;
        std::vector<int> old;
        {
            std::lock_guard lock(m_listenLock);
            // Taken out under the lock before closing, so Stop never calls shutdown on a
            // descriptor number that is already closed.
            old = std::exchange(m_listenFds, {});
        }
        for (int fd : old) devproto::CloseSocket(fd);
        DropAll(false);
        SimLog("%s: restarting for its new network settings", Label().c_str());
        return;
    }
    const bool down = m_listenFds.empty();  // back from a restart
    std::string target = address + ":" + std::to_string(port);
    // While serving, a target that was refused is not tried again every turn. While down this test
    // is skipped, because some socket has to be opened again.
    if (!down && ((address == m_address && port == m_port) || target == m_refusedTarget)) return;
    uint16_t bound = 0;
    std::vector<int> fds;
    // Gives the log below a reason when the port is out of range and Listen is not called at all.
    errno = EINVAL;
    if (port > 0 && port <= 65535) fds = Listen(address, port, &bound);
    if (fds.empty()) {
        if (target != m_refusedTarget)
            SimLog("%s: cannot serve on %s (%s), stays where it is", Label().c_str(), target.c_str(),
                   std::strerror(errno));
        m_refusedTarget = target;
        if (!down) return;
        // The new place failed after a restart, so the old one is reopened. If that fails too,
        // m_listenFds stays empty and the next turn counts as down again.
        address = m_address;
        port = m_port;
        fds = Listen(address, port, &bound);
        if (fds.empty()) return;  // tried again at the next turn
    }
    std::vector<int> old;
    {
        std::lock_guard lock(m_listenLock);
        // Stop sets the flag before it takes this lock, so a stop that has begun by now is seen
        // here and the new sockets are not installed.
        if (m_stop) {
            for (int fd : fds) devproto::CloseSocket(fd);
            return;
        }
        old = std::exchange(m_listenFds, std::move(fds));
    }
    for (int fd : old) devproto::CloseSocket(fd);
    {
        std::lock_guard lock(m_world->lock);
        SimCamera& c = m_world->cameras[m_index];
        c.port = port;
        c.httpPort = 0;
        m_address = address;
    }
    m_port = port;
    // After falling back to the old place the refused target is kept, which prevents trying and
    // logging the same one again.
    if (address + ":" + std::to_string(port) == target) m_refusedTarget.clear();
    SimLog("%s: now serving there", Label().c_str());
}

void CSimDevice::Reap(bool all) {
    std::vector<std::unique_ptr<CSession>> done;
    {
        std::lock_guard lock(m_sessionLock);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (all || (*it)->Finished()) {
                done.push_back(std::move(*it));
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : done) s->Close();  // joins outside the lock: a session may call back into the device
}

void CSimDevice::AcceptLoop() {
    while (!m_stop) {
        std::vector<pollfd> listening;
        for (int fd : m_listenFds)
            listening.push_back(pollfd{fd, POLLIN, 0});  // only this thread changes them
        // The timeout also bounds how late ended sessions are reaped and new settings are noticed.
        // With no sockets, during a restart, the call is simply a 250 ms pause.
        int r = poll(listening.data(), listening.size(), 250);
        Reap(false);
        if (m_stop) break;
        if (r > 0)
            for (const pollfd& p : listening)
                if (p.revents & POLLIN) Accept(p.fd);
        // Comes last because it may close the descriptors that the list above still names.
        FollowNetworkSettings();
    }
}

void CSimDevice::Accept(int listenFd) {
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof(address));
    std::string name = std::string(address) + ":" + std::to_string(ntohs(peer.sin_port));
    std::lock_guard lock(m_sessionLock);
    // Finished sessions count until they are reaped; the accept loop reaps just before it accepts,
    // which frees their places.
    if (m_sessions.size() >= kMaxSessions) {
        SimLog("%s: too many connections, refusing %s", Label().c_str(), name.c_str());
        devproto::CloseSocket(fd);
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    m_sessions.push_back(std::make_unique<CSession>(this, fd, name));
    m_sessions.back()->Start();
}

// Creates the source at first use and hands the same one to later callers with the same channel
// and stream. The device owns it, and the pointer is good until Stop clears the map.
CStreamSource* CSimDevice::Source(int channel, int stream) {
    std::lock_guard lock(m_sourceLock);
    auto& source = m_sources[{channel, stream}];
    if (!source) {
        StreamSourceInfo info;
        info.camera = m_index;
        info.channel = channel;
        info.stream = stream;
        info.clockBase = m_clockBase;
        // Reads the name at each call, so a renamed camera shows its new name without a new
        // source. Camera 0, channel 1, stream 1 named Door gives "CAM 0 CH 1 MAIN Door".
        info.title = [this, channel, stream] {
            std::lock_guard worldLock(m_world->lock);
            const SimCamera& c = m_world->cameras[m_index];
            std::string title = "CAM " + std::to_string(m_index) + " CH " + std::to_string(channel) +
                                (stream == 1 ? " MAIN" : " SUB");
            return c.name.empty() ? title : title + " " + c.name;
        };
        source = std::make_unique<CStreamSource>(std::move(info), &m_config);
    }
    return source.get();
}

void CSimDevice::Broadcast(const std::vector<uint8_t>& message) {
    // One copy of the message is shared by the queues of all receiving sessions.
    auto shared = std::make_shared<const std::vector<uint8_t>>(message);
    std::lock_guard lock(m_sessionLock);
    for (auto& s : m_sessions)
        if (s->LoggedIn() && !s->Finished()) s->Send(shared);
}

void CSimDevice::DropAll(bool bye) {
    std::lock_guard lock(m_sessionLock);
    // Abort does not join, which matters under this lock: a session thread waiting for the lock
    // could never end. Reap joins them later.
    for (auto& s : m_sessions) s->Abort(bye);
}

int CSimDevice::Connections() const {
    std::lock_guard lock(m_sessionLock);
    int n = 0;
    for (auto& s : m_sessions)
        if (s->LoggedIn() && !s->Finished()) ++n;
    return n;
}

bool CSimDevice::OpenTalk(CSession* session, int mode) {
    std::lock_guard lock(m_captureLock);
    // The talker may open again, which resets the decoder but keeps the audio captured so far.
    // Others are refused until the talker calls CloseTalk.
    if (m_talker && m_talker != session) {
        SimLog("%s: talk refused for %s, another client talks", Label().c_str(), session->Peer().c_str());
        return false;
    }
    m_talker = session;
    m_capture.talkOpen = true;
    m_capture.talkMode = mode;
    m_talkDecoder->decoder.Reset(mode == 4 ? EAudioFormat::kG726_16 : EAudioFormat::kAlaw);
    SimLog("%s: talk opened by %s (%s)", Label().c_str(), session->Peer().c_str(),
           mode == 4 ? "G.726" : "G.711");
    return true;
}

void CSimDevice::CloseTalk(CSession* session) {
    std::lock_guard lock(m_captureLock);
    if (m_talker != session) return;
    m_talker = nullptr;
    m_capture.talkOpen = false;
    SimLog("%s: talk closed, %d frames received", Label().c_str(), m_capture.talkFrames);
}

void CSimDevice::TalkData(CSession* session, const uint8_t* frame, size_t length) {
    std::lock_guard lock(m_captureLock);
    if (m_talker != session) return;
    ++m_capture.talkFrames;
    int16_t pcm[4096];
    size_t n = m_talkDecoder->decoder.DecodeFrame(frame, length, pcm, 4096);
    // A frame that would pass the limit is left out whole but still counted: with 959900 samples
    // held, 160 more would make 960060, above 960000.
    if (m_capture.talkPcm.size() + n <= kMaxTalkSamples)
        m_capture.talkPcm.insert(m_capture.talkPcm.end(), pcm, pcm + n);
}

void CSimDevice::SerialData(const uint8_t* data, size_t length) {
    std::lock_guard lock(m_captureLock);
    auto& s = m_capture.serial;
    s.insert(s.end(), data, data + length);
    // Keeps the newest bytes: 65530 held plus 10 new ones make 65540, so the oldest 4 are erased.
    if (s.size() > kMaxSerialBytes)
        s.erase(s.begin(), s.begin() + static_cast<long>(s.size() - kMaxSerialBytes));
    std::string hex;
    char b[4];
    for (size_t i = 0; i < length && i < 32; ++i) {
        std::snprintf(b, sizeof(b), "%02X ", data[i]);
        hex += b;
    }
    SimLog("%s: serial data, %zu bytes: %s%s", Label().c_str(), length, hex.c_str(),
           length > 32 ? "..." : "");
}

CaptureSnapshot CSimDevice::Captured() const {
    std::lock_guard lock(m_captureLock);
    return m_capture;
}
