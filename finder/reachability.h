#pragma once
// The wizard's checks of a camera's web page and of its outer address.
#include <functional>
#include <string>

#include "finder/finder_settings.h"
#include "finder/http_get.h"

// An http URL whose host is an IPv4 address or a DNS name, with an optional port (1..65535) and
// path: what the finder opens or requests for a device (an https address too when allowHttps).
bool IsSafeHttpUrl(const std::string& url, bool allowHttps = false);

// The status of an address ("http://" put in front when missing): no status counts as 404; up to
// five attempts, a new one only after a time-out or a bad answer. Reachable unless 400..450.
struct TReachResult {
    bool reachable = false;
    int status = 404;
    int attempts = 0;
};
TReachResult IsUrlReachable(const std::string& address, int timeoutMs, const THttpGetFn& get = HttpGet);

// Whether the outer address answers with a status below 400 (through the DDNS proxy when one is set).
bool CheckOuterAddress(const TFinderSettings& s, const std::string& url, const THttpGetFn& get = HttpGet);
