/*
 * Checks the finder's HTTP GET against a small server that accepts one connection, records the
 * request and sends a prepared answer. The first tests look at both ends: the body and result the
 * caller gets, and the header lines that reached the server. The last pair checks that a stop
 * request ends a stalled name lookup; its child test runs in a separate process that has its own
 * DNS server.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "finder/cancel_flag.h"
#include "finder/http_get.h"
#include "finder/tests/netns_run.h"
#include "platform/tests/free_port.h"

namespace {

// Serves one connection with a canned answer and keeps the request it read.
class COneShotServer {
  public:
    // The socket is already listening when the thread starts, so a client may connect at once and
    // wait in the queue until accept takes it.
    explicit COneShotServer(std::string answer) : m_answer(std::move(answer)) {
        m_fd = ListenOnLoopback(1, &m_port);
        m_thread = std::thread([this] {
            int c = accept(m_fd, nullptr, nullptr);
            // Reached when the destructor shuts the socket down before a client has come.
            if (c < 0) return;
            char buf[4096];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the headers. A GET has no body to wait for.
            while (m_request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                m_request.append(buf, static_cast<size_t>(n));
            }
            // The client may hang up early, for instance once it has reached its size limit.
            // Without the flag, SIGPIPE would then end the whole test process.
            send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            close(c);
        });
    }
    ~COneShotServer() {
        // The shutdown wakes a thread still waiting in accept, which makes the join return. The
        // descriptor is closed only afterwards, so its number cannot be reused while the thread
        // still holds it.
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/check.cgi"; }
    const std::string& Request() {
        // The join makes the recorded request complete and free to read without a lock, but it
        // blocks until a connection has been served. An empty thread takes its place because
        // joining the same thread twice throws, and the destructor joins again.
        m_thread.join();
        m_thread = std::thread([] {});
        return m_request;
    }

  private:
    int m_fd;
    uint16_t m_port = 0;
    std::string m_answer, m_request;
    std::thread m_thread;
};

// The announced length is separate from the body so that a case can promise more than it sends.
std::string Http(const std::string& body, size_t announced) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TEST(HttpGetText, WholeBodiesAndFailures) {
    // A body shorter than announced and an empty body both count as failures. A zero byte ends the
    // text without being an error, and a body over the limit is cut to 512000 bytes and still
    // succeeds.
    struct Case {
        const char* what;
        std::string answer;
        bool ok;
        std::string body;
    } cases[] = {
        {"whole body", Http("online=1", 8), true, "online=1"},
        {"zero byte cuts", Http(std::string("ab\0cd", 5), 5), true, "ab"},
        {"truncated body", Http("short", 100), false, ""},
        {"empty body", Http("", 0), false, ""},
        {"larger than one read", Http(std::string(300000, 'x'), 300000), true, std::string(300000, 'x')},
        {"over the limit keeps one read", Http(std::string(600000, 'x'), 600000), true, std::string(512000, 'x')},
    };
    for (Case& c : cases) {
        COneShotServer server(c.answer);
        // The old content shows that a failed request empties the body and does not leave earlier
        // text behind.
        std::string body = "stale";
        EXPECT_EQ(HttpGetText(server.Url(), &body, 3000, "", ""), c.ok) << c.what;
        EXPECT_EQ(body, c.body) << c.what;
        const std::string& request = server.Request();
        // Empty credentials must leave the header out altogether.
        EXPECT_EQ(request.find("Authorization"), std::string::npos) << c.what;
        EXPECT_NE(request.find("\r\nUser-Agent: MyIP\r\n"), std::string::npos) << c.what;
    }
}

TEST(HttpGetText, BasicCredentialsOnOneHeaderLine) {
    COneShotServer server(Http("ok", 2));
    std::string body;
    const std::string user(30, 'u'), pwd(40, 'p');  // 71 bytes: a line-broken Base64 would split here
    ASSERT_TRUE(HttpGetText(server.Url(), &body, 3000, user, pwd));
    const std::string& req = server.Request();
    size_t at = req.find("\r\nAuthorization: Basic ");
    ASSERT_NE(at, std::string::npos);
    // The 2 skips the line break that the search string starts with, and the line then runs up to
    // the next break.
    std::string line = req.substr(at + 2, req.find("\r\n", at + 2) - at - 2);
    // 71 bytes make 24 groups of three, the last one padded, and so 96 characters.
    EXPECT_EQ(line.size(), std::string("Authorization: Basic ").size() + 96);
}

TEST(HttpGetText, UnreachableIsFalse) {
    std::string body = "stale";
    EXPECT_FALSE(HttpGetText("http://127.0.0.1:1/", &body, 1000, "a", "b"));
    EXPECT_EQ(body, "");
}

// A stop request during a name lookup that never ends (a DNS server that takes queries and answers
// none, tried once for 20 s) ends the request within the 3 s the program waits at its exit.
TEST(HttpGet, StopDuringANameLookupReturnsAtOnce) {
    // The child's name starts with DISABLED_, so a normal run skips it. The name given here must
    // match it exactly.
    RunSelfWithLoopbackDns("HttpGet.DISABLED_StopDuringANameLookupChild", 20);
}

// Runs only inside the namespace made above.
TEST(HttpGet, DISABLED_StopDuringANameLookupChild) {
    CDnsServerThatNeverAnswers dns;
    ASSERT_TRUE(dns.Bound());
    TCancelFlag flag = NewCancelFlag();
    THttpResult result;
    std::thread worker([&] {
        // The request carries no flag itself. The scope opened on the worker's own thread is what
        // ties the request to it.
        CCancelScope scope(flag);
        THttpRequest rq;
        rq.url = "http://ddns.camsim.test:808/api/userip.asp?username=ms100001";
        // At 60 s, the request's own limits lie far beyond the 3 s allowed below, so they cannot
        // be what ends it.
        rq.connectTimeoutMs = rq.timeoutMs = 60000;
        result = HttpGet(rq);
    });
    ASSERT_TRUE(dns.WaitForQuery(5000));  // the lookup is under way
    const auto stop = std::chrono::steady_clock::now();
    flag->store(true);
    // The worker writes the result, so it may be read only after the join.
    worker.join();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop)
            .count();
    EXPECT_LT(ms, 3000);
    // A stopped request is reported with the same outcome as one that ran out of time.
    EXPECT_EQ(result.outcome, THttpOutcome::TimedOut);
}
