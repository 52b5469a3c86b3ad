/*
 * Tests the camera HTTP code against small servers on the loopback address, from exact request
 * bytes up to whole Wi-Fi sequences. CCamServer plays back canned answers on its own thread and
 * records the requests, which a test reads after that thread has ended. The earlier tests cover
 * single requests, answer parsing and query encoding; the later ones run the probe and the load,
 * scan and apply sequences built on them. The last test uses a camera that holds its answer, so
 * that a stop request can arrive at a chosen moment.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "finder/cam_http.h"
#include "finder/cancel_flag.h"
#include "finder/tests/latched_camera.h"
#include "finder/wifi_ops.h"
#include "finder/wifi_probe.h"
#include "platform/tests/free_port.h"

namespace {

// Serves one connection per canned answer, in order: reads each request up to its empty line, sends
// the answer and closes; with hold the last connection stays open until the server goes away.
class CCamServer {
  public:
    explicit CCamServer(std::string answer, bool hold = false)
        : CCamServer(std::vector<std::string>{std::move(answer)}, hold) {}
    explicit CCamServer(std::vector<std::string> answers, bool hold = false)
        : m_answers(std::move(answers)), m_hold(hold) {
        // The socket listens before the thread starts and m_port is set here, so a test may
        // connect as soon as the constructor returns.
        m_fd = ListenOnLoopback(4, &m_port);
        if (pipe(m_stop) != 0) abort();
        // The thread works on this object through the captured pointer, so the object must stay in
        // place until the thread is joined.
        m_thread = std::thread([this] {
            for (size_t i = 0; i < m_answers.size(); ++i) {
                int c = accept(m_fd, nullptr, nullptr);
                // The destructor's shutdown makes a waiting accept fail. This is how the thread
                // ends when a test makes fewer connections than there are answers.
                if (c < 0) return;
                std::string request;
                char buf[4096];
                // TCP may deliver a request in several pieces, so reading goes on until the empty
                // line that ends the headers.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    ssize_t n = recv(c, buf, sizeof buf, 0);
                    // A client that closes early leaves a partial request, which is still recorded
                    // and answered.
                    if (n <= 0) break;
                    request.append(buf, static_cast<size_t>(n));
                }
                m_requests.push_back(request);
                // MSG_NOSIGNAL turns a write to a closed connection into an error. Without it
                // SIGPIPE could end the whole test program, for instance when a client stops
                // reading a long answer at its cap.
                send(c, m_answers[i].data(), m_answers[i].size(), MSG_NOSIGNAL);
                if (m_hold && i + 1 == m_answers.size()) {
                    pollfd p{m_stop[0], POLLIN, 0};
                    // Wakes on the destructor's byte, or after 30 seconds so that the thread
                    // cannot hang for good.
                    poll(&p, 1, 30000);
                }
                // Closing marks the end of the answer for requests whose canned text carries no
                // length.
                close(c);
            }
        });
    }
    ~CCamServer() {
        // The byte releases a held connection and the shutdown releases a waiting accept. Both
        // must come before the join, and the descriptors are closed after it because the thread
        // uses them until then.
        if (write(m_stop[1], "x", 1) != 1) abort();
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
        close(m_stop[0]);
        close(m_stop[1]);
    }
    uint16_t Port() const { return m_port; }
    // Waits until every answer was served (not usable with hold).
    const std::vector<std::string>& Requests() {
        // Joining also makes m_requests safe to read without a lock, since the thread that fills
        // it has ended.
        m_thread.join();
        // An empty thread takes the place of the joined one, because joining twice throws. It
        // keeps a second call and the destructor's join valid.
        m_thread = std::thread([] {});
        return m_requests;
    }
    const std::string& Request() { return Requests().at(0); }

  private:
    int m_fd;
    // The thread polls the read end [0]; the destructor writes to [1].
    int m_stop[2];
    uint16_t m_port = 0;
    std::vector<std::string> m_answers;
    bool m_hold;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

std::string FirstLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

// The account here is the one encoded in kAccount, so the expected texts hold only for this user
// and password.
TCamTarget Target(uint16_t port) {
    TCamTarget t;
    t.host = "127.0.0.1";
    t.port = port;
    t.user = "admin";
    t.password = "123";
    return t;
}

const std::string kAcceptLong =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
    "application/xaml+xml, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
const std::string kAgentA =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; "
    ".NET CLR 3.5.21022; InfoPath.1; .NET CLR 3.0.4506.2152; .NET CLR 3.5.30729; SE 2.X MetaSr 1.0)";
const std::string kAgentB =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; "
    ".NET CLR 3.5.21022; InfoPath.1; .NET CLR 3.0.4506.2152; .NET CLR 3.5.30729)";
const std::string kAgentC =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";
// "admin:123" and "admin:qorbe"
const std::string kAccount = "Authorization: Basic YWRtaW46MTIz\r\n";
// Only request 5 expects this header. It does so although Target passes another password, so that
// request does not take its header from the caller's account.
const std::string kDefault = "Authorization: Basic YWRtaW46cW9yYmU=\r\n";

}  // namespace

struct TGolden {
    // The number given to RunRawRequest. pathQuery is filled only for 14 and 19, whose path comes
    // from the caller.
    int no;
    std::string pathQuery, bytes;
};

// The exact request texts, for a camera at 127.0.0.1 on port `p`.
static std::vector<TGolden> Golden(const std::string& p) {
    // Requests 14, 15 and 22 write the host without a port, and 15 also has no blank after the
    // colon. Such oddities, like the blank after HTTP/1.1 in 5 and 15, are expected as they stand
    // and must not be tidied.
    const std::string hp = "Host: 127.0.0.1:" + p + "\r\n";
    const std::string common = "Accept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n";
    const std::string g2tail = "Referer: http://127.0.0.1:" + p +
                               "/en/wireless.htm\r\nAccept-Encoding: gzip, deflate\r\n" + kAgentB + "\r\n" +
                               hp + "Connection: Keep-Alive\r\n" + kAccount + "\r\n";
    return {
        {2, "",
         "GET /get_params.cgi? HTTP/1.1\r\nAccept: */*\r\nThreadID: 3860\r\n" + common + kAgentA + "\r\n" +
             hp + "Connection: Keep-Alive\r\n" + kAccount + "\r\n"},
        {5, "",
         "GET /wifi_scan.cgi?next_url=wireless.htm HTTP/1.1 \r\n" + kAcceptLong +
             "\r\nThreadID: 3896\r\nReferer: http://127.0.0.1:" + p + "/admin.htm\r\n" + common + kAgentA +
             "\r\n" + hp +
             "Connection: Keep-Alive\r\nCookie: noshow=0; browser=0; loginuser=admin; loginpass=; "
             "loginpri=255; "
             "split=1\r\n" +
             kDefault + "\r\n"},
        {11, "",
         "GET /cgi-bin/getwifi.cgi? HTTP/1.1\r\nAccept: */*\r\n" + common + kAgentB + "\r\n" + hp +
             "Connection: Keep-Alive\r\n" + kAccount + "\r\n"},
        {12, "",
         "GET /cgi-bin/getwifiattr.cgi HTTP/1.1\r\nAccept: */*\r\nReferer: http://127.0.0.1:" + p +
             "/web/wifi.html\r\n" + common + kAgentB + "\r\n" + hp + "Connection: Keep-Alive\r\n" + kAccount +
             "\r\n"},
        {13, "",
         "GET /cgi-bin/ser.cgi? HTTP/1.1\r\n" + kAcceptLong + " \r\n" + common + kAgentB + "\r\n" + hp +
             "Connection: Keep-Alive\r\n" + kAccount + "\r\n"},
        {14, "/cgi-bin/hi3510/param.cgi?cmd=setwirelessattr&-wf_ssid=My%20Home&-wf_mode=0",
         "GET /cgi-bin/hi3510/param.cgi?cmd=setwirelessattr&-wf_ssid=My%20Home&-wf_mode=0 "
         "HTTP/1.1\r\nAccept: */*\r\n" +
             common + kAgentC + "\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n" + kAccount + "\r\n"},
        {15, "",
         "GET /cgi-bin/hi3510/param.cgi?cmd=sysreboot HTTP/1.1 \r\nAccept: */*\r\n" + common + kAgentC +
             "\r\nHost:127.0.0.1\r\nConnection: Keep-Alive\r\n" + kAccount + "\r\n"},
        {16, "",
         "GET /cgi-bin/wireless.cgi? HTTP/1.1\r\nAccept: */*\r\nReferer: 127.0.0.1:" + p +
             "/en/wireless.htm\r\nAccept-Encoding: gzip, deflate\r\n" + kAgentB + "\r\n" + hp +
             "Connection: Keep-Alive\r\n" + kAccount + "\r\n"},
        {17, "", "GET /cgi-bin/wireless.cgi?StartSearch=0 HTTP/1.1\r\nAccept: */*\r\n" + g2tail},
        {18, "", "GET /cgi-bin/wireless.cgi?GetAP=0 HTTP/1.1\r\nAccept: */*\r\n" + g2tail},
        {19, "/cgi-bin/wireless.cgi?network=0&mode=0",
         "GET /cgi-bin/wireless.cgi?network=0&mode=0 HTTP/1.1\r\nAccept: */*\r\n" + g2tail},
        {22, "",
         "GET /cgi-bin/hi3510/getvencattr.cgi?-chn=11 HTTP/1.1\r\nAccept: */*\r\n" + common + kAgentC +
             "\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n" + kAccount + "\r\n"},
        {23, "", "GET /cgi-bin/wireless.cgi?GetAP=0 HTTP/1.1\r\nAccept: */*\r\n" + g2tail},
    };
}

TEST(CamRawRequest, GoldenBytesOnTheWire) {
    // The port is known only once a server listens, so this table serves for its size alone, and
    // the loop body builds the real one with the server's port.
    for (size_t i = 0; i < Golden("0").size(); ++i) {
        CCamServer server("HTTP/1.0 200 OK\r\n\r\n");
        const TGolden c = Golden(std::to_string(server.Port()))[i];
        SCOPED_TRACE(c.no);
        RunRawRequest(c.no, Target(server.Port()), c.pathQuery);
        // The whole request is compared, so a changed header order or a lost blank fails too.
        EXPECT_EQ(server.Request(), c.bytes);
    }
}

TEST(CamRawRequest, LongCredentialStaysOneAuthorizationLine) {
    TCamTarget t = Target(80);
    t.user = std::string(28, 'u');
    // 28 + 1 + 29 bytes encode to 80 base64 characters. An encoder that wraps its output at 76, as
    // MIME does, would put a line break inside the header.
    t.password = std::string(29, 'p');  // 58 bytes with the colon
    std::string text = RawRequestText(22, t);
    size_t at = text.find("Authorization: Basic ");
    ASSERT_NE(at, std::string::npos);
    std::string line = text.substr(at, text.find("\r\n", at) - at);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The credential must appear once, with no second Authorization header after it.
    EXPECT_EQ(text.find("Authorization", at + 1), std::string::npos);
}

// The readers count lines instead of parsing headers. Request 16 skips two lines after the status
// and collects up to an empty line: with one header the skipped pair is "A: b" and the empty line,
// and the body follows. With two headers the pair is "A: b" and "C: d", so the empty line comes
// next and the body is empty.
TEST(CamRawRequest, ReaderTable) {
    struct Case {
        const char* what;
        int no;
        std::string answer;
        // What counts as success depends on the request, not on the code 200 alone. Request 2
        // refuses HTTP/1.0 while 16 accepts it, and 14 also needs the word Success in the text, so
        // "[Error]" after a 200 is a failure.
        bool statusOk;
        std::string body;
    } cases[] = {
        {"J6 list after three header lines", 2,
         "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Type: text/plain\r\n\r\nvar a=1;\r\nvar b=2;\r\n\r\n", true,
         "var a=1;\r\nvar b=2;"},
        {"the other HTTP version fails", 2, "HTTP/1.0 200 OK\r\nServer: x\r\nA: b\r\n\r\nvar a=1;\r\n", false,
         ""},
        {"one header line too many gives an empty body", 16,
         "HTTP/1.0 200 OK\r\nA: b\r\nC: d\r\n\r\n<r><ssid>x</ssid></r>\r\n", true, ""},
        {"G2 body joined without separator", 16,
         "HTTP/1.0 200 OK\r\nA: b\r\n\r\n<r>\r\n<ssid>x</ssid>\r\n</r>", true, "<r><ssid>x</ssid></r>"},
        {"EOF before the empty line ends collect", 12, "HTTP/1.0 200 OK\r\n\r\nvar ssid=\"a\";\r\nvar x=1;",
         true, "var ssid=\"a\";\r\nvar x=1;"},
        {"J3 on/off line", 11, "HTTP/1.0 200 OK\r\n\r\nvar wf_enable=1;\r\n", true, "var wf_enable=1;"},
        {"J3 scan collects after another status", 13, "HTTP/1.1 200 OK\r\nvar ap_number=1;\r\n\r\n", false,
         "var ap_number=1;"},
        {"J3 set reads Success after the header block", 14,
         "HTTP/1.0 200 OK\r\nA: b\r\n\r\n[Success] set\r\n", true, "[Success] set"},
        {"J3 set without Success", 14, "HTTP/1.0 200 OK\r\n\r\n[Error]\r\n", false, "[Error]"},
        {"J6 scan block", 5, "HTTP/1.1 200 OK\r\n\r\nok", true, ""},
        {"G2 probe wrong account", 23, "HTTP/1.1 401 Unauthorized\r\n\r\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCamServer server(c.answer);
        TRawAnswer a = RunRawRequest(c.no, Target(server.Port()), "/x");
        EXPECT_EQ(a.statusOk, c.statusOk);
        EXPECT_EQ(a.body, c.body);
    }
}

TEST(CamRawRequest, RefusedHeldOpenAndOverLong) {
    // A refused port reads as an empty first line.
    uint16_t closedPort = FreeLoopbackPort();
    TRawAnswer refused = RunRawRequest(22, Target(closedPort));
    EXPECT_EQ(refused.firstLine, "");
    EXPECT_FALSE(refused.statusOk);

    // A camera that never ends its answer: bounded by the read time-out.
    TCamLimits quick;
    // A short read limit keeps the test quick, since a held server would otherwise keep the
    // connection open for up to 30 seconds.
    quick.readMs = 300;
    quick.exchangeMs = 2000;
    {
        // Neither an empty line nor a close ever arrives, so only the time-out ends the read. The
        // line received by then must be kept as the body.
        CCamServer held("HTTP/1.0 200 OK\r\nA: b\r\nC: d\r\nvar x=1;\r\n", true);
        auto t0 = std::chrono::steady_clock::now();
        TRawAnswer h = RunRawRequest(16, Target(held.Port()), {}, quick);
        // Five seconds leaves room above the 2000 ms exchange limit, yet stays far below the
        // server's 30 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_TRUE(h.statusOk);
        EXPECT_EQ(h.body, "var x=1;");
    }
    // An endless stream of lines: cut at the cap.
    {
        std::string flood = "HTTP/1.0 200 OK\r\nA: b\r\nC: d\r\n";
        while (flood.size() < 300000) flood += "<a>0123456789</a>\r\n";
        CCamServer big(flood, true);
        TCamLimits capped = quick;
        // 4096 raw bytes would hold the 29 bytes of status and headers and 214 full lines of 19.
        // Without their line ends those lines give 3638 characters, which lies between the two
        // bounds checked below.
        capped.answerCap = 4096;
        TRawAnswer b = RunRawRequest(18, Target(big.Port()), {}, capped);
        EXPECT_TRUE(b.statusOk);
        EXPECT_LE(b.body.size(), 4096u);
        // The lower bound proves that an answer cut at the cap keeps what was read.
        EXPECT_GT(b.body.size(), 3000u);
    }
}

// "&", "=", "+", "#", "%" and "?" must be encoded because they would change how the query is split
// or decoded. Other text is encoded byte by byte, so one UTF-8 character of three bytes gives
// three groups. CR, LF and NUL are refused instead of encoded.
TEST(CamQuery, ValuesEncodedLineBreaksRefused) {
    struct Case {
        // A std::string, because one row holds a NUL byte. Its explicit length of 3 keeps the text
        // from ending at "a".
        std::string value;
        bool ok;
        std::string text;
    } cases[] = {
        {"Net-1_a.b~", true, "/x?a=Net-1_a.b~"},
        {"My Home&x=1", true, "/x?a=My%20Home%26x%3D1"},
        {"\xE5\xAE\xB6", true, "/x?a=%E5%AE%B6"},
        {"k$y!*(x)", true, "/x?a=k$y!*(x)"},  // punctuation goes as typed
        {"/:;@,'\"<>[]{}|\\^`", true, "/x?a=/:;@,'\"<>[]{}|\\^`"},
        {"a+b#c%d?e", true, "/x?a=a%2Bb%23c%25d%3Fe"},
        {"\t\x7F\x01", true, "/x?a=%09%7F%01"},
        {"a\rb", false, ""},
        {"a\nb", false, ""},
        {std::string("a\0b", 3), false, ""},
    };
    for (const Case& c : cases) {
        CCamQuery q("/x?a=");
        q.Val(c.value);
        EXPECT_EQ(q.Ok(), c.ok);
        // After a refusal only Ok() is checked; the text is not compared.
        if (c.ok) {
            EXPECT_EQ(q.Text(), c.text);
        }
    }
}

TEST(CamClientGet, TargetsAndErrors) {
    TCamTarget t = Target(80);
    // The blank shows that the password is encoded in each path that carries it.
    t.password = "p w";
    EXPECT_EQ(ClientPath(1, t), "/get_params.cgi?user=admin&pwd=p%20w");
    EXPECT_EQ(ClientPath(3, t), "/wifi_scan.cgi?user=admin&pwd=p%20w&next_url=");
    EXPECT_EQ(ClientPath(4, t), "/get_wifi_scan_result.cgi?user=admin&pwd=p%20w");
    // This request fetches the same result as 4 but carries no account; the J6 scan below ends
    // with it.
    EXPECT_EQ(ClientPath(6, t), "/get_wifi_scan_result.cgi");
    EXPECT_EQ(ClientPath(9, t), "/reboot.cgi?user=admin&pwd=p%20w");
    // The account parameters have two spellings: user and pwd for 9, loginuse and loginpas for 10.
    // The alias requests 20 and 21 differ in the same way.
    EXPECT_EQ(ClientPath(10, t), "/cgi-bin/reboot.cgi?loginuse=admin&loginpas=p%20w");
    EXPECT_EQ(ClientPath(20, t, "\xE5\xAE\xB6"), "/set_alias.cgi?alias=%E5%AE%B6&user=admin&pwd=p%20w");
    EXPECT_EQ(ClientPath(21, t, "Cam"), "/cgi-bin/set_alias.cgi?alias=Cam&loginuse=admin&loginpas=p%20w");
    // A refused value gives no path at all, so callers must test the result before using it.
    EXPECT_EQ(ClientPath(21, t, "a\nb"), std::nullopt);
    // Number 2 exists only as a raw request and has no client path.
    EXPECT_EQ(ClientPath(2, t), std::nullopt);

    {
        CCamServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        TCamTarget s = Target(server.Port());
        TCamGet g = CamClientGet(s, *ClientPath(9, s));
        EXPECT_TRUE(g.ok);
        EXPECT_EQ(g.body, "ok");
        const std::string& rq = server.Request();
        EXPECT_EQ(rq.substr(0, rq.find("\r\n")), "GET /reboot.cgi?user=admin&pwd=123 HTTP/1.1");
        EXPECT_NE(rq.find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"), std::string::npos);
        EXPECT_NE(rq.find("\r\nAccept: text/html, */*\r\n"), std::string::npos);
        // The account travels in the query here, unlike the raw requests, which send it as a
        // header.
        EXPECT_EQ(rq.find("Authorization"), std::string::npos);
    }
    {
        CCamServer server("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        TCamGet g = CamClientGet(Target(server.Port()), "/get_params.cgi");
        EXPECT_FALSE(g.ok);
        // The status text must reach the error, because ClassifyAliasProbe tells a wrong account
        // from an unreachable camera by it.
        EXPECT_NE(g.error.find("Unauthorized"), std::string::npos);
    }
}

// Raw probes are judged by their first line alone, where HTTP/1.0 200 opens the dialog and
// HTTP/1.1 200 does nothing. Alias probes look at the body and the error text: a 200 whose body is
// "error" still means a wrong account. The servers that follow check which kind of probe each
// device type sends.
TEST(WifiProbe, ClassifiersAndFamilies) {
    struct RawCase {
        const char* line;
        TWifiProbe want;
    } raw[] = {{"HTTP/1.0 200 OK", TWifiProbe::OpenDialog},
               {"HTTP/1.1 200 OK", TWifiProbe::Nothing},
               {"HTTP/1.1 401 Unauthorized", TWifiProbe::WrongAccount},
               {"", TWifiProbe::Nothing}};
    for (const RawCase& c : raw) EXPECT_EQ(ClassifyRawProbe(c.line), c.want) << c.line;
    EXPECT_EQ(ClassifyAliasProbe({true, "ok", ""}), TWifiProbe::OpenDialog);
    EXPECT_EQ(ClassifyAliasProbe({true, "error", ""}), TWifiProbe::WrongAccount);
    EXPECT_EQ(ClassifyAliasProbe({false, "", "401 Unauthorized"}), TWifiProbe::WrongAccount);
    EXPECT_EQ(ClassifyAliasProbe({false, "", "connection refused"}), TWifiProbe::Unreachable);

    CWireText wire("GBK");
    TDevInfo dev;
    dev.szIP = "127.0.0.1";
    dev.szName = "\xE5\xAE\xB6";  // UTF-8
    {
        CCamServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        dev.Port = server.Port();
        dev.nDevType = 2;
        // Blanks around the user name are trimmed, while those of the password are kept and reach
        // the camera as %20.
        TCamTarget t = WifiTarget(dev, "  admin ", " pw ");
        EXPECT_EQ(t.user, "admin");
        EXPECT_EQ(t.password, " pw ");
        // Type 2 sends the name stored in the record, in UTF-8, so the text passed as the third
        // argument must not show up in the request.
        EXPECT_EQ(RunWifiProbe(dev, t, "ignored", wire), TWifiProbe::OpenDialog);
        const std::string& rq = server.Request();
        EXPECT_EQ(rq.substr(0, rq.find("\r\n")),
                  "GET /set_alias.cgi?alias=%E5%AE%B6&user=admin&pwd=%20pw%20 HTTP/1.1");
    }
    {
        CCamServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        dev.Port = server.Port();
        dev.nDevType = 7;
        // Type 7 sends the passed name instead, converted to GBK: E5 AE B6 becomes BC D2 and is
        // then percent-encoded.
        EXPECT_EQ(RunWifiProbe(dev, WifiTarget(dev, "admin", ""), "\xE5\xAE\xB6", wire),
                  TWifiProbe::OpenDialog);
        const std::string& rq = server.Request();
        EXPECT_EQ(rq.substr(0, rq.find("\r\n")),
                  "GET /cgi-bin/set_alias.cgi?alias=%BC%D2&loginuse=admin&loginpas= HTTP/1.1");
    }
    {
        CCamServer server("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        dev.Port = server.Port();
        dev.nDevType = 6;
        EXPECT_EQ(RunWifiProbe(dev, WifiTarget(dev, "admin", "x"), "", wire), TWifiProbe::WrongAccount);
    }
    {
        CCamServer server("HTTP/1.0 200 OK\r\n\r\n");
        dev.Port = server.Port();
        dev.nDevType = 8;
        EXPECT_EQ(RunWifiProbe(dev, WifiTarget(dev, "admin", ""), "", wire), TWifiProbe::OpenDialog);
    }
}

// Each server holds one answer per expected step. Requests() returns only once all of them were
// used, so a sequence that skips a step cannot pass unnoticed.
TEST(WifiOps, Sequences) {
    const std::string ok11 = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    const std::string no401 = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {  // G apply: set, then the restart
        CCamServer server(std::vector<std::string>{ok11, ok11});
        TCamTarget t = Target(server.Port());
        EXPECT_EQ(ApplyGWifi(t, false, "/set_wifi.cgi?enable=1", {}).outcome, TWifiOutcome::Done);
        auto rq = server.Requests();
        ASSERT_EQ(rq.size(), 2u);
        EXPECT_EQ(FirstLine(rq[1]), "GET /reboot.cgi?user=admin&pwd=123 HTTP/1.1");
    }
    {  // G load refused: the wrong-account path
        CCamServer server(no401);
        EXPECT_EQ(LoadGWifi(Target(server.Port()), false).outcome, TWifiOutcome::WrongAccount);
    }
    {  // J6 scan: the raw start, then the result without an account
        // The first step is a raw request judged by its status line; the second goes through the
        // normal client and needs the length, 17 bytes including the final LF.
        CCamServer server(std::vector<std::string>{"HTTP/1.1 200 OK\r\n\r\n",
                                                   "HTTP/1.1 200 OK\r\nContent-Length: 17\r\nConnection: "
                                                   "close\r\n\r\nvar ap_number=0;\n"});
        TWifiAnswer a = ScanGWifi(Target(server.Port()), true);
        EXPECT_EQ(a.outcome, TWifiOutcome::Done);
        EXPECT_EQ(a.text, "var ap_number=0;\n");
        EXPECT_EQ(FirstLine(server.Requests()[1]), "GET /get_wifi_scan_result.cgi HTTP/1.1");
    }
    {  // J6 scan refused at the start: a failure, nothing listed
        // Only one answer is prepared, because a refused start must end the scan before it asks
        // for the result.
        CCamServer server("HTTP/1.1 401 Unauthorized\r\n\r\n");
        EXPECT_EQ(ScanGWifi(Target(server.Port()), true).outcome, TWifiOutcome::Failed);
    }
    {  // J3 apply: Success, then the restart
        // The restart gets an empty answer and the outcome is still Done: once the set succeeded,
        // a camera that goes down without replying is no failure.
        CCamServer server(std::vector<std::string>{"HTTP/1.0 200 OK\r\nA: b\r\n\r\n[Success]\r\n", ""});
        EXPECT_EQ(ApplyJ3Wifi(Target(server.Port()), "/cgi-bin/hi3510/param.cgi?cmd=x").outcome,
                  TWifiOutcome::Done);
        EXPECT_EQ(FirstLine(server.Requests()[1]), "GET /cgi-bin/hi3510/param.cgi?cmd=sysreboot HTTP/1.1 ");
    }
    // An "[Error]" after the expected status is taken as a wrong account. Another HTTP version or
    // no answer at all is a plain failure.
    struct J3Case {
        std::string answer;
        TWifiOutcome want;
    } j3[] = {{"HTTP/1.0 200 OK\r\n\r\n[Error]\r\n", TWifiOutcome::WrongAccount},
              {"HTTP/1.1 200 OK\r\n\r\n", TWifiOutcome::Failed},
              {"", TWifiOutcome::Failed}};
    for (const J3Case& c : j3) {
        CCamServer server(c.answer);
        EXPECT_EQ(ApplyJ3Wifi(Target(server.Port()), "/x").outcome, c.want);
    }
    {  // J3 load: on/off line, then the attributes
        CCamServer server(std::vector<std::string>{"HTTP/1.0 200 OK\r\n\r\nvar wf_enable=\"1\";\r\n",
                                                   "HTTP/1.0 200 OK\r\n\r\nvar ssid =\"N\";\r\n\r\n"});
        TWifiAnswer a = LoadJ3Wifi(Target(server.Port()));
        EXPECT_EQ(a.wifiOn, 1);
        EXPECT_EQ(a.outcome, TWifiOutcome::Done);
        // The camera writes a blank before "=", and CVarList keeps it as part of the name, so the
        // lookup needs it too.
        EXPECT_EQ(CVarList(a.text).Value("ssid "), "\"N\"");
    }
    {  // G2 scan: start, then the list; malformed XML is reported
        CCamServer server(std::vector<std::string>{
            "HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.0 200 OK\r\nA: b\r\n\r\n<r><AP>n\t1\tWep</AP></r>\r\n"});
        TWifiAnswer a = ScanG2Wifi(Target(server.Port()));
        EXPECT_EQ(a.outcome, TWifiOutcome::Done);
        EXPECT_EQ(a.text, "n\t1\tWep");
    }
    {
        CCamServer server(std::vector<std::string>{"HTTP/1.0 200 OK\r\n\r\n",
                                                   "HTTP/1.0 200 OK\r\nA: b\r\n\r\n<r><AP>n</r>\r\n"});
        TWifiAnswer a = ScanG2Wifi(Target(server.Port()));
        // Both requests were answered with 200, so this failure comes from the XML alone.
        EXPECT_EQ(a.outcome, TWifiOutcome::Failed);
        EXPECT_NE(a.error.find("line 1"), std::string::npos);
    }
}

// A stop request while an apply runs. Once the camera has taken the set request, the sequence goes
// on to its end: the set's answer is read and the restart follows, so the camera applies what it
// took. A stop that comes before the set went out sends nothing at all.
TEST(WifiOps, AStopAfterTheCameraTookTheSetStillRestartsIt) {
    // set and restart are matched as parts of a request line, so each must fit only its own step
    // of the sequence.
    struct Family {
        const char* name;
        std::function<TWifiAnswer(const TCamTarget&)> apply;
        std::string set, restart;  // request-line parts ("" restart: the family sends none)
        std::string setAnswer;
    } families[] = {
        {"G", [](const TCamTarget& t) { return ApplyGWifi(t, false, "/set_wifi.cgi?enable=1&ssid=Home"); },
         "/set_wifi.cgi?", "/reboot.cgi?",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
        {"J6", [](const TCamTarget& t) { return ApplyGWifi(t, true, "/cgi-bin/set_wifi.cgi?enable=1"); },
         "/cgi-bin/set_wifi.cgi?", "/cgi-bin/reboot.cgi?",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
        {"J3",
         [](const TCamTarget& t) {
             return ApplyJ3Wifi(t, "/cgi-bin/hi3510/param.cgi?cmd=setwirelessattr&-wf_ssid=Home&-wf_mode=0");
         },
         "cmd=setwirelessattr", "cmd=sysreboot", "HTTP/1.0 200 OK\r\nA: b\r\n\r\n[Success]\r\n"},
        {"G2",
         [](const TCamTarget& t) { return ApplyG2Wifi(t, "/cgi-bin/wireless.cgi?network=0&ssid=Home"); },
         "wireless.cgi?network=", "", "HTTP/1.0 200 OK\r\n\r\n"},
    };
    for (const Family& f : families) {
        for (bool afterSet : {true, false}) {
            SCOPED_TRACE(std::string(f.name) +
                         (afterSet ? ": stop after the set was taken" : ": stop before"));
            // The camera keeps back its answer to the set request until Release(). The callback
            // gives that request the family's own answer and any other an empty 200.
            CLatchedCamera cam(f.set, [&](const std::string& line) {
                return line.find(f.set) != std::string::npos ? f.setAnswer
                                                             : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            });
            TCancelFlag flag = NewCancelFlag();
            // Raised before the worker starts, so the sequence finds the stop at its first step.
            if (!afterSet) flag->store(true);
            // Written by the worker and read here only after the join, so it needs no lock.
            TWifiAnswer answer;
            std::thread worker([&] {
                CCancelScope scope(flag);
                answer = f.apply(Target(cam.Port()));
            });
            if (afterSet) {
                ASSERT_TRUE(cam.WaitForRequest(f.set, 10000));
                // The flag goes up before Release(), so the worker cannot read the set's answer
                // before the stop is in place.
                flag->store(true);  // the dialog is closed while the camera holds its answer
                cam.Release();
            }
            worker.join();
            if (!afterSet) {
                // No request at all may arrive, and the outcome must not claim that the settings
                // were applied.
                EXPECT_TRUE(cam.Requests().empty());
                EXPECT_NE(answer.outcome, TWifiOutcome::Done);
                continue;
            }
            EXPECT_EQ(answer.outcome, TWifiOutcome::Done);
            if (!f.restart.empty()) {
                EXPECT_TRUE(cam.WaitForRequest(f.restart, 10000));
            }
            // The exact count also rules out a repeated set: one request for G2, which has no
            // restart, and two for the others.
            EXPECT_EQ(cam.Requests().size(), f.restart.empty() ? 1u : 2u);
        }
    }
    // After all eight runs no sequence may still be counted as committed, whether it was stopped
    // early or ran to its end.
    EXPECT_EQ(CommittedWorkRunning(), 0);
}
