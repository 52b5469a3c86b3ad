#include "finder/http_get.h"

#include <curl/curl.h>

#include <mutex>

#include "finder/helpers.h"

namespace {

constexpr size_t kMaxBody = 512000;

struct Sink {
    std::string data;
    bool tooLong = false;
};

size_t Write(char* ptr, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (sink->data.size() + n > kMaxBody) {
        sink->tooLong = true;
        return 0;  // aborts the transfer
    }
    sink->data.append(ptr, n);
    return n;
}

}  // namespace

bool HttpGetText(const std::string& url, std::string* body, int timeoutMs, const std::string& user,
                 const std::string& password) {
    body->clear();
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    Sink sink;
    curl_slist* headers = nullptr;
    if (!user.empty() || !password.empty())
        headers = curl_slist_append(headers, ("Authorization: " + BasicAuthValue(user, password)).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "MyIP");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || sink.tooLong || sink.data.empty()) return false;
    size_t nul = sink.data.find('\0');
    if (nul != std::string::npos) sink.data.resize(nul);
    *body = std::move(sink.data);
    return true;
}
