#pragma once
// The cameras a LAN search found: one copy of each reply, kept sorted by IP text, and the texts of
// their list rows.
#include <string>
#include <vector>

#include "sdk/ploven/ploven.h"

// The longest device id the list keeps.
inline constexpr size_t kMaxFoundIdChars = 32;

// True when a reply can be listed: a device id of at most 32 characters, a dotted IPv4 address and an
// HTTP port of 1..65535 (texts read within their spans).
bool IsListableReply(const LAN_SEARCH_REPLY& reply);

class CLanFoundList {
  public:
    // Lists a reply unless it is not listable or a listed record has the same device id. It goes before
    // the first record whose IP text is greater byte-wise; equal IP texts keep their arrival order.
    // True when listed.
    bool Add(const LAN_SEARCH_REPLY& reply);
    void Clear() { m_records.clear(); }
    const std::vector<LAN_SEARCH_REPLY>& Records() const { return m_records; }
    size_t Size() const { return m_records.size(); }

  private:
    std::vector<LAN_SEARCH_REPLY> m_records;
};

// The list's columns: 0 check box, 1 "NO.", 2 IP, 3 port, 4 version, 5 MAC, then hidden: 6 gateway, 7 mask,
// 8 and 9 DNS, 10 device id, 11 value A, 12 value B, 13 the further text.
inline constexpr int kFoundColumns = 14;
enum FoundColumn : int {
    kColCheck = 0, kColNumber, kColIp, kColPort, kColVersion, kColMac, kColGateway, kColMask, kColDns1,
    kColDns2, kColDeviceId, kColValueA, kColValueB, kColExtra
};
std::vector<std::string> FoundRowTexts(const LAN_SEARCH_REPLY& reply, int number);
