#pragma once
// The HTTP side of a camera's port. A client that speaks first with a request line is served here
// (the device protocol's clients wait for the camera's challenge): one request per connection, the
// answer of the first route that takes it, else the camera's start page for "/" and 404 for the rest.
// Modules add routes for the CGI pages their families ask for.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct SimCamera;
struct SimWorld;

struct SimHttpRequest {
    std::string method;   // "GET"
    std::string target;   // path and query as sent
    std::string path;     // the target before "?"
    std::string query;    // the target after "?", as sent (clients do not percent-encode)
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values without outer blanks

    std::string Header(const std::string& name) const;  // compared without regard to case; "" if absent
    std::string Param(const std::string& name) const;   // a query value as sent; "" if absent
};

struct SimHttpResponse {
    std::string version = "HTTP/1.1";
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers;  // "Name: value" lines, in this order
    std::string body;
    // When set, exactly these bytes go out instead (status line, header lines and body as a camera
    // writes them): readers that skip a fixed number of header lines need the exact count.
    std::string raw;

    // The bytes on the wire; Content-Length and "Connection: close" are added unless a header gives
    // them (or `raw` is set).
    std::string Bytes() const;
};

// Answers one request for a camera, called with the world's lock held (use the camera given, do not
// lock the world). False: not taken, the next route or the built-in answer follows.
using SimHttpHandler = std::function<bool(const SimHttpRequest&, SimCamera&, SimHttpResponse*)>;

class CSimHttpRoutes {
  public:
    // Requests whose path is exactly `path`; routes are asked in the order they were added.
    void Add(const std::string& path, SimHttpHandler handler);
    void Answer(const SimHttpRequest& request, SimCamera& camera, SimHttpResponse* out) const;

  private:
    mutable std::mutex m_lock;
    std::vector<std::pair<std::string, SimHttpHandler>> m_routes;
};

// The head of a request ("GET /x HTTP/1.1", header lines, empty line); false when it is none.
bool ParseSimHttpRequest(const std::string& head, SimHttpRequest* request);
// Whether the client on `fd` begins with an HTTP request line within `waitMs` (the bytes stay unread).
bool SimHttpSpeaksFirst(int fd, int waitMs);
// Reads a request head (up to its empty line) from `fd` within `timeoutMs`; false with a line for the
// log when it is too long or incomplete, or when `stop` is raised meanwhile.
bool ReadSimHttpHead(int fd, int timeoutMs, std::string* head, std::string* why,
                     const std::atomic<bool>* stop = nullptr);
// Reads one request from `fd`, answers it for camera `index` and returns a line for the log.
std::string ServeSimHttp(int fd, SimWorld* world, int index);

// A TCP listening socket whose connections are each served on a thread of their own and closed after
// `serve`. With a cap, the threads are joined (the finished ones at once) before one more is counted.
// Stop ends the accepting and joins every connection.
class CSimTcpListener {
  public:
    CSimTcpListener() = default;
    ~CSimTcpListener();
    CSimTcpListener(const CSimTcpListener&) = delete;
    CSimTcpListener& operator=(const CSimTcpListener&) = delete;
    // Listens on host:port (0: any free port, see Port); maxConnections 0: no cap.
    bool Start(const std::string& host, uint16_t port, std::function<void(int fd)> serve,
               size_t maxConnections = 0);
    void Stop();
    uint16_t Port() const { return m_port; }

  private:
    void AcceptLoop();
    std::function<void(int fd)> m_serve;
    size_t m_max = 0;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_lock;  // m_connections
    std::vector<std::thread> m_connections;
};

// A camera's HTTP side on its own listening socket, without the device protocol (tests and tools
// that need only the web pages). Each connection is served on a thread of its own.
class CSimHttpServer {
  public:
    // Listens on host:port (0: any free port, see Port) for camera `index` of `world`.
    bool Start(SimWorld* world, int index, const std::string& host, uint16_t port);
    void Stop() { m_listener.Stop(); }
    uint16_t Port() const { return m_listener.Port(); }

  private:
    CSimTcpListener m_listener;
};
