/*
 * Checks a URL's form first, then asks the address for its status through the get function passed
 * in. A URL that IsSafeHttpUrl refuses causes no request. The two network checks judge
 * differently: IsUrlReachable retries and fails only on 400..450, while CheckOuterAddress asks
 * once and needs a real answer below 400.
 */
#include "finder/reachability.h"

#include <QUrl>
#include <algorithm>

#include "finder/ddns_requests.h"

bool IsSafeHttpUrl(const std::string& url, bool allowHttps) {
    QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    bool scheme = u.scheme() == "http" || (allowHttps && u.scheme() == "https");
    if (!u.isValid() || !scheme || !u.userInfo().isEmpty()) return false;
    if (!IsHostName(u.host().toStdString())) return false;
    return u.port() == -1 || (u.port() >= 1 && u.port() <= 65535);
}

TReachResult IsUrlReachable(const std::string& address, int timeoutMs, const THttpGetFn& get) {
    TReachResult r;
    std::string url = address;
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("http://") == std::string::npos) url = "http://" + url;
    if (!IsSafeHttpUrl(url)) return r;
    THttpRequest rq;
    rq.url = url;
    rq.connectTimeoutMs = timeoutMs;
    rq.timeoutMs = timeoutMs;
    rq.bodyCap = 64 * 1024;
    THttpResult answer;
    for (r.attempts = 1; r.attempts <= 5; ++r.attempts) {
        answer = get(rq);
        if (answer.outcome != THttpOutcome::TimedOut && answer.outcome != THttpOutcome::BadAnswer) break;
    }
    // Five failed attempts leave the loop counter at 6; the clamp reports the 5 that were made.
    r.attempts = std::min(r.attempts, 5);
    // No status becomes 404, which the next line counts as unreachable; a 500 still counts as
    // reachable.
    r.status = answer.status > 0 ? answer.status : 404;
    r.reachable = !(r.status >= 400 && r.status <= 450);
    return r;
}

bool CheckOuterAddress(const TFinderSettings& s, const std::string& url, const THttpGetFn& get) {
    if (!IsSafeHttpUrl(url)) return false;
    THttpRequest rq;
    rq.url = url;
    rq.proxy = s.ddnsProxy;
    rq.connectTimeoutMs = s.outerTimeoutMs;
    rq.timeoutMs = s.outerTimeoutMs;
    rq.bodyCap = 64 * 1024;
    THttpResult a = get(rq);
    // A proxy's own error (502, 504) says the address was not reached.
    return (a.outcome == THttpOutcome::Answered || a.outcome == THttpOutcome::BodyTooLarge) && a.status < 400;
}
