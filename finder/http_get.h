#pragma once
// A plain HTTP GET for the finder's checks, optionally with Basic credentials.
#include <functional>
#include <string>

// One GET with everything a caller may need to judge the answer.
struct THttpRequest {
    std::string url;
    std::string agent = "Mozilla/4.0";
    std::string accept;  // "" sends none
    std::string proxy;   // "" goes direct (environment proxies are ignored too)
    int connectTimeoutMs = 5000;
    int timeoutMs = 20000;  // the whole request
    size_t bodyCap = 512000;
    std::string user, password;  // Basic credentials when either is set
};

enum class THttpOutcome {
    Answered,     // a status line came back (any status)
    TimedOut,     // no connection or no answer in time
    Refused,      // the connection was refused or could not be made
    BadAnswer,    // the peer closed or sent something that is not HTTP
    BodyTooLarge  // the body passed bodyCap (status and the first bodyCap bytes are kept)
};

struct THttpResult {
    THttpOutcome outcome = THttpOutcome::Refused;
    int status = 0;      // 0 without a status line
    std::string reason;  // the status line's reason text
    std::string body;
};

// Never follows redirects; safe to call from any thread. A stop request of the calling thread
// (finder/cancel_flag.h) ends it early as a time-out.
THttpResult HttpGet(const THttpRequest& request);

using THttpGetFn = std::function<THttpResult(const THttpRequest&)>;

// The DDNS service's text queries: a GET with the agent "MyIP" through `get`. True with the body
// (its first 512,000 bytes, cut before the first zero byte) when an answer brought at least one
// byte; false with an empty body when the request fails, times out, delivers nothing, or delivers
// fewer bytes than announced.
bool HttpGetText(const std::string& url, std::string* body, int timeoutMs, const std::string& user,
                 const std::string& password, const std::string& proxy = {}, const THttpGetFn& get = HttpGet);
