/*
 * Builds the DDNS service's query URLs, sends them and turns the answers into states and texts.
 * Each URL builder checks its values first, and a refused one means that no request goes out. The
 * account check and the address update send a ServiceRequest through HttpGet, while CheckDdnsState
 * reads plain text through ServiceText and asks a second question only after an offline answer.
 * The classifiers work on the received answer alone, so they can be called without a network.
 */
#include "finder/ddns_requests.h"

#include "finder/helpers.h"

namespace {

bool SafeValue(const std::string& v) {
    return IsSafeCommandText(v);
}

std::string Base(const std::string& host, uint16_t port) {
    return "http://" + host + ":" + std::to_string(port);
}

// Starts with "&", so it can only follow a query that already has a parameter.
constexpr char kFixedTail[] = "&dtype=0&tcpport=81&lanip=192.168.1.126";

THttpRequest ServiceRequest(const TFinderSettings& s, const std::string& url) {
    THttpRequest rq;
    rq.url = url;
    rq.agent = "Mozilla/3.0 (compatible; Indy Library)";
    rq.accept = "text/html, */*";
    rq.proxy = s.ddnsProxy;
    rq.connectTimeoutMs = s.ddnsTimeoutMs;
    rq.timeoutMs = s.ddnsTimeoutMs;
    rq.bodyCap = 64 * 1024;
    return rq;
}

}  // namespace

// Takes labels of 1 to 63 letters, digits and inner hyphens, joined by dots. The host goes into
// the URL unencoded, so this check is what keeps "/", ":", "@" and blanks out of it.
bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    if (IsValidIPv4(host)) return true;
    size_t start = 0;
    // One letter or hyphen anywhere clears this: "1-2.3" passes as a name.
    bool allDigits = true;
    while (true) {
        size_t dot = host.find('.', start);
        std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!alnum && c != '-') return false;
            if (!(c >= '0' && c <= '9')) allDigits = false;
        }
        if (dot == std::string::npos) break;
        // After a trailing dot this equals host.size(), which substr still accepts; the next round
        // then refuses the empty label.
        start = dot + 1;
    }
    return !allDigits;  // "1.2.3" is a broken address, not a name
}

std::string PercentEncode(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte above 127 gives valid table indexes: 0xE5 splits into 14 and 5 and
    // becomes "%E5". A negative char would index before the table.
    for (unsigned char c : value) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool DdnsUpdateUrl(const std::string& server, uint16_t port, const std::string& user, const std::string& pwd,
                   int verType, int language, std::string* url) {
    // Cleared before the checks, so a caller that reuses its string never keeps the previous
    // query's URL after a refusal.
    url->clear();
    if (!IsHostName(server) || !SafeValue(user) || !SafeValue(pwd)) return false;
    *url = Base(server, port) + "/api/userip.aspx?username=" + PercentEncode(user) +
           "&userpwd=" + PercentEncode(pwd) + "&vertype=" + std::to_string(verType) +
           "&language=" + std::to_string(language) + kFixedTail;
    return true;
}

bool DdnsCheckUrl(const std::string& server, uint16_t port, const std::string& user, const std::string& pwd,
                  std::string* url) {
    url->clear();
    if (!IsHostName(server) || !SafeValue(user) || !SafeValue(pwd)) return false;
    *url = Base(server, port) + "/api/userip.asp?username=" + PercentEncode(user) +
           "&userpwd=" + PercentEncode(pwd.empty() ? std::string(" ") : pwd) + "&vertype=902&language=1" +
           kFixedTail;
    return true;
}

bool DdnsOnlineUrl(const std::string& host, uint16_t port, const std::string& id, std::string* url) {
    url->clear();
    if (!IsHostName(host) || !SafeValue(id)) return false;
    *url = Base(host, port) + "/func/getremote.asp?id=" + PercentEncode(id);
    return true;
}

bool DdnsAuthUrl(const std::string& host, uint16_t port, const std::string& id, const std::string& pwd,
                 std::string* url) {
    url->clear();
    if (!IsHostName(host) || !SafeValue(id) || !SafeValue(pwd)) return false;
    *url = Base(host, port) + "/api/checkauth.asp?id=" + PercentEncode(id) + "&pwd=" + PercentEncode(pwd);
    return true;
}

// Replaces the first label with "user" and cuts any port or path: "a.b.c:81/x" gives ".b.c:81/x",
// then "user.b.c". With neither "/" nor ":" the whole rest is kept.
std::string DdnsQueryHost(const std::string& outerAddress) {
    size_t dot = outerAddress.find('.');
    if (dot == std::string::npos) return {};
    std::string rest = outerAddress.substr(dot);
    size_t end = rest.find_first_of("/:");  // the host part only
    return "user" + rest.substr(0, end);
}

TDdnsCheck ClassifyDdnsCheck(const THttpResult& r) {
    // An over-long answer is still searched for the codes below. A malformed one means that
    // something replied, hence NoAnswer and not CannotConnect.
    if (r.outcome != THttpOutcome::Answered && r.outcome != THttpOutcome::BodyTooLarge)
        return r.outcome == THttpOutcome::BadAnswer ? TDdnsCheck::NoAnswer : TDdnsCheck::CannotConnect;
    if (r.status >= 400 || r.body.empty()) return TDdnsCheck::NoAnswer;
    const std::string& b = r.body;
    // The codes may stand anywhere in the body, and the first match in this order wins. A body
    // with none of them counts as Passed, so a further error code needs its own line here.
    if (b.find("ERRIDS_SERVER_OVER") != std::string::npos) return TDdnsCheck::Expired;
    if (b.find("ERRIDS_SERVER_NOAUTH") != std::string::npos) return TDdnsCheck::NoAuth;
    if (b.find("ERRIDS_SERVER_NOID") != std::string::npos) return TDdnsCheck::NoId;
    if (b.find("ERRIDS_SERVER_ERR_IDDISABLE") != std::string::npos) return TDdnsCheck::Disabled;
    return TDdnsCheck::Passed;
}

// Stricter than the account check: an over-long answer fails, and so does a line break after the
// text.
bool IsDdnsUpdated(const THttpResult& r) {
    return r.outcome == THttpOutcome::Answered && r.status < 400 && r.body == "Update-OK";
}

// A leading "1" settles it whatever follows. After "0" the rest must match exactly:
// "0IDS_SERVER_OFFLINE" gives AskAuth, the same text with a line break Unknown.
TDdnsOnline ClassifyDdnsOnline(const std::string& body) {
    if (body.empty()) return TDdnsOnline::CannotConnect;
    if (body[0] == '1') return TDdnsOnline::Online;
    if (body[0] == '0') {
        std::string rest = body.substr(1);
        if (rest == "IDS_SERVER_NOID") return TDdnsOnline::NoId;
        if (rest == "IDS_SERVER_OFFLINE") return TDdnsOnline::AskAuth;
    }
    return TDdnsOnline::Unknown;
}

TDdnsAuth ClassifyDdnsAuth(const std::string& body) {
    if (body.empty()) return TDdnsAuth::CannotConnect;
    if (body[0] == '1') return TDdnsAuth::NotLoggedIn;
    // The first character is dropped whatever it is, so "0ERRIDS_SERVER_NOID" gives NoId. A body
    // of one character leaves an empty rest and ends as Unknown.
    std::string rest = body.substr(1);
    if (rest == "ERRIDS_SERVER_NOID") return TDdnsAuth::NoId;
    if (rest == "ERRIDS_SERVER_NOAUTH") return TDdnsAuth::WrongPassword;
    return TDdnsAuth::Unknown;
}

std::string DdnsCheckReason(TDdnsCheck c, TFinderLang lang) {
    // Indexed by the TDdnsCheck value, so the rows must keep the enum's order: Expired is 1 and
    // picks the second row.
    static const TLangText texts[] = {
        {"", "", ""},
        {" Account has expired", "账号已过期", "帳號已過期"},
        {" has no auth", "没有权限", "沒有權限"},
        {" NO ID", "账号不存在", "帳號不存在"},
        {" Account is forbiddened", "账号被禁用", "帳號被禁用"},
        {" No valid answer from the server", "服务器没有有效应答", "服務器沒有有效應答"},
        {" Can not connect the server", "不能连接到服务器", "不能連接到服務器"},
    };
    return texts[static_cast<int>(c)].In(lang);
}

TDdnsCheck CheckDdnsAccount(const TFinderSettings& s, const std::string& server, const std::string& user,
                            const std::string& pwd) {
    std::string url;
    // A refused value is reported like a failed connection, though nothing was sent.
    if (!DdnsCheckUrl(server, s.ddnsPort, user, pwd, &url)) return TDdnsCheck::CannotConnect;
    return ClassifyDdnsCheck(HttpGet(ServiceRequest(s, url)));
}

// False covers a refused value, a failed request and any answer other than the exact success text.
bool UpdateDdnsAddress(const TFinderSettings& s, const std::string& server, const std::string& user,
                       const std::string& pwd, int verType, int language) {
    std::string url;
    if (!DdnsUpdateUrl(server, s.ddnsPort, user, pwd, verType, language, &url)) return false;
    return IsDdnsUpdated(HttpGet(ServiceRequest(s, url)));
}

namespace {
// A query's answer text: empty when no answer came (any status with a body counts, as a browser
// shows it).
std::string ServiceText(const THttpGetFn& get, const TFinderSettings& s, const std::string& url) {
    std::string body;
    // The call's result is not looked at: the body alone decides, and an empty one is classified
    // as CannotConnect.
    HttpGetText(url, &body, s.ddnsTimeoutMs, "", "", s.ddnsProxy, get);
    return body;
}
}  // namespace

// Asks whether the device is online and, only if the service calls it offline, checks the account
// to tell a wrong id or password from a device that is not logged in.
TDdnsState CheckDdnsState(const TFinderSettings& s, const std::string& outerAddress, const std::string& id,
                          const std::string& pwd, const THttpGetFn& get) {
    std::string host = DdnsQueryHost(outerAddress);
    // Also catches the empty host of an address without a dot. The shortest host that passes has
    // six characters, such as "user.a".
    if (host.size() <= 5) return TDdnsState::NoDomain;  // "user" and a lone "."
    std::string url;
    if (!DdnsOnlineUrl(host, s.ddnsPort, id, &url)) return TDdnsState::CannotConnect;
    switch (ClassifyDdnsOnline(ServiceText(get, s, url))) {
        case TDdnsOnline::Online:
            return TDdnsState::Online;
        case TDdnsOnline::NoId:
            return TDdnsState::NoId;
        case TDdnsOnline::Unknown:
            return TDdnsState::Unknown;
        case TDdnsOnline::CannotConnect:
            return TDdnsState::CannotConnect;
        // The only case that leaves the switch without returning, so the account query below runs
        // for offline devices alone.
        case TDdnsOnline::AskAuth:
            break;
    }
    if (!DdnsAuthUrl(host, s.ddnsPort, id, pwd, &url)) return TDdnsState::CannotConnect;
    switch (ClassifyDdnsAuth(ServiceText(get, s, url))) {
        case TDdnsAuth::NotLoggedIn:
            return TDdnsState::NotLoggedIn;
        case TDdnsAuth::NoId:
            return TDdnsState::NoId;
        case TDdnsAuth::WrongPassword:
            return TDdnsState::WrongPassword;
        case TDdnsAuth::Unknown:
            return TDdnsState::Unknown;
        case TDdnsAuth::CannotConnect:
            return TDdnsState::CannotConnect;
    }
    // Each named value returns above; this keeps the function from running off its end on a value
    // outside the enum.
    return TDdnsState::Unknown;
}

const char* DdnsStateMessage(TDdnsState state) {
    // Indexed by the TDdnsState value, so both orders must change together: NotLoggedIn is 2 and
    // picks "strddnsoffline".
    static const char* names[] = {"strchecksuccess", "strddnsnoid",     "strddnsoffline", "strddnsnoauth",
                                  "strunknownerror", "strddnsconnectfail", ""};
    return names[static_cast<int>(state)];
}
