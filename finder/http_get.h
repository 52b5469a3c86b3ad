#pragma once
// A plain HTTP GET for the finder's checks, optionally with Basic credentials.
#include <string>

// True with the whole body (cut before its first zero byte). False with an empty body when the
// request fails, times out, delivers nothing, delivers fewer bytes than announced, or exceeds
// 512,000 bytes.
bool HttpGetText(const std::string& url, std::string* body, int timeoutMs, const std::string& user,
                 const std::string& password);
