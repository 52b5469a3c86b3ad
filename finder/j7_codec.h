#pragma once
// J7 family messages: "CTP/1.0" line-based texts.
#include <string>
#include <string_view>
#include <vector>

#include "finder/dev_info.h"

std::string BuildJ7Search();
// The setip command in 7-bit ASCII. False (nothing built) when a value would end a line
// (CR, LF, NUL) or an address is not valid IPv4.
bool BuildJ7SetIP(const TDevInfo& newRec, const std::string& interfaceIP, const std::string& password,
                  std::string* command);

std::vector<std::string> SplitLines(std::string_view text);
// The value of the last line "-key value" (trimmed), empty when no line carries the key.
std::string J7GetValue(const std::vector<std::string>& lines, std::string_view key);
// A search answer (decoded text) into a record.
bool GetJ7Info(std::string_view text, TDevInfo* rec);
// A status answer to a set command (accepted or refused).
bool IsJ7Status(std::string_view text);
