#pragma once
// The four requests to the DDNS service, their answers and the reasons a check shows. Values are
// percent-encoded; a value with CR, LF or NUL, or a host that is not an IPv4 address or a DNS
// name, builds no URL.
#include <functional>
#include <string>

#include "finder/finder_lang.h"
#include "finder/finder_settings.h"
#include "finder/http_get.h"

bool IsHostName(const std::string& host);  // IPv4 text or DNS name
std::string PercentEncode(const std::string& value);

// False (and no URL) when a value is refused.
bool DdnsUpdateUrl(const std::string& server, uint16_t port, const std::string& user, const std::string& pwd,
                   int verType, int language, std::string* url);
// An empty password goes as one blank ("%20").
bool DdnsCheckUrl(const std::string& server, uint16_t port, const std::string& user, const std::string& pwd,
                  std::string* url);
bool DdnsOnlineUrl(const std::string& host, uint16_t port, const std::string& id, std::string* url);
bool DdnsAuthUrl(const std::string& host, uint16_t port, const std::string& id, const std::string& pwd,
                 std::string* url);
// The query host of an outer address: "user" joined to the text from its first "."; "" without one.
std::string DdnsQueryHost(const std::string& outerAddress);

enum class TDdnsCheck { Passed, Expired, NoAuth, NoId, Disabled, NoAnswer, CannotConnect };
enum class TDdnsOnline { Online, NoId, AskAuth, Unknown, CannotConnect };
enum class TDdnsAuth { NotLoggedIn, NoId, WrongPassword, Unknown, CannotConnect };

// An answer counts only with a status below 400 and a body: otherwise NoAnswer (or CannotConnect
// when nothing came back).
TDdnsCheck ClassifyDdnsCheck(const THttpResult& r);
bool IsDdnsUpdated(const THttpResult& r);                 // exactly "Update-OK"
TDdnsOnline ClassifyDdnsOnline(const std::string& body);  // "" is CannotConnect
TDdnsAuth ClassifyDdnsAuth(const std::string& body);
// The reason a failed check shows after the failure line ("" for Passed).
std::string DdnsCheckReason(TDdnsCheck c, TFinderLang lang);

// The requests, blocking (run them on a worker). The service's requests go through the DDNS proxy.
TDdnsCheck CheckDdnsAccount(const TFinderSettings& s, const std::string& server, const std::string& user,
                            const std::string& pwd);
bool UpdateDdnsAddress(const TFinderSettings& s, const std::string& server, const std::string& user,
                       const std::string& pwd, int verType, int language);

// The advanced form's check of a device's outer address (text queries, HttpGetText): the online query to the host made of
// "user" and the address's domain, then, when the service says the device is offline, the account
// query. NoDomain: the address holds no "." (nothing is asked).
enum class TDdnsState { Online, NoId, NotLoggedIn, WrongPassword, Unknown, CannotConnect, NoDomain };
TDdnsState CheckDdnsState(const TFinderSettings& s, const std::string& outerAddress, const std::string& id,
                          const std::string& pwd, const THttpGetFn& get = HttpGet);
// The name of the advanced form's message for a state ("" for NoDomain).
const char* DdnsStateMessage(TDdnsState state);
