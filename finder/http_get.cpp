#include "finder/http_get.h"

#include <curl/curl.h>

#include <mutex>

#include "finder/cancel_flag.h"
#include "finder/helpers.h"

namespace {

constexpr size_t kMaxBody = 512000;

struct Sink {
    std::string data;
    bool tooLong = false;
    size_t cap = kMaxBody;
};

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The reason text of the last status line among the headers (a 100 Continue comes before it).
size_t Header(char* ptr, size_t size, size_t count, void* user) {
    auto* reason = static_cast<std::string*>(user);
    size_t n = size * count;
    std::string line(ptr, n);
    if (line.rfind("HTTP/", 0) == 0) {
        size_t a = line.find(' ');
        size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        reason->clear();
        if (b != std::string::npos) {
            *reason = line.substr(b + 1);
            while (!reason->empty() && (reason->back() == '\r' || reason->back() == '\n')) reason->pop_back();
        }
    }
    return n;
}

// Ends a transfer whose thread was asked to stop.
int Progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return CancelRequested() ? 1 : 0;
}

// The connection is up and the request goes out next, with no stop check in between: the last
// moment to give up without the peer having seen anything.
int BeforeRequest(void*, char*, char*, int, int) {
    if (CancelRequested()) return CURL_PREREQFUNC_ABORT;
    NoteRequestSent();
    return CURL_PREREQFUNC_OK;
}

size_t Write(char* ptr, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (sink->data.size() + n > sink->cap) {
        sink->data.append(ptr, sink->cap - sink->data.size());
        sink->tooLong = true;
        return 0;  // aborts the transfer
    }
    sink->data.append(ptr, n);
    return n;
}

}  // namespace

THttpResult HttpGet(const THttpRequest& rq) {
    THttpResult result;
    InitCurl();
    CURL* curl = curl_easy_init();
    if (!curl) return result;
    Sink sink;
    sink.cap = rq.bodyCap;
    curl_slist* headers = nullptr;
    if (!rq.user.empty() || !rq.password.empty())
        headers =
            curl_slist_append(headers, ("Authorization: " + BasicAuthValue(rq.user, rq.password)).c_str());
    if (!rq.accept.empty()) headers = curl_slist_append(headers, ("Accept: " + rq.accept).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, rq.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, rq.agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROXY, rq.proxy.c_str());  // "" also ignores proxy variables
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rq.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(rq.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.reason);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, BeforeRequest);
    // A stopped request must not wait for its name lookup to end: the resolver's thread is left to
    // finish on its own (a lookup that is never answered lasts as long as the system's resolver
    // allows). This needs libcurl's threaded resolver, which Debian's has; without it the lookup
    // blocks, and the program's exit says what it left running.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    result.status = static_cast<int>(status);
    result.body = std::move(sink.data);
    if (sink.tooLong)
        result.outcome = THttpOutcome::BodyTooLarge;
    else if (rc == CURLE_OK)
        result.outcome = THttpOutcome::Answered;
    else if (rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_ABORTED_BY_CALLBACK)
        result.outcome = THttpOutcome::TimedOut;
    else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
             rc == CURLE_COULDNT_RESOLVE_PROXY)
        result.outcome = THttpOutcome::Refused;
    else
        result.outcome = THttpOutcome::BadAnswer;
    if (result.outcome != THttpOutcome::Answered && result.outcome != THttpOutcome::BodyTooLarge) {
        result.status = 0;
        result.reason.clear();
    }
    return result;
}

bool HttpGetText(const std::string& url, std::string* body, int timeoutMs, const std::string& user,
                 const std::string& password, const std::string& proxy, const THttpGetFn& get) {
    body->clear();
    THttpRequest rq;
    rq.url = url;
    rq.agent = "MyIP";
    rq.proxy = proxy;
    rq.connectTimeoutMs = timeoutMs;
    rq.timeoutMs = timeoutMs;
    rq.bodyCap = kMaxBody;
    rq.user = user;
    rq.password = password;
    THttpResult r = get(rq);
    // A body past the cap is kept up to it: one read of at most that many bytes.
    bool answered = r.outcome == THttpOutcome::Answered || r.outcome == THttpOutcome::BodyTooLarge;
    if (!answered || r.body.empty()) return false;
    size_t nul = r.body.find('\0');
    if (nul != std::string::npos) r.body.resize(nul);
    *body = std::move(r.body);
    return true;
}
