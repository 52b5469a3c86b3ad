/*
 * Builds and reads fixed-layout binary packets: a 23-byte header, then a body whose fields sit at
 * fixed offsets. Header writes the common start, to which BuildGSearch and BuildGSet add their
 * bodies; GetGInfo reverses this for answers. Offsets in the code count from the start of the
 * packet, not of the body.
 */
#include "finder/g_codec.h"

#include <array>
#include <cstring>

#include "finder/helpers.h"
#include "finder/wire_bytes.h"

namespace {
constexpr size_t kHeader = 23;
constexpr size_t kShortBody = 64, kLongBody = 195;

// Header numbers are little-endian: the operation at 4, the body length at 15. Bytes not set here
// stay zero.
std::string Header(uint16_t operation, uint32_t bodyLength) {
    std::string d(kHeader, '\0');
    memcpy(d.data(), "MO_I", 4);
    PutLE16(&d, 4, operation);
    PutLE32(&d, 15, bodyLength);
    return d;
}

std::string VersionText(const uint8_t* v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}
}  // namespace

std::string BuildGSearch() {
    std::string d = Header(0, 4);
    // The explicit length is needed: the literal begins with a zero byte and would otherwise be
    // read as empty.
    d += std::string("\0\0\0\1", 4);
    return d;
}

bool BuildGSet(const std::string& user, const std::string& password, const TDevInfo& newRec,
               const CWireText& wire, std::string* datagram) {
    std::array<uint8_t, 4> ip, mask, gw, dns;
    if (!StrToIPBytes(newRec.szIP, &ip) || !StrToIPBytes(newRec.szSubMask, &mask) ||
        !StrToIPBytes(newRec.szGateway, &gw) || !StrToIPBytes(newRec.szDnsServer, &dns))
        return false;
    // 61 body bytes after the 23 of the header give the 84 of the resize, and the port at 82 fills
    // the last two.
    std::string d = Header(2, 61);
    d.resize(84, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    wire.PutField(p + 27, 13, newRec.szMac);
    wire.PutField(p + 40, 13, user);
    wire.PutField(p + 53, 13, password);
    memcpy(p + 66, ip.data(), 4);
    memcpy(p + 70, mask.data(), 4);
    memcpy(p + 74, gw.data(), 4);
    memcpy(p + 78, dns.data(), 4);
    // The port is big-endian, unlike the numbers in the header.
    PutBE16(&d, 82, newRec.Port);
    *datagram = std::move(d);
    return true;
}

bool GetGInfo(std::string_view answer, const CWireText& wire, TDevInfo* rec) {
    if (answer.substr(0, 4) != "MO_I") return false;
    // The first 279 bytes in a zeroed buffer: a shorter answer reads as padded with zero bytes.
    std::string datagram(answer.substr(0, kHeader + 256));
    datagram.resize(kHeader + 256, '\0');
    if (GetLE16(datagram, 4) != 1) return false;
    uint32_t body = GetLE32(datagram, 15);
    // The long body ends at 23 + 195 = 218, just where the last field read below ends (153 + 65).
    if (body != kShortBody && body != kLongBody) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(datagram.data());
    static const CWireText utf8("UTF-8");

    TDevInfo r;
    r.nDevType = finder_wire::kFamilyG;
    r.IpAss = 2;
    r.szMac = wire.GetField(p + 23, 13);
    r.szFmtMac = NormalizeMac(r.szMac);
    r.szName = utf8.GetField(p + 36, 21);  // names of this family travel as UTF-8
    r.szIP = IPBytesToStr(p + 57);
    r.szSubMask = IPBytesToStr(p + 61);
    r.szGateway = IPBytesToStr(p + 65);
    r.szDnsServer = IPBytesToStr(p + 69);
    r.szVersion = VersionText(p + 77) + ":" + VersionText(p + 81);
    r.Port = GetBE16(datagram, 85);
    // The short body ends at offset 87, so these fields exist only in the long one; otherwise
    // IpAss keeps the 2 set above.
    if (body == kLongBody) {
        r.IpAss = p[87] == 1 ? 1 : 0;
        r.szDDnsServer = wire.GetField(p + 88, 65);
        r.szDDnsUser = wire.GetField(p + 153, 65);
    }
    r.nCnt = 5;
    *rec = std::move(r);
    return true;
}
