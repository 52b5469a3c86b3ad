#pragma once
// J3 family messages: "YMS/1.0" line-based texts over multicast.
#include <string>
#include <string_view>
#include <vector>

#include "finder/dev_info.h"
#include "finder/wire_text.h"

std::string BuildJ3Search(const std::string& clientId);

// The commands (netconf, httpport, dnameset, ddnsset, in that order) for the groups of values
// that differ between newRec and oldRec, encoded for the wire. False (nothing built) when a value
// would end a line (CR, LF, NUL) or an address is not valid IPv4.
bool BuildJ3Commands(const TDevInfo& newRec, const TDevInfo& oldRec, const std::string& clientId,
                     const std::string& user, const std::string& password, const CWireText& wire,
                     std::vector<std::string>* commands);

// The value of a "key=value" line (the key at the start of a line), up to the next CR.
std::string J3GetValue(std::string_view text, std::string_view key);
// An answer (decoded text) for this client ID, with a Device-ID, into a record.
bool GetJ3Info(std::string_view text, const std::string& clientId, TDevInfo* rec);
