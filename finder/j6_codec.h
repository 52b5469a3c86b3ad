#pragma once
// J6 family datagrams: an 8-byte header (10 10, command, 0, body length) and fixed bodies around
// a 128-byte identity.
#include <cstdint>
#include <string>
#include <string_view>

#include "finder/dev_info.h"
#include "finder/wire_text.h"

namespace j6 {
constexpr uint16_t kSearch = 0x0F01, kModify = 0x0F02, kGetOther = 0x0F0F, kGetSoftVersion = 0x0F12,
                   kGetWebVersion = 0x0F13, kAnswer = 0x8000;
constexpr size_t kHeader = 8, kIdentity = 128, kExtended = 344;
}  // namespace j6

enum class TJ6Answer { None, Search, Extended, SoftVersion, WebVersion };

// The identity body of a record; false when szMac or szSN is not hex of the right length.
bool BuildIdentity(const TDevInfo& rec, const CWireText& wire, uint8_t body[j6::kIdentity]);
void ParseIdentity(const uint8_t body[j6::kIdentity], const CWireText& wire, TDevInfo* rec);
void ParseOtherParams(const uint8_t block[j6::kExtended], const CWireText& wire, TDevInfo* rec);

std::string BuildJ6Search();
// A get request (0x0F0F, 0x0F12, 0x0F13) for the record's device.
bool BuildJ6Request(uint16_t command, const TDevInfo& rec, const CWireText& wire, std::string* datagram);
// The modify request: the identity as found, then the one wanted. Refuses addresses that are not IPv4.
bool BuildJ6Modify(const TDevInfo& oldRec, const TDevInfo& newRec, const CWireText& wire,
                   std::string* datagram);

// Parses an answer that is present in full; None for anything else (requests, short datagrams,
// a search answer with a non-zero status).
TJ6Answer ParseJ6Answer(std::string_view datagram, const CWireText& wire, TDevInfo* rec);
