#pragma once
// A plain HTTP GET for the finder's checks, optionally with Basic credentials.
#include <string>

// True with the whole body (cut before its first zero byte). False with an empty body when the
// request fails, times out, delivers nothing, delivers fewer bytes than announced, or exceeds
// 512,000 bytes.
bool HttpGetText(const std::string& url, std::string* body, int timeoutMs, const std::string& user,
                 const std::string& password);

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

// Never follows redirects; safe to call from any thread.
THttpResult HttpGet(const THttpRequest& request);
