/*
 * Answers HTTP requests on the loopback address as a DDNS service and as a proxy for the cameras'
 * outer addresses. The listener hands each connection to Serve, which finds the camera by its
 * account, copies what it needs under the world's lock and then asks StateOf how to answer.
 * Command changes those states, or the cameras' webMode, while requests are being served. The
 * world's lock and m_lock are taken one after the other, never nested, and new code should keep it
 * so.
 */
#include "tools/camsim/ddns/ddns_module.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tools/camsim/sim_log.h"

namespace {

constexpr int kMaxConnections = 32;
constexpr int kIoMs = 5000;
constexpr int kHangMs = 15000;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "%41" into "A" by joining the digits 4 and 1 as 0x41. A percent sign without two hex
// digits after it, as in "%4" at the end or "%zz", is copied as it stands.
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int h = -1, l = -1;
        if (s[i] == '%' && i + 2 < s.size() && (h = HexDigit(s[i + 1])) >= 0 &&
            (l = HexDigit(s[i + 2])) >= 0) {
            out += static_cast<char>(h << 4 | l);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Gives up silently on an error or when the peer takes nothing for kIoMs, so a reply may be cut
// short. MSG_NOSIGNAL keeps a closed peer from ending the process with SIGPIPE.
void SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kIoMs) <= 0) return;
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

std::string SimQueryValue(const std::string& query, const std::string& name) {
    size_t pos = 0;
    // The query is split before it is decoded, so "username=a%26b&userpwd=c" gives "a&b" for
    // username. The first pair with the name wins, and a pair without "=" is skipped. After a
    // trailing "&" pos equals the size, which substr still accepts.
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        std::string pair = query.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t eq = pair.find('=');
        if (eq != std::string::npos && Decode(pair.substr(0, eq)) == name) return Decode(pair.substr(eq + 1));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return {};
}

CDdnsModule::CDdnsModule(uint16_t port) : m_port(port) {}

CDdnsModule::~CDdnsModule() {
    Stop();
}

bool CDdnsModule::Start(SimWorld* world) {
    // Stop also raises m_stop, so the flag has to be lowered after this call and before the
    // listener starts, or the new serving threads would leave at once. m_world is set before that
    // too, because Serve uses it.
    Stop();
    m_world = world;
    m_stop = false;
    if (!m_listener.Start(
            "127.0.0.1", m_port, [this](int fd) { Serve(fd); }, kMaxConnections)) {
        SimLog("camsim ddns: cannot listen on 127.0.0.1:%u", m_port);
        return false;
    }
    SimLog("camsim ddns: DDNS service on 127.0.0.1:%u (also a proxy for the cameras' outer addresses)",
           m_listener.Port());
    return true;
}

void CDdnsModule::Stop() {
    // Serving threads that hang or wait for a head see the flag; the listener then joins them.
    m_stop = true;
    m_listener.Stop();
}

// Looks for the camera's own entry, then the one for the whole service under -1, and falls back to
// Online. An unknown account comes in as -1 and so gets the service's state directly.
CDdnsModule::State CDdnsModule::StateOf(int camera) {
    std::lock_guard lock(m_lock);
    auto it = m_states.find(camera);
    if (it != m_states.end()) return it->second;
    it = m_states.find(-1);
    return it != m_states.end() ? it->second : State{};
}

void CDdnsModule::Serve(int fd) {
    std::string head, why;
    if (!ReadSimHttpHead(fd, kIoMs, &head, &why, &m_stop)) return;
    SimHttpRequest rq;
    if (!ParseSimHttpRequest(head, &rq)) return;
    // Absolute form (the service as a proxy): the host comes from the target.
    std::string host = rq.Header("Host"), path = rq.path;
    // The host runs from position 7, after the scheme, to the next slash, and without a slash the
    // path is "/". A rest of "/a?b=1" gives the path "/a" and replaces the query with "b=1".
    if (rq.target.rfind("http://", 0) == 0) {
        size_t slash = rq.target.find('/', 7);
        host = rq.target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        std::string rest = slash == std::string::npos ? "/" : rq.target.substr(slash);
        size_t q = rest.find('?');
        path = rest.substr(0, q);
        rq.query = q == std::string::npos ? std::string() : rest.substr(q + 1);
    }
    host = host.substr(0, host.find(':'));

    // The parameter names depend on the path: the account is "id" for the authorisation check and
    // the remote query and "username" elsewhere, while the password is "pwd" only for the
    // authorisation check.
    std::string user = SimQueryValue(
        rq.query, path == "/api/checkauth.asp" || path == "/func/getremote.asp" ? "id" : "username");
    std::string pwd = SimQueryValue(rq.query, path == "/api/checkauth.asp" ? "pwd" : "userpwd");
    bool api = path == "/api/userip.asp" || path == "/api/userip.aspx" || path == "/func/getremote.asp" ||
               path == "/api/checkauth.asp";
    if (!api) user = host.substr(0, host.find('.'));  // an outer address: its first label
    int camera = -1;
    std::string cameraPwd, cameraIP;
    int cameraPort = 0;
    {
        // The fields are copied so that the lock is not held while the reply is built and sent.
        // Empty accounts are skipped, or a request without a name would match a camera that has
        // none. If two cameras share an account, the later one wins.
        std::lock_guard lock(m_world->lock);
        for (const SimCamera& c : m_world->cameras)
            if (!c.ddnsUser.empty() && c.ddnsUser == user) {
                camera = c.index;
                cameraPwd = c.ddnsPwd;
                cameraIP = c.ip;
                cameraPort = SimHttpPort(c);
            }
    }
    State st = StateOf(camera);
    if (st.state == TState::Close) return;
    // Keeps the connection open without an answer for up to kHangMs. What arrives is thrown away,
    // a closed peer (recv gives 0) ends the wait early, and the 200 ms poll lets Stop be noticed
    // soon.
    if (st.state == TState::Hang) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
        char buf[2048];
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 200) > 0 && recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0) break;
        }
        return;
    }
    SimHttpResponse r;
    r.headers.push_back("Content-Type: text/html");
    // A forced status goes before everything else, for service paths and outer addresses alike,
    // and is sent with an empty body.
    if (st.state == TState::Status) {
        r.status = st.status;
        r.reason = "Status";
    } else if (!api) {
        if (camera >= 0 && st.state == TState::Online) {
            r.body = "<html><body>Camera " + std::to_string(camera) + " at " + cameraIP + ":" +
                     std::to_string(cameraPort) + "</body></html>";
        } else {
            r.status = 502;
            r.reason = "Bad Gateway";
        }
    } else {
        // NoId makes an existing account look unknown. The password counts only for a known
        // camera, since cameraPwd is empty otherwise and would equal a missing password.
        bool known = camera >= 0 && st.state != TState::NoId;
        bool right = known && pwd == cameraPwd;
        if (path == "/api/userip.aspx") {
            r.body = known && right && st.state == TState::Online ? "Update-OK" : "Update-Failed";
        } else if (path == "/api/userip.asp") {
            // The order decides which error is told: an expired or disabled account is reported
            // even when the password is wrong. Offline has no error of its own here, so a right
            // password still gets "OK" and the address, whereas the .aspx path answers
            // "Update-Failed".
            if (!known)
                r.body = "ERRIDS_SERVER_NOID";
            else if (st.state == TState::Expired)
                r.body = "ERRIDS_SERVER_OVER";
            else if (st.state == TState::Disabled)
                r.body = "ERRIDS_SERVER_ERR_IDDISABLE";
            else if (st.state == TState::NoAuth || !right)
                r.body = "ERRIDS_SERVER_NOAUTH";
            else
                r.body = "OK " + cameraIP;
        } else if (path == "/func/getremote.asp") {
            // The first character is the result, 1 or 0, and the rest is the address or the error.
            // The password is not looked at for this query.
            r.body = !known                       ? "0IDS_SERVER_NOID"
                     : st.state == TState::Online ? "1http://" + cameraIP + ":" + std::to_string(cameraPort)
                                                  : "0IDS_SERVER_OFFLINE";
        } else {
            r.body = !known                                 ? "0ERRIDS_SERVER_NOID"
                     : st.state == TState::NoAuth || !right ? "0ERRIDS_SERVER_NOAUTH"
                                                            : "1";
        }
    }
    SendAll(fd, r.Bytes());
    // Ends the sending side, so the client sees the end of the body.
    shutdown(fd, SHUT_WR);
    // The account stays out of the log: only the path and the camera.
    SimLog("camsim ddns: %s for camera %d: %d", path.c_str(), camera, r.status);
}

bool CDdnsModule::Command(const std::vector<std::string>& args, std::string* reply) {
    // False means the command is not this module's. Help also returns false after appending its
    // text. A command that is recognised but wrong returns true with the complaint in *reply.
    if (args.empty()) return false;
    if (args[0] == "help") {
        *reply +=
            "ddns <camera|all> online|offline|expired|noauth|noid|disabled|hang|close|status N\n"
            "                                                 how the DDNS service answers for a camera\n"
            "web <camera|all> ok|close|hang|status N          how a camera's web page answers\n";
        return false;
    }
    if (args[0] != "ddns" && args[0] != "web") return false;
    if (args.size() < 3) return *reply = "usage: " + args[0] + " <camera|all> <state> [status]", true;
    int camera = args[1] == "all" ? -1 : atoi(args[1].c_str());
    if (args[1] != "all" && (args[1].empty() || camera < 0)) return *reply = "no such camera", true;
    {
        std::lock_guard lock(m_world->lock);
        if (camera >= static_cast<int>(m_world->cameras.size())) return *reply = "no such camera", true;
    }
    const std::string& what = args[2];
    int status = args.size() > 3 ? atoi(args[3].c_str()) : 0;
    if (what == "status" && (status < 100 || status > 599)) return *reply = "status takes 100..599", true;
    if (args[0] == "web") {
        // webMode holds 0 for a normal page, one of the two constants, or the HTTP status itself.
        // 1 only marks an unknown word and is never stored.
        int mode = what == "ok"       ? 0
                   : what == "close"  ? kWebClose
                   : what == "hang"   ? kWebHang
                   : what == "status" ? status
                                      : 1;
        if (mode == 1) return *reply = "web: ok, close, hang or status N", true;
        std::lock_guard lock(m_world->lock);
        for (SimCamera& c : m_world->cameras)
            if (camera < 0 || c.index == camera) c.webMode = mode;
        return *reply = "web " + args[1] + " " + what, true;
    }
    static const std::pair<const char*, TState> names[] = {
        {"online", TState::Online}, {"offline", TState::Offline}, {"expired", TState::Expired},
        {"noauth", TState::NoAuth}, {"noid", TState::NoId},       {"disabled", TState::Disabled},
        {"hang", TState::Hang},     {"close", TState::Close},     {"status", TState::Status}};
    for (const auto& [name, state] : names)
        if (what == name) {
            std::lock_guard lock(m_lock);
            // Setting all cameras drops their own entries, which StateOf would otherwise prefer.
            // After "ddns 2 offline" and "ddns all online" camera 2 is online again, and a later
            // command for one camera takes precedence once more.
            if (camera < 0) m_states.clear();
            m_states[camera] = State{state, status};
            return *reply = "ddns " + args[1] + " " + what, true;
        }
    return *reply = "ddns: unknown state " + what, true;
}
