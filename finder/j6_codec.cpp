/*
 * Builds J6 datagrams and reads the answers, all by fixed byte offsets. BuildIdentity and
 * ParseIdentity, with MacAndSerial, are two sides of one 128-byte layout, so an offset changed in
 * one must change in the other. Requests put Header in front of one such body, a modify in front
 * of two. ParseJ6Answer goes the other way: it checks the header, pads the data, and fills a fresh
 * record that reaches the caller only on success.
 */
#include "finder/j6_codec.h"

#include <cstring>

#include "finder/helpers.h"
#include "finder/wire_bytes.h"

namespace {

// The string starts zero-filled, so bytes 4 and 5 stay 0 without being written. The length counts
// the body only: 0 for a search, 128 for a get request, 256 for a modify.
std::string Header(uint16_t command, uint16_t length) {
    std::string d(j6::kHeader, '\0');
    d[0] = d[1] = 0x10;
    PutLE16(&d, 2, command);
    PutLE16(&d, 6, length);
    return d;
}

// Low byte first: the bytes 41 1F read as 0x1F41, which is 8001.
uint16_t LE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void PutLE16At(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// ParseIdentity leaves these two fields alone, so an answer that carries an identity needs both
// calls. The pointer is the start of the identity, not of the datagram.
void MacAndSerial(const uint8_t* identity, TDevInfo* rec) {
    rec->szMac = MacToHex(identity + 88);
    rec->szSN = SerialToHex(identity + 96);
}

}  // namespace

bool BuildIdentity(const TDevInfo& rec, const CWireText& wire, uint8_t body[j6::kIdentity]) {
    // Bytes 94 and 95, between the MAC and the serial, belong to no field; clearing the body first
    // keeps stray stack bytes from going out in them.
    memset(body, 0, j6::kIdentity);
    // The MAC takes bytes 88 to 93 and the serial 96 to 102. On false the body may be partly
    // filled, so callers must drop it.
    if (!HexToBytes(rec.szMac, body + 88, 6) || !HexToBytes(rec.szSN, body + 96, 7)) return false;
    wire.PutField(body + 0, 16, rec.szIP);
    wire.PutField(body + 16, 16, rec.szSubMask);
    wire.PutField(body + 32, 16, rec.szGateway);
    wire.PutField(body + 48, 16, rec.szDnsServer);
    wire.PutField(body + 64, 16, rec.szDnsServer2);
    PutLE16At(body + 80, rec.Port);
    // The field holds two bytes, so only the low 16 bits of the value are sent.
    PutLE16At(body + 82, static_cast<uint16_t>(rec.nDDNSPort & 0xFFFF));
    PutLE16At(body + 84, rec.DataPort);
    PutLE16At(body + 86, rec.MultiPort);
    body[103] = rec.IpAss == 1 ? 1 : 0;
    wire.PutField(body + 104, 24, rec.szName);
    return true;
}

void ParseIdentity(const uint8_t* b, const CWireText& wire, TDevInfo* rec) {
    rec->szIP = wire.GetField(b + 0, 16);
    rec->szSubMask = wire.GetField(b + 16, 16);
    rec->szGateway = wire.GetField(b + 32, 16);
    rec->szDnsServer = wire.GetField(b + 48, 16);
    rec->szDnsServer2 = wire.GetField(b + 64, 16);
    rec->Port = LE16(b + 80);
    rec->nDDNSPort = LE16(b + 82);
    rec->DataPort = LE16(b + 84);
    rec->MultiPort = LE16(b + 86);
    rec->IpAss = b[103] == 1 ? 1 : 0;
    // IpAss turns every value but 1 into 0; this keeps the byte as received. A byte of 2 gives
    // IpAss 0 and a one-character string holding 2, and a zero byte still gives a string of length
    // one.
    rec->szPPPoeUser = std::string(1, static_cast<char>(b[103]));
    rec->szName = wire.GetField(b + 104, 24);
    rec->nCnt = 10;
}

// Offsets count from the block behind the identity, not from the datagram. The last field read
// ends at 328, so the final 16 of the block's 344 bytes are not looked at. The MAC is not in this
// block; the caller takes it from the identity.
void ParseOtherParams(const uint8_t* e, const CWireText& wire, TDevInfo* rec) {
    rec->szAcc = wire.GetField(e + 0, 6);
    rec->szDDnsServer = wire.GetField(e + 6, 30);
    rec->szMultiIP = wire.GetField(e + 36, 32);
    rec->nResolution = LE16(e + 68);
    rec->nLoginDDNSInterval = LE16(e + 70);
    rec->szDDnsHost = wire.GetField(e + 72, 64);
    rec->szDDnsUser = wire.GetField(e + 136, 64);
    rec->szDDnsPwd = wire.GetField(e + 200, 64);
    rec->szPPPoePwd = wire.GetField(e + 264, 32);
    rec->szFmtMac = wire.GetField(e + 296, 32);
    rec->nDevType = finder_wire::kFamilyJ6;
    rec->nCnt = 5;
}

std::string BuildJ6Search() {
    return Header(j6::kSearch, 0);
}

// On false the caller's datagram stays as it was; on success it is 8 + 128 = 136 bytes.
bool BuildJ6Request(uint16_t command, const TDevInfo& rec, const CWireText& wire, std::string* datagram) {
    uint8_t body[j6::kIdentity];
    if (!BuildIdentity(rec, wire, body)) return false;
    *datagram = Header(command, j6::kIdentity) + std::string(reinterpret_cast<char*>(body), j6::kIdentity);
    return true;
}

bool BuildJ6Modify(const TDevInfo& oldRec, const TDevInfo& newRec, const CWireText& wire,
                   std::string* datagram) {
    // Only the wanted addresses are checked. The old identity has to go out as the device reported
    // it, whatever its addresses are.
    if (!HasValidSetAddresses(newRec)) return false;
    uint8_t oldBody[j6::kIdentity], newBody[j6::kIdentity];
    if (!BuildIdentity(oldRec, wire, oldBody) || !BuildIdentity(newRec, wire, newBody)) return false;
    *datagram = Header(j6::kModify, 2 * j6::kIdentity) +
                std::string(reinterpret_cast<char*>(oldBody), j6::kIdentity) +
                std::string(reinterpret_cast<char*>(newBody), j6::kIdentity);
    return true;
}

TJ6Answer ParseJ6Answer(std::string_view answer, const CWireText& wire, TDevInfo* rec) {
    std::string d(answer);
    if (d.size() < j6::kHeader || static_cast<uint8_t>(d[0]) != 0x10 || static_cast<uint8_t>(d[1]) != 0x10)
        return TJ6Answer::None;
    // A datagram without a body, such as the search request built above, stops here. The length
    // field is not compared with the real size.
    if (GetLE16(d, 6) == 0) return TJ6Answer::None;
    uint16_t command = GetLE16(d, 2);
    size_t need;
    switch (command) {
        case j6::kAnswer | j6::kSearch:
            need = 140;
            break;
        case j6::kAnswer | j6::kGetOther:
            need = 480;
            break;
        case j6::kAnswer | j6::kGetSoftVersion:
        case j6::kAnswer | j6::kGetWebVersion:
            need = 152;
            break;
        default:
            return TJ6Answer::None;
    }
    // The reads below use fixed offsets, and this keeps them inside the buffer. The sizes are
    // sums: 140 is header 8, status 4, identity 128; 480 is 8 + 128 + 344; 152 is 8 + 128 + 16.
    // The pointer must be taken after the resize, which may move the data.
    if (d.size() < need) d.resize(need, '\0');  // a shorter answer reads as padded with zero bytes
    const auto* p = reinterpret_cast<const uint8_t*>(d.data());
    TDevInfo r;
    switch (command) {
        case j6::kAnswer | j6::kSearch:
            // Only the search answer has a status in front of its identity, which therefore starts
            // at 12 instead of 8.
            if (GetLE16(d, 8) != 0) return TJ6Answer::None;
            r.nDevType = finder_wire::kFamilyJ6;
            MacAndSerial(p + 12, &r);
            ParseIdentity(p + 12, wire, &r);
            *rec = std::move(r);
            return TJ6Answer::Search;
        case j6::kAnswer | j6::kGetOther:
            MacAndSerial(p + 8, &r);
            ParseOtherParams(p + 136, wire, &r);
            *rec = std::move(r);
            return TJ6Answer::Extended;
        // Just the two version commands get past the first switch. They share one layout, with the
        // 16-byte version text at 8 + 128 = 136; the web version is stored in szPwd, where the
        // list code looks for it.
        default: {
            MacAndSerial(p + 8, &r);
            ParseIdentity(p + 8, wire, &r);
            bool soft = command == (j6::kAnswer | j6::kGetSoftVersion);
            (soft ? r.szVersion : r.szPwd) = wire.GetField(p + 136, 16);
            *rec = std::move(r);
            return soft ? TJ6Answer::SoftVersion : TJ6Answer::WebVersion;
        }
    }
}
