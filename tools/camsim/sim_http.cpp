/*
 * Serves a camera's web side, one request per connection. A listener accepts clients and gives
 * each a thread, which reads the request head, parses it, asks the registered routes for an answer
 * and then applies the camera's web mode, which can replace the answer, withhold it or leave the
 * client hanging. Handlers run under the world's lock because they get the camera itself; network
 * waits happen outside it. Deadlines and short polls bound the waits, since stopping the listener
 * joins the connection threads. A separate check tells HTTP clients from device protocol clients
 * by their first bytes.
 */
#include "tools/camsim/sim_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>
#include <sys/socket.h>
#include <algorithm>

#include <chrono>
#include <cstring>
#include <sstream>

#include "tools/camsim/sim_module.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxHead = 16 * 1024;
constexpr int kRequestTimeoutMs = 5000;
constexpr int kHangSeconds = 15;

bool SameText(const std::string& a, const std::string& b) {
    // The sizes must match first, because strncasecmp looks at only the first a.size() characters
    // and would accept a longer b.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int LeftMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, as poll takes a negative timeout to mean waiting without end.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Escapes text from the camera's settings, so a name such as A<B shows as typed instead of being
// read as markup.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void StartPage(const SimCamera& c, SimHttpResponse* out) {
    out->headers = {"Content-Type: text/html"};
    out->body = "<html><head><title>" + Html(c.name) + "</title></head><body><h1>" + Html(c.name) +
                "</h1><p>" + Html(c.model) + " at " + c.ip + ":" + std::to_string(SimHttpPort(c)) +
                "</p></body></html>\n";
}

void Plain(int status, const char* reason, SimHttpResponse* out) {
    out->status = status;
    out->reason = reason;
    out->headers = {"Content-Type: text/plain"};
    out->body = std::string(reason) + "\n";
}

// The deadline covers the whole transfer, not each piece, so a client that reads slowly cannot
// stretch it.
bool SendAllBytes(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, LeftMs(deadline)) <= 0) return false;
        // MSG_DONTWAIT keeps a blocking socket from waiting past the deadline when the data
        // exceeds the free buffer space. MSG_NOSIGNAL turns a closed peer into an error return
        // instead of a SIGPIPE that would end the process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The first match wins, and a missing header gives the same empty string as one without a value.
std::string SimHttpRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (SameText(k, name)) return v;
    return {};
}

// Names match with case and values come back as sent, with no percent decoding. In "a=1&b" the
// search for b skips "a=1", goes on at position 4 and finds "b" without an equals sign, which
// gives an empty string, just like a missing name.
std::string SimHttpRequest::Param(const std::string& name) const {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(pos, end - pos);
        size_t eq = item.find('=');
        if (item.substr(0, eq) == name) return eq == std::string::npos ? std::string() : item.substr(eq + 1);
        pos = end + 1;
    }
    return {};
}

std::string SimHttpResponse::Bytes() const {
    // A raw answer replaces everything else, so a handler can send bytes that are not a regular
    // response.
    if (!raw.empty()) return raw;
    bool hasLength = false, hasConnection = false;
    std::string out = version + " " + std::to_string(status) + " " + reason + "\r\n";
    for (const std::string& h : headers) {
        std::string name = h.substr(0, h.find(':'));
        hasLength |= SameText(name, "Content-Length");
        hasConnection |= SameText(name, "Connection");
        out += h + "\r\n";
    }
    // Added only when the handler gave none; its own Content-Length is kept even if it differs
    // from the body size.
    if (!hasLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!hasConnection) out += "Connection: close\r\n";
    return out + "\r\n" + body;
}

// A path may be added more than once; Answer asks its handlers in the order they were added until
// one accepts.
void CSimHttpRoutes::Add(const std::string& path, SimHttpHandler handler) {
    std::lock_guard lock(m_lock);
    m_routes.emplace_back(path, std::move(handler));
}

void CSimHttpRoutes::Answer(const SimHttpRequest& request, SimCamera& camera, SimHttpResponse* out) const {
    std::vector<SimHttpHandler> handlers;
    {
        std::lock_guard lock(m_lock);
        // Handlers are copied out so that they run without the route lock and may themselves call
        // Add.
        for (const auto& [path, h] : m_routes)
            if (path == request.path) handlers.push_back(h);
    }
    for (const SimHttpHandler& h : handlers) {
        SimHttpResponse r;
        // False means the handler declines. Each one gets a fresh response, so whatever a
        // declining handler filled in is lost.
        if (h(request, camera, &r)) {
            *out = std::move(r);
            return;
        }
    }
    *out = SimHttpResponse();
    // Reached when no handler accepted. The method is tested before the path, so a POST to an
    // unknown path gets 405, not 404.
    if (request.method != "GET")
        Plain(405, "Method Not Allowed", out);
    else if (request.path == "/")
        StartPage(camera, out);
    else
        Plain(404, "Not Found", out);
}

bool ParseSimHttpRequest(const std::string& head, SimHttpRequest* r) {
    std::istringstream in(head);
    std::string line;
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "METHOD target HTTP/x.y"; some clients put a blank after the version, and the finder's
    // clients send query values as typed, blanks included.
    line = Trim(line);
    // Splitting at the first and the last blank keeps blanks inside the target: "GET
    // /find?name=front door HTTP/1.1" gives the target "/find?name=front door". With a single
    // blank both positions are equal and the line is refused, as the version is missing.
    size_t a = line.find(' '), b = line.rfind(' ');
    if (a == std::string::npos || a == 0 || b == a) return false;
    r->method = line.substr(0, a);
    r->target = Trim(line.substr(a + 1, b - a - 1));
    r->version = line.substr(b + 1);
    if (r->target.empty() || r->version.rfind("HTTP/", 0) != 0) return false;
    size_t q = r->target.find('?');
    r->path = r->target.substr(0, q);
    r->query = q == std::string::npos ? std::string() : r->target.substr(q + 1);
    r->headers.clear();
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        size_t colon = line.find(':');
        // A header line without a colon is skipped and does not fail the request.
        if (colon == std::string::npos) continue;
        r->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return true;
}

// Peeks without consuming, so whichever protocol reads next still gets the first byte. A silent
// client costs the whole wait before the answer is false.
bool SimHttpSpeaksFirst(int fd, int waitMs) {
    // An HTTP request begins with an upper-case method and a blank; the device protocol's clients
    // send nothing before the camera's challenge.
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    char peek[16];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, LeftMs(deadline)) <= 0) return false;
        ssize_t n = recv(fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            // The index equals the method's length: "GET " has its blank at 3 and passes, while a
            // two-letter word does not.
            if (peek[i] == ' ') return i >= 3;
            if (peek[i] < 'A' || peek[i] > 'Z') return false;
        }
        if (n == sizeof peek) return false;
        if (LeftMs(deadline) == 0) return false;
        // The peeked bytes stay in the socket, so polling it again would return at once and spin.
        // Polling no descriptors is a plain 5 ms sleep.
        pollfd wait{-1, 0, 0};  // only part of the method so far: give the rest a moment
        poll(&wait, 0, 5);
    }
}

bool ReadSimHttpHead(int fd, int timeoutMs, std::string* head, std::string* why,
                     const std::atomic<bool>* stop) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    head->clear();
    // Searches everything read so far, so an end mark split over two reads is found. The text may
    // also hold the start of a body, which the parser leaves alone because it stops at the blank
    // line.
    while (head->find("\r\n\r\n") == std::string::npos && head->find("\n\n") == std::string::npos) {
        // Tested before each read, so the head can pass the limit by one buffer: 16384 bytes still
        // allow a read of up to 4096 more.
        if (head->size() > kMaxHead) {
            *why = "HTTP request head too long, closed";
            return false;
        }
        if (stop && *stop) {
            *why = "HTTP request dropped: stopping";
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, std::min(LeftMs(deadline), 200));  // short waits, so a stop is seen
        // Only a slice of the wait ran out; going round again checks the stop flag.
        if (r == 0 && LeftMs(deadline) > 0) continue;
        ssize_t n = r > 0 ? recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) : -1;
        if (n < 0 && r > 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            *why = "HTTP request incomplete, closed";
            return false;
        }
        head->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Returns a line describing the outcome and leaves closing the descriptor to the caller. Reading
// and sending share about five seconds, so a request that arrives slowly leaves less time for its
// answer.
std::string ServeSimHttp(int fd, SimWorld* world, int index) {
    auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    std::string head, why;
    if (!ReadSimHttpHead(fd, kRequestTimeoutMs, &head, &why)) return why;
    SimHttpRequest request;
    SimHttpResponse response;
    int mode = 0;
    if (!ParseSimHttpRequest(head, &request)) {
        Plain(400, "Bad Request", &response);
    } else {
        std::lock_guard lock(world->lock);
        mode = world->cameras[index].webMode;
        if (Clock::now() < world->cameras[index].webDownUntil) mode = kWebClose;  // restarting
        // The handler runs even if the mode then discards its answer, so changes it makes to the
        // camera still happen. The lock ends with this block, and a slow client cannot hold up the
        // world.
        world->http.Answer(request, world->cameras[index], &response);
    }
    if (mode == kWebClose) return "HTTP " + request.path + ": closed without an answer";
    if (mode == kWebHang) {  // until the client gives up (bounded, so camsim can stop)
        auto hangEnd = Clock::now() + std::chrono::seconds(kHangSeconds);
        char sink[256];
        while (LeftMs(hangEnd) > 0) {
            pollfd p{fd, POLLIN, 0};
            // Received bytes are thrown away; a read of 0 means the client closed its side, which
            // ends the wait early.
            if (poll(&p, 1, std::min(LeftMs(hangEnd), 200)) > 0 &&
                recv(fd, sink, sizeof sink, MSG_DONTWAIT) == 0)
                break;
        }
        return "HTTP " + request.path + ": left hanging";
    }
    // A positive mode is itself the status to send: 503 replaces the handler's answer with status
    // 503 and the body "status 503". A request that failed to parse keeps mode 0 and so its 400.
    if (mode > 0) {
        response = SimHttpResponse();
        response.status = mode;
        response.reason = "Status";
        response.headers.push_back("Content-Type: text/plain");
        response.body = "status " + std::to_string(mode) + "\n";
    }
    SendAllBytes(fd, response.Bytes(), deadline);
    shutdown(fd, SHUT_WR);
    return "HTTP " + request.method + " " + request.path + ": " + std::to_string(response.status);
}

CSimTcpListener::~CSimTcpListener() {
    Stop();
}

bool CSimTcpListener::Start(const std::string& host, uint16_t port, std::function<void(int fd)> serve,
                            size_t maxConnections) {
    // Ends an earlier run first, because its threads still use m_serve and m_fd.
    Stop();
    m_serve = std::move(serve);
    m_max = maxConnections;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    // With port 0 the system picks a free one, and getsockname puts it into the address for
    // m_port.
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_port = ntohs(a.sin_port);
    m_stop = false;
    m_accept = std::thread([this] { AcceptLoop(); });
    return true;
}

// Joins the accept thread first, so no connection can be added after the swap. It then waits for
// running serve calls to return, so it must not be called from one of them.
void CSimTcpListener::Stop() {
    m_stop = true;
    if (m_accept.joinable()) m_accept.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_lock);
        connections.swap(m_connections);
    }
    for (std::thread& t : connections) t.join();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void CSimTcpListener::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::lock_guard lock(m_lock);
        // At the limit, running connections are joined as well as finished ones, and accepting
        // pauses until all have ended. With a limit of 4 the fifth client waits for the first
        // four; 0 means no limit.
        if (m_max > 0 && m_connections.size() >= m_max) {
            // Finished threads are joined before a new one is counted.
            for (std::thread& t : m_connections) t.join();
            m_connections.clear();
        }
        // The descriptor is closed here after m_serve returns, so the serve function must not
        // close it.
        m_connections.emplace_back([this, c] {
            m_serve(c);
            close(c);
        });
    }
}

bool CSimHttpServer::Start(SimWorld* world, int index, const std::string& host, uint16_t port) {
    return m_listener.Start(host, port, [world, index](int fd) { ServeSimHttp(fd, world, index); });
}
