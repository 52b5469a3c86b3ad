// The LAN search library: one UDP socket per search, joined to the group, and a receive thread that
// hands replies and command outcomes to the callbacks.
#include "sdk/ploven/ploven.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_convert.h"
#include "sdk/ploven/lan_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
// How long an order may stay in m_pending before ExpireCommands reports it as timed out.
constexpr auto kCommandTimeout = std::chrono::seconds(3);

// Guards the three process-wide settings below, which all searches share.
std::mutex g_settingsLock;
std::string g_interface;
// Tells "set to empty" from "not set": once PLV_SetInterface has run, the environment variable is
// no longer read.
bool g_interfaceSet = false;
std::vector<std::string> g_localAddresses;

std::string InterfaceSetting() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    if (!g_interfaceSet) {
        const char* env = std::getenv("PLOVEN_INTERFACE");
        return env ? env : "";
    }
    return g_interface;
}

std::string RandomHex() {
    // The generator is shared by all searches and is not thread-safe, so each draw takes this
    // lock.
    static std::mutex lock;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard<std::mutex> l(lock);
    // Room for 16 zero-padded hex digits and the NUL.
    char buf[17];
    snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
    return buf;
}

// A text field of at most `size - 1` bytes, or nullptr when it does not fit.
bool BoundedText(const char* s, size_t size, std::string* out) {
    if (!s) return false;
    const size_t n = strnlen(s, size);
    // strnlen stops at `size`, so a text without a NUL in its span gives n == size and is refused.
    // With size 16, 15 characters still pass.
    if (n >= size) return false;
    out->assign(s, n);
    return true;
}

// One search. Callbacks run on its receive thread without any lock held, so a callback may wait for
// another thread (the page hands each reply to its UI thread and waits) while that thread closes the
// search or changes a callback.
class CSearch : public std::enable_shared_from_this<CSearch> {
  public:
    // Takes ownership of fd, which the destructor closes. If the pipe cannot be made, both ends
    // stay -1 and Run notices m_quit through its poll time-out instead.
    CSearch(int fd, sockaddr_in group) : m_fd(fd), m_group(group) {
        if (pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
    }
    ~CSearch() {
        close(m_fd);
        if (m_wake[0] >= 0) close(m_wake[0]);
        if (m_wake[1] >= 0) close(m_wake[1]);
    }
    // The thread keeps the search alive until it ends, also when Close does not wait for it.
    void Start() {
        // shared_from_this needs a shared_ptr that already owns the object, so Start cannot move
        // into the constructor.
        m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    }
    // After this returns no callback starts any more. A callback already running is not waited for
    // when it runs on the calling thread or on another thread (it may be waiting for the caller);
    // the receive thread then ends by itself once that callback returns.
    void Shutdown() {
        bool calling;
        {
            std::lock_guard<std::mutex> lock(m_cbLock);
            m_closed = true;
            m_replyCb = nullptr;
            m_commandCb = nullptr;
            // Read under the same lock that sets m_closed: either CallOut has already marked its
            // callback as running, or it will find the search closed and not start one.
            calling = m_calling;
        }
        m_quit = true;
        // m_quit is set before this write, so the thread that the byte wakes sees it and leaves
        // its loop.
        if (m_wake[1] >= 0) (void)!write(m_wake[1], "x", 1);
        // Joining could deadlock while a callback runs, as the thread would wait for itself or for
        // a callback that waits for this caller. One of the two branches must run before
        // destruction, since destroying a joinable std::thread ends the process.
        if (calling || std::this_thread::get_id() == m_thread.get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
    // Like Shutdown, a callback that is running may still finish after this returns.
    void SetReply(PLV_ReplyCallback cb, intptr_t user) {
        // Function and user value change together under the lock, so a delivery never pairs a new
        // callback with the old value.
        std::lock_guard<std::mutex> lock(m_cbLock);
        m_replyCb = cb;
        m_replyUser = user;
    }
    void SetCommand(PLV_CommandCallback cb, intptr_t user) {
        std::lock_guard<std::mutex> lock(m_cbLock);
        m_commandCb = cb;
        m_commandUser = user;
    }
    int Send(const LanMessage& m) {
        const std::string text = BuildLanMessage(m);
        // ParseLanMessage rejects anything longer, so such a message is refused before it is sent.
        if (text.size() > kLanMaxDatagram) return PLV_ERR_TOO_LONG;
        const ssize_t n = sendto(m_fd, text.data(), text.size(), 0,
                                 reinterpret_cast<const sockaddr*>(&m_group), sizeof m_group);
        return n == ssize_t(text.size()) ? 0 : PLV_ERR_SOCKET;
    }
    int Search() {
        LanMessage m{kLanSearchKind, {{"nonce", RandomHex()}}};
        {
            std::lock_guard<std::mutex> lock(g_settingsLock);
            std::string from;
            for (const std::string& a : g_localAddresses) from += (from.empty() ? "" : ",") + a;
            if (!from.empty()) m.fields["from"] = from;
        }
        return Send(m);
    }
    int Command(LanMessage m, const std::string& password) {
        const std::string nonce = RandomHex();
        // The nonce goes in before signing, so the signature covers it. A field added after
        // SignLanMessage would make verification fail.
        m.fields["nonce"] = nonce;
        SignLanMessage(&m, password);
        {
            std::lock_guard<std::mutex> lock(m_cbLock);
            // Recorded before sending, because the receive thread could otherwise get a quick
            // answer and find no pending order for it.
            m_pending[nonce] = Clock::now() + kCommandTimeout;
        }
        return Send(m);
    }

  private:
    void Run() {
        // One byte more than the limit: recv cuts an oversized datagram to 1401 bytes, which
        // ParseLanMessage then rejects as too long instead of accepting a truncated text.
        char buf[kLanMaxDatagram + 1];
        while (!m_quit) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // The 200 ms limit lets orders expire when no datagrams arrive, so a time-out is
            // noticed up to about that much late.
            const int r = poll(fds, m_wake[0] >= 0 ? 2 : 1, 200);
            if (m_quit) break;
            ExpireCommands();
            if (r <= 0 || !(fds[0].revents & POLLIN)) continue;
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            LanMessage m;
            if (n <= 0 || !ParseLanMessage(buf, size_t(n), &m)) continue;
            // With loopback on, the socket also receives searches and orders sent from this
            // machine; those kinds match neither branch and are dropped.
            if (m.kind == kLanReplyKind) {
                DeliverReply(m);
            } else if (m.kind == kLanResultKind) {
                DeliverResult(m);
            }
        }
    }
    // Calls `call(callback, user)` outside the lock unless the search is closed or has no callback.
    template <typename Callback, typename Call>
    void CallOut(Callback CSearch::*cb, intptr_t CSearch::*user, Call&& call) {
        std::unique_lock<std::mutex> lock(m_cbLock);
        const Callback f = this->*cb;
        // Checking m_closed and setting m_calling in one locked stretch is what Shutdown relies on
        // to know whether a callback can still be running.
        if (m_closed || !f) return;
        const intptr_t u = this->*user;
        m_calling = true;
        // The callback may call PLV_Close or set a callback on this search, and both take
        // m_cbLock, so holding it here would deadlock.
        lock.unlock();
        call(f, u);
        lock.lock();
        m_calling = false;
    }
    void DeliverReply(const LanMessage& m) {
        // Starts zeroed and lives on this stack frame, so the pointer handed to the callback dies
        // with the call.
        LAN_SEARCH_REPLY r{};
        CopyUtf8(r.deviceId, sizeof r.deviceId, m.Get("id"));
        CopyUtf8(r.version, sizeof r.version, m.Get("version"));
        CopyUtf8(r.extra, sizeof r.extra, m.Get("extra"));
        CopyUtf8(r.httpPort, sizeof r.httpPort, m.Get("port"));
        CopyUtf8(r.net.ip, sizeof r.net.ip, m.Get("ip"));
        CopyUtf8(r.net.mask, sizeof r.net.mask, m.Get("mask"));
        CopyUtf8(r.net.mac, sizeof r.net.mac, m.Get("mac"));
        CopyUtf8(r.net.gateway, sizeof r.net.gateway, m.Get("gateway"));
        CopyUtf8(r.net.dns1, sizeof r.net.dns1, m.Get("dns1"));
        CopyUtf8(r.net.dns2, sizeof r.net.dns2, m.Get("dns2"));
        // A missing or non-numeric value becomes 0.
        r.net.valueA = int32_t(std::strtol(m.Get("a").c_str(), nullptr, 10));
        r.net.valueB = int32_t(std::strtol(m.Get("b").c_str(), nullptr, 10));
        CallOut(&CSearch::m_replyCb, &CSearch::m_replyUser,
                [&](PLV_ReplyCallback cb, intptr_t user) { cb(0, 0, &r, user); });
    }
    void DeliverCommandOutcome(int status, const std::string& text) {
        CallOut(&CSearch::m_commandCb, &CSearch::m_commandUser,
                [&](PLV_CommandCallback cb, intptr_t user) { cb(status, text.c_str(), 0, user); });
    }
    void DeliverResult(const LanMessage& m) {
        {
            std::lock_guard<std::mutex> lock(m_cbLock);
            // Only answers to our own orders count (another program on the group may have sent one).
            auto it = m_pending.find(m.Get("nonce"));
            if (it == m_pending.end()) return;
            // Erasing the entry gives each order at most one outcome: a second answer with this
            // nonce is ignored, and ExpireCommands no longer finds it.
            m_pending.erase(it);
        }
        DeliverCommandOutcome(1, m.Get("status"));
    }
    void ExpireCommands() {
        // Expired orders are only counted under the lock. The outcomes are delivered afterwards
        // because CallOut locks m_cbLock itself and std::mutex is not recursive.
        int expired = 0;
        {
            std::lock_guard<std::mutex> lock(m_cbLock);
            const auto now = Clock::now();
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                // An order sent at second 10 has its deadline at 13: a pass at 12.9 keeps it, one
                // at 13.0 removes it.
                if (it->second > now) {
                    ++it;
                } else {
                    it = m_pending.erase(it);
                    ++expired;
                }
            }
        }
        for (int i = 0; i < expired; ++i) DeliverCommandOutcome(0, "408 Timeout");
    }

    const int m_fd;
    const sockaddr_in m_group;
    // Run polls end 0 and Shutdown writes to end 1.
    int m_wake[2] = {-1, -1};
    // Atomic because Run reads it without m_cbLock. It ends the loop, while m_closed stops
    // callbacks from starting.
    std::atomic<bool> m_quit{false};
    std::mutex
        m_cbLock;  // the callbacks, the flags below and the pending orders; never held while calling out
    PLV_ReplyCallback m_replyCb = nullptr;
    intptr_t m_replyUser = 0;
    PLV_CommandCallback m_commandCb = nullptr;
    intptr_t m_commandUser = 0;
    bool m_closed = false;
    bool m_calling = false;  // the receive thread is inside a callback
    // Nonce of each unanswered order, with the time at which it expires.
    std::map<std::string, Clock::time_point> m_pending;
    std::thread m_thread;
};

// Guards the handle table and the counter. It is not held while a search sends or shuts down.
std::mutex g_tableLock;
std::map<PLV_HANDLE, std::shared_ptr<CSearch>> g_searches;
// Starts at 1 because PLV_Open leaves 0 in *outHandle on failure.
PLV_HANDLE g_next = 1;

// Returns a shared reference, so the search and its socket outlive a PLV_Close that runs while the
// caller still uses them.
std::shared_ptr<CSearch> Find(PLV_HANDLE h) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_searches.find(h);
    return it == g_searches.end() ? nullptr : it->second;
}

int OpenSocket(const char* group, int port, int ttl, sockaddr_in* groupAddr) {
    // Stays all zero, the system's choice, when no interface is set. A text that is no IPv4
    // address fails the open instead of falling back to that choice.
    in_addr iface{};
    const std::string ifText = InterfaceSetting();
    if (!group || (!ifText.empty() && inet_pton(AF_INET, ifText.c_str(), &iface) != 1)) return -1;
    return OpenLanMulticastSocket(group, port, iface, ttl, groupAddr);
}

}  // namespace

extern "C" {

void PLV_SetInterface(const char* ipv4) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_interface = (ipv4 && std::strcmp(ipv4, "0.0.0.0") != 0) ? ipv4 : "";
    g_interfaceSet = true;
}

int PLV_Open(const char* group, int port, int ttl, PLV_HANDLE* outHandle) {
    if (!outHandle) return PLV_ERR_PARAM;
    *outHandle = 0;
    sockaddr_in groupAddr;
    const int fd = OpenSocket(group, port, ttl, &groupAddr);
    if (fd < 0) return PLV_ERR_SOCKET;
    auto search = std::make_shared<CSearch>(fd, groupAddr);
    // No callback is set yet, so replies that arrive before the caller sets one are dropped.
    search->Start();
    std::lock_guard<std::mutex> lock(g_tableLock);
    *outHandle = g_next++;
    g_searches[*outHandle] = std::move(search);
    return 0;
}

int PLV_Close(PLV_HANDLE h) {
    std::shared_ptr<CSearch> search;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        auto it = g_searches.find(h);
        if (it == g_searches.end()) return PLV_ERR_PARAM;
        search = std::move(it->second);
        // Removing the entry under the lock lets only one caller reach Shutdown; a second close of
        // the same handle gets PLV_ERR_PARAM.
        g_searches.erase(it);
    }
    // Runs after the table lock is released, because the join may wait and would hold up calls on
    // other searches.
    search->Shutdown();
    return 0;
}

int PLV_SetCommandCallback(PLV_HANDLE h, PLV_CommandCallback cb, intptr_t user) {
    auto s = Find(h);
    if (!s) return PLV_ERR_PARAM;
    s->SetCommand(cb, user);
    return 0;
}

int PLV_SetReplyCallback(PLV_HANDLE h, PLV_ReplyCallback cb, intptr_t user) {
    auto s = Find(h);
    if (!s) return PLV_ERR_PARAM;
    s->SetReply(cb, user);
    return 0;
}

int PLV_SetLocalAddresses(const char (*addresses)[16], int count) {
    if (count < 0 || (count > 0 && !addresses)) return PLV_ERR_PARAM;
    std::vector<std::string> list;
    // Only the first 16 entries are read, and one that is no IPv4 address is skipped without
    // failing the call.
    for (int i = 0; i < count && i < 16; ++i) {
        std::string a;
        in_addr parsed;
        if (BoundedText(addresses[i], 16, &a) && inet_pton(AF_INET, a.c_str(), &parsed) == 1)
            list.push_back(a);
    }
    std::lock_guard<std::mutex> lock(g_settingsLock);
    // Replaces the whole previous list, so a count of 0 clears it.
    g_localAddresses = std::move(list);
    return 0;
}

int PLV_Search(PLV_HANDLE h) {
    auto s = Find(h);
    return s ? s->Search() : PLV_ERR_PARAM;
}

int PLV_SendCommand(PLV_HANDLE h, const LAN_CREDENTIALS* who, int mode, const void* data) {
    auto s = Find(h);
    if (!s || !who || !data) return PLV_ERR_PARAM;
    std::string id, user, password;
    // Null or more than 63 characters is refused for all three texts; only the device id must also
    // be non-empty.
    if (!BoundedText(who->deviceId, 64, &id) || !BoundedText(who->user, 64, &user) ||
        !BoundedText(who->password, 64, &password) || id.empty()) {
        return PLV_ERR_PARAM;
    }
    LanMessage m{kLanSetKind, {{"id", id}, {"user", user}, {"mode", std::to_string(mode)}}};
    // The mode alone decides how `data` is read, so the caller must pass the matching type. The
    // record's mac is not part of the order.
    if (mode == LAN_MODE_NETWORK) {
        const auto* p = static_cast<const LAN_NET_PARAMS*>(data);
        m.fields["ip"] = FieldText(p->ip, sizeof p->ip);
        m.fields["mask"] = FieldText(p->mask, sizeof p->mask);
        m.fields["gateway"] = FieldText(p->gateway, sizeof p->gateway);
        m.fields["dns1"] = FieldText(p->dns1, sizeof p->dns1);
        m.fields["dns2"] = FieldText(p->dns2, sizeof p->dns2);
        m.fields["a"] = std::to_string(p->valueA);
        m.fields["b"] = std::to_string(p->valueB);
    } else if (mode == LAN_MODE_HTTP_PORT) {
        std::string port;
        // At most 31 characters, as the NUL must lie within the 32 bytes.
        if (!BoundedText(static_cast<const char*>(data), 32, &port)) return PLV_ERR_PARAM;
        m.fields["port"] = port;
    } else {
        return PLV_ERR_PARAM;
    }
    // The password is passed separately and serves only as the signing key; it is never put into
    // the fields.
    return s->Command(std::move(m), password);
}

}  // extern "C"
