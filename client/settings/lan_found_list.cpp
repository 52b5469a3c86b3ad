/*
 * Filters search replies, keeps one record per device id in the order of the IP texts, and turns a
 * record into the texts of its row. Add passes a reply through IsListableReply before it looks at
 * the records held. The character arrays of a reply are read through FIELD, which hands over the
 * array's size as the limit.
 */
#include "client/settings/lan_found_list.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "platform/text_convert.h"

// Needs the array itself: with a pointer, sizeof would give the pointer's size.
#define FIELD(f) FieldText((f), sizeof(f))

namespace {

bool IsDottedIpv4(const std::string& text) {
    in_addr a{};
    return !text.empty() && inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool IsPortText(const std::string& text) {
    // Five digits at most keep atoi within int: 99999 still converts and then fails the range
    // test.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}

}  // namespace

bool IsListableReply(const LAN_SEARCH_REPLY& r) {
    return FIELD(r.deviceId).size() <= kMaxFoundIdChars && IsDottedIpv4(FIELD(r.net.ip)) &&
           IsPortText(FIELD(r.httpPort));
}

bool CLanFoundList::Add(const LAN_SEARCH_REPLY& reply) {
    if (!IsListableReply(reply)) return false;
    const std::string id = FIELD(reply.deviceId);
    const std::string ip = FIELD(reply.net.ip);
    auto at = m_records.end();
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (FIELD(it->deviceId) == id) return false;
        if (at == m_records.end() && FIELD(it->net.ip) > ip) at = it;
    }
    m_records.insert(at, reply);
    return true;
}

std::vector<std::string> FoundRowTexts(const LAN_SEARCH_REPLY& r, int number) {
    std::vector<std::string> t(kFoundColumns);
    t[kColNumber] = std::to_string(number);
    t[kColIp] = FIELD(r.net.ip);
    t[kColPort] = FIELD(r.httpPort);
    t[kColVersion] = FIELD(r.version);
    t[kColMac] = FIELD(r.net.mac);
    t[kColGateway] = FIELD(r.net.gateway);
    t[kColMask] = FIELD(r.net.mask);
    t[kColDns1] = FIELD(r.net.dns1);
    t[kColDns2] = FIELD(r.net.dns2);
    t[kColDeviceId] = FIELD(r.deviceId);
    t[kColValueA] = std::to_string(r.net.valueA);
    t[kColValueB] = std::to_string(r.net.valueB);
    t[kColExtra] = FIELD(r.extra);
    return t;
}
