#pragma once
// G2 family messages: comma-separated texts "TARVIKQUERY,..." and "TARVIKREPLY,...".
#include <string>
#include <string_view>
#include <vector>

#include "finder/dev_info.h"
#include "finder/wire_text.h"

std::string BuildG2Search();
// password bytes XOR key byte (i mod 8); an empty key leaves the bytes as they are.
std::string ScramblePwd(std::string_view password, std::string_view key);

// Authorisation request and set request of one change. False (nothing built) when a value would
// break the comma-separated form (CR, LF, NUL, ",") or an address is not valid IPv4.
bool BuildG2Update(const TDevInfo& newRec, const TDevInfo& oldRec, const std::string& user,
                   const std::string& password, std::string_view key, const CWireText& wire,
                   std::string* authRequest, std::string* setRequest);

// Splits a text into items: "," separates, and outside double quotes so do blanks and control
// characters; a quoted item may hold anything, "" standing for one quote.
std::vector<std::string> SplitCommaText(std::string_view text);

// A search answer's items into a record; false unless it is one with all 17 items.
bool GetG2Info(const std::vector<std::string>& items, TDevInfo* rec);
// An authorisation answer that reports success: an item containing "success" but not "unsuccess".
bool IsG2AuthSuccess(const std::vector<std::string>& items);
