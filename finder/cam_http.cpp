/*
 * Talks HTTP to cameras in two ways that share one numbering of requests. Raw requests come from a
 * table of exact request and header lines, are sent by CRawExchange over a plain socket, and are
 * read in RunRawRequest by line position, without parsing the headers. The other numbers get a
 * path from ClientPath, with values escaped by CCamQuery, and CamClientGet sends such a path
 * through HttpGet. In a raw exchange one deadline, set by Open, covers connecting, sending and
 * reading, and a cancel request ends a wait just as a time-out does.
 */
#include "finder/cam_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "finder/cancel_flag.h"
#include "finder/ddns_requests.h"
#include "finder/helpers.h"
#include "finder/http_get.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAcceptLong =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
    "application/xaml+xml, application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
// Agents A and B share this stem; A adds one more product token.
constexpr std::string_view kAgentStem =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022; InfoPath.1; .NET CLR 3.0.4506.2152; .NET CLR 3.5.30729";

// Each value stands for one exact spelling of a header line. Some differ only by a blank or by the
// port, so merging two of them changes the bytes a camera receives.
enum class H {
    AcceptShort,
    AcceptLong,
    AcceptLongBlank,
    Language,
    Encoding,
    AgentA,
    AgentB,
    AgentC,
    HostPort,
    Host,
    HostTight,
    KeepAlive,
    Thread3896,
    Thread3860,
    Cookie,
    RefererAdmin,
    RefererWifi,
    RefererWireless,
    RefererWirelessPlain,
    Account,
    DefaultAccount
};

// Gives the line without its CRLF, which RawRequestText adds.
std::string HeaderLine(H h, const TCamTarget& t) {
    const std::string addrPort = t.host + ":" + std::to_string(t.port);
    switch (h) {
        case H::AcceptShort:
            return "Accept: */*";
        case H::AcceptLong:
            return std::string(kAcceptLong);
        case H::AcceptLongBlank:
            return std::string(kAcceptLong) + " ";
        case H::Language:
            return "Accept-Language: zh-cn";
        case H::Encoding:
            return "Accept-Encoding: gzip, deflate";
        case H::AgentA:
            return std::string(kAgentStem) + "; SE 2.X MetaSr 1.0)";
        case H::AgentB:
            return std::string(kAgentStem) + ")";
        case H::AgentC:
            return "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";
        case H::HostPort:
            return "Host: " + addrPort;
        case H::Host:
            return "Host: " + t.host;
        case H::HostTight:
            return "Host:" + t.host;
        case H::KeepAlive:
            return "Connection: Keep-Alive";
        case H::Thread3896:
            return "ThreadID: 3896";
        case H::Thread3860:
            return "ThreadID: 3860";
        case H::Cookie:
            return "Cookie: " + t.scanCookie;
        case H::RefererAdmin:
            return "Referer: http://" + addrPort + "/admin.htm";
        case H::RefererWifi:
            return "Referer: http://" + addrPort + "/web/wifi.html";
        case H::RefererWireless:
            return "Referer: http://" + addrPort + "/en/wireless.htm";
        case H::RefererWirelessPlain:
            return "Referer: " + addrPort + "/en/wireless.htm";
        case H::Account:
            return "Authorization: " + BasicAuthValue(t.user, t.password);
        // Takes the second account of the target; only row 5 uses it, while the other rows send
        // the user's own through Account.
        case H::DefaultAccount:
            return "Authorization: " + BasicAuthValue(t.defaultUser, t.defaultPassword);
    }
    return {};
}

// The number is the key for RawRequestText and for the reading rules in RunRawRequest, so the two
// must be changed together. Headers go out in the order listed.
struct TRow {
    int no;
    const char* line;  // nullptr: "GET " + the caller's path and query + " HTTP/1.1"
    std::vector<H> headers;
};

const std::vector<TRow>& Rows() {
    using enum H;
    // G2 rows carry the dialog's account: with the prompt's defaults ("admin", empty) that is the
    // very credential the cameras' own pages send.
    static const std::vector<H> g2 = {AcceptShort, RefererWireless, Encoding, AgentB,
                                      HostPort,    KeepAlive,       Account};
    // Built on the first call and only read afterwards; the language makes concurrent first calls
    // wait for one initialisation. The blank after "HTTP/1.1" in rows 5 and 15 is sent as written.
    // Rows 14 and 19 take their path from the caller.
    static const std::vector<TRow> rows = {
        {2,
         "GET /get_params.cgi? HTTP/1.1",
         {AcceptShort, Thread3860, Language, Encoding, AgentA, HostPort, KeepAlive, Account}},
        {5,
         "GET /wifi_scan.cgi?next_url=wireless.htm HTTP/1.1 ",
         {AcceptLong, Thread3896, RefererAdmin, Language, Encoding, AgentA, HostPort, KeepAlive, Cookie,
          DefaultAccount}},
        {11,
         "GET /cgi-bin/getwifi.cgi? HTTP/1.1",
         {AcceptShort, Language, Encoding, AgentB, HostPort, KeepAlive, Account}},
        {12,
         "GET /cgi-bin/getwifiattr.cgi HTTP/1.1",
         {AcceptShort, RefererWifi, Language, Encoding, AgentB, HostPort, KeepAlive, Account}},
        {13,
         "GET /cgi-bin/ser.cgi? HTTP/1.1",
         {AcceptLongBlank, Language, Encoding, AgentB, HostPort, KeepAlive, Account}},
        {14, nullptr, {AcceptShort, Language, Encoding, AgentC, Host, KeepAlive, Account}},
        {15,
         "GET /cgi-bin/hi3510/param.cgi?cmd=sysreboot HTTP/1.1 ",
         {AcceptShort, Language, Encoding, AgentC, HostTight, KeepAlive, Account}},
        {16,
         "GET /cgi-bin/wireless.cgi? HTTP/1.1",
         {AcceptShort, RefererWirelessPlain, Encoding, AgentB, HostPort, KeepAlive, Account}},
        {17, "GET /cgi-bin/wireless.cgi?StartSearch=0 HTTP/1.1", g2},
        {18, "GET /cgi-bin/wireless.cgi?GetAP=0 HTTP/1.1", g2},
        {19, nullptr, g2},
        {22,
         "GET /cgi-bin/hi3510/getvencattr.cgi?-chn=11 HTTP/1.1",
         {AcceptShort, Language, Encoding, AgentC, Host, KeepAlive, Account}},
        {23, "GET /cgi-bin/wireless.cgi?GetAP=0 HTTP/1.1", g2},
    };
    return rows;
}

std::string Join(const std::vector<std::string>& lines, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += sep;
        out += lines[i];
    }
    return out;
}

// Milliseconds to the deadline, held between 0 and cap: with 7000 left and a cap of 3000 it gives
// 3000, and after the deadline 0. It must not go below 0, as poll() takes a negative time-out as
// waiting without end.
int MsLeft(Clock::time_point deadline, int cap) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

// poll() in short slices, so that a stop request of the thread ends the wait early (as a time-out).
int PollOrStop(int fd, short events, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        if (CancelRequested()) return 0;
        // A cancel is noticed after at most about 100 ms. Even with no time left the slice of 0
        // polls once, so a socket that is already ready is still reported.
        const int slice = MsLeft(until, 100);
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, slice);
        // Passes on readiness and errors (-1 with errno set) alike; 0 comes back only once the
        // time is used up.
        if (r != 0 || slice == 0) return r;
    }
}

}  // namespace

CRawExchange::CRawExchange(const TCamTarget& target, TCamLimits limits)
    : m_host(target.host), m_port(target.port), m_limits(limits) {}

CRawExchange::~CRawExchange() {
    Close();
}

// May be called again on the same object: the old socket, the buffered bytes and the ended state
// are dropped first. The host must be a dotted IPv4 address, since inet_pton looks up no names.
bool CRawExchange::Open() {
    Close();
    m_ended = false;
    m_received = 0;
    m_buf.clear();
    // The connect and read limits cap single waits inside this total, so a camera that sends a
    // byte now and then does not earn a fresh allowance with each one.
    m_deadline = Clock::now() + std::chrono::milliseconds(m_limits.exchangeMs);
    if (CancelRequested()) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    if (inet_pton(AF_INET, m_host.c_str(), &a.sin_addr) != 1) return false;
    // Non-blocking, so that connect() returns at once and the waiting is done in PollOrStop, where
    // a cancel can end it.
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) return false;
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        bool ok = false;
        if (errno == EINPROGRESS) {
            if (PollOrStop(m_fd, POLLOUT, MsLeft(m_deadline, m_limits.connectMs)) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                // A writable socket only tells that the attempt is over, and a refused one becomes
                // writable too; SO_ERROR tells whether it succeeded.
                ok = getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
        }
        if (!ok) {
            Close();
            return false;
        }
    }
    return true;
}

// Returns nothing on failure; the caller learns of it when the reads that follow bring no answer.
void CRawExchange::Send(std::string_view text) {
    if (m_fd < 0) return;
    std::string all(text);
    // The text already ends with the CRLF of its last header, so this one makes the blank line
    // that closes the request.
    all += "\r\n";
    size_t off = 0;
    while (off < all.size()) {
        if (PollOrStop(m_fd, POLLOUT, MsLeft(m_deadline, m_limits.readMs)) != 1) return;
        // send() may take only part of the text, hence the offset. MSG_NOSIGNAL makes writing to a
        // connection the camera has closed an ordinary error instead of a SIGPIPE, which by
        // default ends the process.
        ssize_t n = send(m_fd, all.data() + off, all.size() - off, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
    // Reached only when the whole request was handed to the socket; each early return above skips
    // it.
    NoteRequestSent();
}

// Adds one received piece to m_buf, or marks the exchange as ended on a close, error, time-out,
// cancel or full cap. Once ended, further calls return false at once, so a reader with several
// lines still to go does not wait out a time-out for each.
bool CRawExchange::Fill() {
    if (m_fd < 0 || m_ended) return false;
    if (m_received >= m_limits.answerCap) {
        m_ended = true;
        return false;
    }
    for (;;) {
        int r = PollOrStop(m_fd, POLLIN, MsLeft(m_deadline, m_limits.readMs));
        if (r < 0 && errno == EINTR) continue;
        if (r != 1) break;
        char buf[2048];
        // Keeps the total within the cap: with a cap of 5000 and 4096 bytes received it asks for
        // 904. The check at the top keeps this above 0, as a recv() of 0 bytes would look like a
        // closed connection.
        size_t want = std::min(sizeof buf, m_limits.answerCap - m_received);
        ssize_t n = recv(m_fd, buf, want, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        m_received += static_cast<size_t>(n);
        m_buf.append(buf, static_cast<size_t>(n));
        return true;
    }
    m_ended = true;
    return false;
}

// Gives the text before the next CRLF and consumes both. When the answer ends first it gives what
// is left, so an empty result means either a blank line or the end.
std::string CRawExchange::ReadLine() {
    size_t from = 0;
    for (;;) {
        size_t at = m_buf.find("\r\n", from);
        if (at != std::string::npos) {
            std::string line = m_buf.substr(0, at);
            m_buf.erase(0, at + 2);
            return line;
        }
        // Goes back one byte, because a CRLF can be split between two receives: with "abc\r"
        // buffered, the next search starts at index 3 and finds the pair once "\n" arrives.
        from = m_buf.empty() ? 0 : m_buf.size() - 1;
        if (!Fill()) {
            std::string rest;
            rest.swap(m_buf);
            return rest;
        }
    }
}

// Waits only when nothing is buffered and then takes what a single receive brought, so a block may
// be just the beginning of an answer.
std::string CRawExchange::ReadBlock() {
    if (m_buf.empty()) Fill();
    std::string block = m_buf.substr(0, 2048);
    m_buf.erase(0, block.size());
    return block;
}

void CRawExchange::Skip(int lines) {
    for (int i = 0; i < lines; ++i) ReadLine();
}

// Takes the lines up to the next blank one, which is consumed but not returned. The end of the
// answer reads as an empty line too, so the loop stops there as well.
std::vector<std::string> CRawExchange::Collect() {
    std::vector<std::string> lines;
    for (std::string l = ReadLine(); !l.empty(); l = ReadLine()) lines.push_back(std::move(l));
    return lines;
}

void CRawExchange::Close() {
    if (m_fd >= 0) close(m_fd);
    // Makes a second call do nothing, such as the destructor's after an explicit Close; the number
    // could by then belong to another open file.
    m_fd = -1;
}

// Ends after the last header, without the closing blank line that Send adds. An unknown number
// gives an empty text, on which RunRawRequest stops before connecting.
std::string RawRequestText(int no, const TCamTarget& target, std::string_view pathQuery) {
    for (const TRow& row : Rows()) {
        if (row.no != no) continue;
        std::string text = row.line ? std::string(row.line) : "GET " + std::string(pathQuery) + " HTTP/1.1";
        text += "\r\n";
        for (H h : row.headers) text += HeaderLine(h, target) + "\r\n";
        return text;
    }
    return {};
}

// A refused value adds nothing and clears m_ok; ClientPath then gives up the whole path instead of
// returning one with a value missing.
CCamQuery& CCamQuery::Val(std::string_view bytes) {
    if (!IsSafeCommandText(bytes)) {
        m_ok = false;
        return *this;
    }
    // Cameras store what arrives without decoding it, so only what would end the value, the query or
    // the request line is encoded; other printable ASCII goes as typed.
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        // The byte is unsigned, so values from 0x7F up fail the range test and are encoded like
        // blanks. An accepted "a b&c" becomes "a%20b%26c".
        const bool plain = c > 0x20 && c < 0x7F &&
                           std::string_view("&=+#%?").find(static_cast<char>(c)) == std::string_view::npos;
        if (plain) {
            m_text += static_cast<char>(c);
        } else {
            m_text += '%';
            m_text += kHex[c >> 4];
            m_text += kHex[c & 15];
        }
    }
    return *this;
}

// Gives nullopt both for a number without a client path and for a value that Val refused. The
// account's parameter names depend on the path: those under /cgi-bin take loginuse and loginpas,
// the others user and pwd.
std::optional<std::string> ClientPath(int no, const TCamTarget& t, std::string_view alias) {
    CCamQuery q("");
    switch (no) {
        case 1:
            q.Lit("/get_params.cgi?user=").Val(t.user).Lit("&pwd=").Val(t.password);
            break;
        case 3:
            q.Lit("/wifi_scan.cgi?user=").Val(t.user).Lit("&pwd=").Val(t.password).Lit("&next_url=");
            break;
        case 4:
            q.Lit("/get_wifi_scan_result.cgi?user=").Val(t.user).Lit("&pwd=").Val(t.password);
            break;
        case 6:
            // The same page as number 4, but without an account in the query.
            q.Lit("/get_wifi_scan_result.cgi");
            break;
        case 9:
            q.Lit("/reboot.cgi?user=").Val(t.user).Lit("&pwd=").Val(t.password);
            break;
        case 10:
            q.Lit("/cgi-bin/reboot.cgi?loginuse=").Val(t.user).Lit("&loginpas=").Val(t.password);
            break;
        case 20:
            q.Lit("/set_alias.cgi?alias=").Val(alias).Lit("&user=").Val(t.user).Lit("&pwd=").Val(t.password);
            break;
        case 21:
            q.Lit("/cgi-bin/set_alias.cgi?alias=")
                .Val(alias)
                .Lit("&loginuse=")
                .Val(t.user)
                .Lit("&loginpas=")
                .Val(t.password);
            break;
        default:
            return std::nullopt;
    }
    if (!q.Ok()) return std::nullopt;
    return q.Text();
}

// Only a status from 200 to 299 sets ok and hands over the body. Any other status goes into error
// with its reason, and the body is dropped.
TCamGet CamClientGet(const TCamTarget& target, const std::string& pathQuery, const TCamLimits& limits) {
    THttpRequest rq;
    rq.url = "http://" + target.host + ":" + std::to_string(target.port) + pathQuery;
    rq.agent = "Mozilla/3.0 (compatible; Indy Library)";
    rq.accept = "text/html, */*";
    rq.connectTimeoutMs = limits.connectMs;
    rq.timeoutMs = limits.exchangeMs;
    rq.bodyCap = limits.answerCap;
    THttpResult r = HttpGet(rq);
    TCamGet out;
    switch (r.outcome) {
        case THttpOutcome::Answered:
            if (r.status >= 200 && r.status < 300) {
                out.ok = true;
                out.body = std::move(r.body);
            } else {
                out.error = std::to_string(r.status) + " " + r.reason;
            }
            break;
        case THttpOutcome::TimedOut:
            out.error = "timed out";
            break;
        case THttpOutcome::Refused:
            out.error = "connection refused";
            break;
        case THttpOutcome::BadAnswer:
            out.error = "bad answer";
            break;
        case THttpOutcome::BodyTooLarge:
            out.error = "answer too large";
            break;
    }
    return out;
}

TRawAnswer RunRawRequest(int no, const TCamTarget& target, std::string_view pathQuery,
                         const TCamLimits& limits) {
    TRawAnswer a;
    std::string text = RawRequestText(no, target, pathQuery);
    if (text.empty()) return a;
    CRawExchange x(target, limits);
    // The result can be ignored: without a socket Send returns at once and the reads give empty
    // text, so the status check fails by itself.
    x.Open();
    x.Send(text);
    constexpr std::string_view ok10 = "HTTP/1.0 200 OK", ok11 = "HTTP/1.1 200 OK";
    auto status = [&](std::string_view want) {
        a.firstLine = x.ReadLine();
        // The version counts too: numbers 2 and 5 look for HTTP/1.1 and the others that check a
        // status for HTTP/1.0, so a 200 in the other version does not match.
        a.statusOk = a.firstLine.find(want) != std::string::npos;
        return a.statusOk;
    };
    switch (no) {
        case 2:
            if (status(ok11)) {
                // Skip counts lines whatever they hold, blank ones included, and Collect then
                // reads up to the next blank line. Changing the number moves the start of the
                // body.
                x.Skip(3);
                a.body = Join(x.Collect(), "\r\n");
            }
            break;
        case 5:
            // A block and not a line, so firstLine can hold several lines here, and the status is
            // looked for in all of them.
            a.firstLine = x.ReadBlock();
            a.statusOk = a.firstLine.find(ok11) != std::string::npos;
            break;
        case 11:
            if (status(ok10)) {
                x.Skip(1);
                a.body = x.ReadLine();
            }
            break;
        case 12:
            if (status(ok10)) {
                x.Skip(1);
                a.body = Join(x.Collect(), "\r\n");
            }
            break;
        case 13:
            // Only the skip depends on the status; the lines are collected either way, so body may
            // be filled while statusOk is false.
            if (status(ok10)) x.Skip(1);
            a.body = Join(x.Collect(), "\r\n");
            break;
        case 14:
            if (status(ok10)) {
                // Passes the remaining headers with their closing blank line, so that the next
                // line is the first of the body. That line, not the HTTP status, has the last word
                // on statusOk.
                x.Collect();
                a.body = x.ReadLine();
                a.statusOk = a.body.find("Success") != std::string::npos;
            }
            break;
        case 15:
            break;  // not read
        case 16:
        case 18:
            if (status(ok10)) {
                x.Skip(2);
                // Joined without a separator, so a text broken over several lines becomes one
                // string; numbers 2, 12 and 13 keep the line breaks.
                a.body = Join(x.Collect(), "");
            }
            break;
        default:
            status(ok10);
            break;  // 17, 19, 22, 23: the first line only
    }
    x.Close();
    return a;
}
