/*
 * Runs one logged-in connection to a camera: callers send under m_sendLock, while a worker thread
 * does all reading after the first login and passes pushes to the listener. A request registers
 * itself in m_pending, sends, then sleeps until the worker or a link loss marks its entry done.
 * The order is Open, Start, requests, Close. While the worker runs, it alone closes the live
 * socket; other threads only shut it down, which wakes the worker to clean up.
 */
#include "sdk/devproto/device_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "platform/text_convert.h"
#include "sdk/devproto/login_auth.h"
#include "sdk/devproto/wire.h"

namespace devproto {
namespace {

constexpr int kSendTimeoutMs = 5000;
constexpr int kBodyTimeoutMs = 10000;
constexpr int kPollMs = 500;
constexpr auto kLinkDeadAfter = std::chrono::seconds(15);
constexpr int kMaxConfigBytes = 4096;

}  // namespace

int CDeviceClient::Open(const std::string& host, uint16_t port, const std::string& user,
                        const std::string& password, int timeoutMs) {
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    int fd = ConnectTcp(host, port, timeoutMs);
    if (fd < 0) return kErrConnect;
    int rc = Login(fd, timeoutMs);
    if (rc != kOk) {
        CloseSocket(fd);
        return rc;
    }
    // m_fd is published only after login succeeds, so no request or post can slip into the login
    // exchange; until then they return kErrNotSent.
    std::lock_guard lock(m_sendLock);
    m_fd = fd;
    m_lastSend = std::chrono::steady_clock::now();
    return kOk;
}

int CDeviceClient::Login(int fd, int timeoutMs) {
    MessageHeader h{};
    std::vector<uint8_t> payload;
    ChallengeMsg challenge{};
    ReadResult r = ReadMessage(fd, &h, &payload, timeoutMs, timeoutMs, 1024);
    if (r != ReadResult::kOk) return r == ReadResult::kTimeout ? kErrTimeout : kErrConnect;
    if (h.type != kChallenge || payload.size() < sizeof(challenge)) return kErrConnect;
    std::memcpy(&challenge, payload.data(), sizeof(challenge));

    LoginMsg login{};
    CopyUtf8(login.user, sizeof(login.user), m_user);
    // The proof covers the whole 32-byte user field as sent, zero padding included, so the field
    // must be filled first.
    ComputeLoginProof(m_password, challenge.nonce, login.user, login.proof);
    if (!WriteMessage(fd, kLogin, 0, &login, sizeof(login), timeoutMs)) return kErrConnect;

    r = ReadMessage(fd, &h, &payload, timeoutMs, timeoutMs, 1024);
    if (r != ReadResult::kOk) return r == ReadResult::kTimeout ? kErrTimeout : kErrConnect;
    LoginReplyMsg reply{};
    if (h.type != kLoginReply || payload.size() < sizeof(reply)) return kErrConnect;
    std::memcpy(&reply, payload.data(), sizeof(reply));
    return reply.result;
}

void CDeviceClient::Start(IListener* listener, bool reconnect) {
    // Both are set before the thread exists, so the worker reads them without a lock. The listener
    // is not owned and must stay alive until Close returns.
    m_listener = listener;
    m_reconnect = reconnect;
    m_worker = std::thread([this] { Run(); });
}

bool CDeviceClient::Connected() const {
    std::lock_guard lock(m_sendLock);
    return m_fd >= 0;
}

// The caller holds m_sendLock, so messages from different threads cannot interleave. A successful
// send also puts off the next keep-alive. After a failure the descriptor stays open, since the
// worker may be reading from it; DropLink closes it.
int CDeviceClient::SendLocked(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload) {
    if (m_fd < 0) return kErrNotSent;
    if (!WriteMessage(m_fd, type, seq, payload.data(), payload.size(), kSendTimeoutMs)) {
        // A stuck or broken link: wake the worker, which sees the socket fail and reports the loss. The
        // device got no whole message, and the shutdown ends the link before any rest could follow.
        shutdown(m_fd, SHUT_RDWR);
        return kErrNotSent;
    }
    m_lastSend = std::chrono::steady_clock::now();
    return kOk;
}

int CDeviceClient::Post(uint16_t type, const std::vector<uint8_t>& payload) {
    std::lock_guard lock(m_sendLock);
    return SendLocked(type, 0, payload);
}

int CDeviceClient::Request(uint16_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
                           int timeoutMs) {
    if (OnWorkerThread() || m_stop) return kErrParam;
    uint32_t seq;
    // 0 marks messages that expect no reply, so the wrap from 0xFFFFFFFF skips to 1.
    do {
        seq = ++m_seq;
    } while (seq == 0);
    {
        // Registered before sending, because the reply can reach the worker before this thread
        // starts to wait.
        std::lock_guard lock(m_pendingLock);
        m_pending[seq] = Pending{};
    }
    int rc;
    {
        std::lock_guard lock(m_sendLock);
        rc = SendLocked(type, seq, payload);
    }
    std::unique_lock lock(m_pendingLock);
    if (rc == kOk) {
        // timeoutMs bounds only the wait for the reply; the send before it has its own limit,
        // kSendTimeoutMs. A reply after the timeout finds no entry and is dropped.
        m_pendingCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_pending[seq].done; });
        Pending& p = m_pending[seq];
        rc = p.done ? p.result : kErrTimeout;
        if (p.done && reply) *reply = std::move(p.data);
    }
    m_pending.erase(seq);
    return rc;
}

int CDeviceClient::GetConfig(int command, void* buffer, int length) {
    if (!buffer || length <= 0 || length > kMaxConfigBytes) return kErrParam;
    std::vector<uint8_t> reply;
    int rc = Request(kGetConfig, CPayload().Int(command).Bytes(buffer, length).Data(), &reply);
    if (rc != kOk) return rc;
    if (reply.size() != static_cast<size_t>(length)) return kErrParam;
    std::memcpy(buffer, reply.data(), reply.size());
    return kOk;
}

int CDeviceClient::SetConfig(int command, const void* data, int length) {
    // Null data is accepted with length 0, for commands without a record such as QV_CMD_REBOOT.
    if (length < 0 || length > kMaxConfigBytes || (length > 0 && !data)) return kErrParam;
    return Request(kSetConfig, CPayload().Int(command).Bytes(data, length).Data());
}

void CDeviceClient::FailPending() {
    std::lock_guard lock(m_pendingLock);
    for (auto& [seq, p] : m_pending) {
        if (!p.done) {
            p.done = true;
            p.result = kErrDisconnected;
        }
    }
    m_pendingCv.notify_all();
}

void CDeviceClient::DropLink(bool closedByDevice) {
    {
        // The link goes first: a request already sent is registered and gets failed below, while a
        // later one sees m_fd at -1 and returns kErrNotSent. Neither waits out its timeout.
        std::lock_guard lock(m_sendLock);
        CloseSocket(m_fd);
        m_fd = -1;
    }
    FailPending();
    if (!m_stop && m_listener) m_listener->OnLink(closedByDevice ? kLinkClosed : kLinkLost);
}

bool CDeviceClient::Reconnect() {
    // The pauses between tries run 500, 1000, 2000, 4000, then 5000 ms.
    auto wait = std::chrono::milliseconds(500);
    while (!m_stop) {
        if (m_listener) m_listener->OnLink(kLinkReconnecting);
        int fd = ConnectTcp(m_host, m_port, 3000);
        if (fd >= 0) {
            // Close() shuts this socket down, so a device that never answers cannot hold it up.
            std::lock_guard lock(m_sendLock);
            // Close sets m_stop before it takes this lock, so either the stop is seen here or
            // Close finds m_connectingFd and shuts it down.
            if (m_stop) {
                CloseSocket(fd);
                return false;
            }
            m_connectingFd = fd;
        }
        bool ok = fd >= 0 && Login(fd, 3000) == kOk;
        if (fd >= 0) {
            std::lock_guard lock(m_sendLock);
            // Cleared before the descriptor can be closed, so Close cannot shut down a number
            // already reused.
            m_connectingFd = -1;
        }
        if (ok && !m_stop) {
            {
                std::lock_guard lock(m_sendLock);
                m_fd = fd;
                m_lastSend = std::chrono::steady_clock::now();
            }
            if (!m_stop && m_listener) m_listener->OnLink(kLinkUp);
            return true;
        }
        CloseSocket(fd);
        std::unique_lock lock(m_stopLock);
        m_stopCv.wait_for(lock, wait, [this] { return m_stop.load(); });
        wait = std::min(wait * 2, std::chrono::milliseconds(5000));
    }
    return false;
}

int CDeviceClient::KeepAliveIfDue() {
    // Checked between messages too, not only when a read times out: a stream keeps the reads busy,
    // and a camera ends a session that has sent nothing for a while however much it sends itself.
    std::lock_guard lock(m_sendLock);
    auto now = std::chrono::steady_clock::now();
    if (m_fd >= 0 && now - m_lastSend >= m_keepAliveEvery) SendLocked(kKeepAlive, 0, {});
    // With the default 1000 ms, a send 700 ms ago gives 300, and one 200 ms ago gives 800, cut to
    // 500. The floor of 1 keeps the wait positive after a failed send.
    auto due = std::chrono::duration_cast<std::chrono::milliseconds>(m_lastSend + m_keepAliveEvery - now);
    return static_cast<int>(std::clamp<int64_t>(due.count(), 1, kPollMs));
}

void CDeviceClient::Run() {
    m_workerId = std::this_thread::get_id();
    auto lastReceive = std::chrono::steady_clock::now();
    MessageHeader h{};
    std::vector<uint8_t> payload;
    while (!m_stop) {
        int fd;
        {
            std::lock_guard lock(m_sendLock);
            fd = m_fd;
        }
        if (fd < 0) {
            if (!m_reconnect || !Reconnect()) break;
            // Without this the old time could condemn the new link at its first read timeout.
            lastReceive = std::chrono::steady_clock::now();
            continue;
        }
        ReadResult r = ReadMessage(fd, &h, &payload, KeepAliveIfDue(), kBodyTimeoutMs);
        if (m_stop) break;
        auto now = std::chrono::steady_clock::now();
        if (r == ReadResult::kTimeout) {
            if (now - lastReceive > kLinkDeadAfter) DropLink(false);
            continue;
        }
        if (r != ReadResult::kOk) {
            DropLink(false);
            continue;
        }
        lastReceive = now;
        if (h.type == kReply) {
            CPayloadReader reader(payload.data(), payload.size());
            int32_t result = kErrParam;
            if (!reader.Int(&result)) continue;
            std::lock_guard lock(m_pendingLock);
            auto it = m_pending.find(h.seq);
            if (it != m_pending.end()) {
                it->second.done = true;
                it->second.result = result;
                it->second.data.assign(reader.Rest(), reader.Rest() + reader.Left());
                m_pendingCv.notify_all();
            }
        } else if (h.type == kBye) {
            DropLink(true);
        } else if (h.type != kKeepAlive && m_listener) {
            // The next read reuses payload, so the data is valid only during the call. Replies and
            // the worker's keep-alives wait while the listener runs.
            m_listener->OnPush(h.type, payload.data(), payload.size());
        }
    }
}

void CDeviceClient::Close() {
    // The worker cannot join itself, so a call from a listener callback does nothing.
    if (OnWorkerThread()) return;
    {
        std::lock_guard lock(m_stopLock);
        // Set under the lock so that a Reconnect about to sleep cannot miss the wake-up.
        m_stop = true;
    }
    m_stopCv.notify_all();
    {
        std::lock_guard lock(m_sendLock);
        if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
        if (m_connectingFd >= 0) shutdown(m_connectingFd, SHUT_RDWR);
    }
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard lock(m_sendLock);
    CloseSocket(m_fd);
    m_fd = -1;
    // Ends requests still waiting, with kErrDisconnected. This takes m_pendingLock inside
    // m_sendLock; nesting them the other way round elsewhere could deadlock.
    FailPending();
}

}  // namespace devproto
