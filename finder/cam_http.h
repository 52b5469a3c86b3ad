#pragma once
// A camera's own web server: the hand-written raw exchange (one TCP connection per request) and the
// plain client GET. Every wait is bounded and every answer capped, since cameras may hold a
// connection open or never end an answer.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TCamLimits {
    int connectMs = 3000;
    int readMs = 5000;       // each wait for more answer bytes
    int exchangeMs = 15000;  // the whole exchange, from connect to the last read
    size_t answerCap = 256 * 1024;
};

// Where a request goes and the account it carries. The default account and the scan cookie are
// settings whose defaults are the values cameras ship with.
struct TCamTarget {
    std::string host;  // dotted IPv4
    uint16_t port = 80;
    std::string user, password;
    std::string defaultUser = "admin";
    std::string defaultPassword = "qorbe";
    std::string scanCookie = "noshow=0; browser=0; loginuser=admin; loginpass=; loginpri=255; split=1";
};

// One raw exchange. A failed connect is silent: sends do nothing and the first line reads empty.
class CRawExchange {
  public:
    CRawExchange(const TCamTarget& target, TCamLimits limits = {});
    ~CRawExchange();
    CRawExchange(const CRawExchange&) = delete;
    CRawExchange& operator=(const CRawExchange&) = delete;

    bool Open();
    // Writes the text and one more CR LF.
    void Send(std::string_view text);
    // Up to the next CR LF, without it; what came before the end of the answer otherwise.
    std::string ReadLine();
    // One receive of at most 2048 bytes (only ever searched).
    std::string ReadBlock();
    void Skip(int lines);
    // Lines up to the first empty read.
    std::vector<std::string> Collect();
    void Close();

  private:
    bool Fill();  // more bytes into m_buf; false at the end, a time-out or the cap

    std::string m_host;
    uint16_t m_port;
    TCamLimits m_limits;
    int m_fd = -1;
    bool m_ended = false;
    size_t m_received = 0;
    std::string m_buf;
    std::chrono::steady_clock::time_point m_deadline;
};

// The numbered raw requests. The text ends with the last header's CR LF; the sender appends the
// empty line. `pathQuery` is the whole path and query of Nos. 14 and 19 (built with CCamQuery);
// other rows have fixed paths. Empty for a number that is not a raw request.
std::string RawRequestText(int no, const TCamTarget& target, std::string_view pathQuery = {});

// A path and query assembled from literal parts and values. A value's blanks, "&", "=", "+", "#",
// "%", "?", control and non-ASCII bytes are percent-encoded, other printable ASCII stays as typed;
// one value holding CR, LF or NUL spoils it.
class CCamQuery {
  public:
    explicit CCamQuery(std::string path) : m_text(std::move(path)) {}
    CCamQuery& Lit(std::string_view text) {
        m_text += text;
        return *this;
    }
    CCamQuery& Val(std::string_view bytes);
    bool Ok() const { return m_ok; }
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
    bool m_ok = true;
};

// Paths and queries of the client GET rows that need no dialog values (Nos. 1, 3, 4, 6, 9, 10, 20,
// 21). `alias` is used by Nos. 20 and 21 only. nullopt when a value is refused or `no` is none of
// them.
std::optional<std::string> ClientPath(int no, const TCamTarget& target, std::string_view alias = {});

struct TCamGet {
    bool ok = false;
    std::string body;
    std::string error;  // the reason phrase of a non-2xx answer, or what failed
};
// GET "http://" host ":" port + pathQuery: no proxy, no redirects, bounded and capped.
TCamGet CamClientGet(const TCamTarget& target, const std::string& pathQuery, const TCamLimits& limits = {});

// Answers of the rows, as their readers handle them.
struct TRawAnswer {
    std::string firstLine;
    bool statusOk = false;
    std::string body;  // collected lines, joined as the row says
};
// Sends request `no` and reads it as its row says (Nos. 2, 5, 11-19, 22, 23).
TRawAnswer RunRawRequest(int no, const TCamTarget& target, std::string_view pathQuery = {},
                         const TCamLimits& limits = {});
