/*
 * Checks the bytes of the J6 search, query and modify datagrams and the records read back from
 * answers. Expected requests are written out byte by byte, so field offsets and byte order are
 * pinned independently of the builder. Answers go the other way: Datagram makes a zeroed packet
 * with a valid header, Identity supplies the 128-byte device block from the builder, and a test
 * pastes the block in and alters single bytes before parsing. The answer tests therefore depend on
 * BuildIdentity as well as on the parser.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "finder/j6_codec.h"

namespace {
const CWireText kUtf8("UTF-8");

// The base record that tests copy and alter. nDDNSPort is deliberately wider than 16 bits: only
// its low half fits on the wire, so 0x12345 comes back as 0x2345.
TDevInfo Found() {
    TDevInfo r;
    r.szMac = "001A2B3C4D5E";
    r.szSN = "20240600000001";
    r.szIP = "192.168.1.70";
    r.szSubMask = "255.255.255.0";
    r.szGateway = "192.168.1.1";
    r.Port = 80;
    r.DataPort = 5000;
    r.MultiPort = 9000;
    r.nDDNSPort = 0x12345;
    r.IpAss = 1;
    r.szName = "yard";
    return r;
}

// The explicit size keeps the zero bytes inside the block; a string built from a bare pointer
// would end at the first one.
std::string Identity(const TDevInfo& r) {
    uint8_t body[j6::kIdentity];
    EXPECT_TRUE(BuildIdentity(r, kUtf8, body));
    return std::string(reinterpret_cast<char*>(body), sizeof body);
}

// Header fields are little-endian, and the length counts what follows the 8-byte header.
// Datagram(0x8F01, 140) starts 10 10 01 8F and holds 132 (0x84) in bytes 6 and 7. total must be at
// least 8, or the subtraction wraps.
std::string Datagram(uint16_t command, size_t total) {
    std::string d(total, '\0');
    d[0] = d[1] = 0x10;
    d[2] = static_cast<char>(command & 0xFF);
    d[3] = static_cast<char>(command >> 8);
    d[6] = static_cast<char>((total - 8) & 0xFF);
    d[7] = static_cast<char>((total - 8) >> 8);
    return d;
}
}  // namespace

TEST(J6Codec, Requests) {
    EXPECT_EQ(BuildJ6Search(), std::string("\x10\x10\x01\x0F\0\0\0\0", 8));

    std::string d;
    TDevInfo lower = Found();
    // Lower-case hex digits must pack into the same six bytes as upper-case ones.
    lower.szMac = "001a2b3c4d5e";
    ASSERT_TRUE(BuildJ6Request(j6::kGetOther, lower, kUtf8, &d));
    ASSERT_EQ(d.size(), 136u);
    EXPECT_EQ(d.substr(0, 8), std::string("\x10\x10\x0F\x0F\0\0\x80\0", 8));
    EXPECT_EQ(d.substr(8 + 88, 6), std::string("\x00\x1A\x2B\x3C\x4D\x5E", 6));
    // The 14 serial digits are packed two to a byte, so the text "20240600000001" becomes seven
    // bytes starting 20 24 06.
    EXPECT_EQ(d.substr(8 + 96, 7), std::string("\x20\x24\x06\x00\x00\x00\x01", 7));
    // Four little-endian 16-bit ports in the order Port, nDDNSPort, DataPort, MultiPort: 80 is 50
    // 00, the cut 0x2345 is 45 23, 5000 is 88 13 and 9000 is 28 23.
    EXPECT_EQ(d.substr(8 + 80, 8), std::string("\x50\x00\x45\x23\x88\x13\x28\x23", 8));
    EXPECT_EQ(d[8 + 103], 1);

    TDevInfo n = Found();
    n.szIP = "192.168.1.71";
    ASSERT_TRUE(BuildJ6Modify(Found(), n, kUtf8, &d));
    ASSERT_EQ(d.size(), 264u);
    // A modify carries the old identity followed by the new one, so the length is 2 * 128 = 256,
    // stored as 00 01.
    EXPECT_EQ(d.substr(6, 2), std::string("\x00\x01", 2));
    EXPECT_EQ(d.substr(8, 128), Identity(Found()));
    EXPECT_EQ(d.substr(136, 128), Identity(n));

    // The text would fit its field, so it is refused for the octet 300 and not for its length.
    n.szIP = "1.2.3.300";
    EXPECT_FALSE(BuildJ6Modify(Found(), n, kUtf8, &d));
    TDevInfo badMac = Found();
    badMac.szMac = "00:1A:2B:3C:4D:5E";
    EXPECT_FALSE(BuildJ6Request(j6::kGetOther, badMac, kUtf8, &d));
}

// A 30-character name is cut to the 24 bytes of its field, which leaves no room for a terminating
// zero. The parser must then stop at the field's end by itself.
TEST(J6Codec, NamesFillTheirField) {
    TDevInfo r = Found();
    r.szName = std::string(30, 'n');
    std::string id = Identity(r);
    EXPECT_EQ(id.substr(104, 24), std::string(24, 'n'));
    TDevInfo back;
    ParseIdentity(reinterpret_cast<const uint8_t*>(id.data()), kUtf8, &back);
    EXPECT_EQ(back.szName, std::string(24, 'n'));
}

TEST(J6Codec, Answers) {
    std::string search = Datagram(0x8F01, 140);
    std::string id = Identity(Found());
    // A search answer has four bytes between header and identity, so the block starts at 12; the
    // extended and version answers have it at 8.
    search.replace(12, 128, id);
    TDevInfo r;
    ASSERT_EQ(ParseJ6Answer(search, kUtf8, &r), TJ6Answer::Search);
    EXPECT_EQ(r.nDevType, 7);
    EXPECT_EQ(r.szMac, "001A2B3C4D5E");
    EXPECT_EQ(r.szSN, "20240600000001");
    EXPECT_EQ(r.szIP, "192.168.1.70");
    EXPECT_EQ(r.Port, 80);
    EXPECT_EQ(r.nDDNSPort, 0x2345);
    EXPECT_EQ(r.DataPort, 5000);
    EXPECT_EQ(r.MultiPort, 9000);
    EXPECT_EQ(r.IpAss, 1);
    EXPECT_EQ(r.szPPPoeUser, std::string(1, '\1'));
    EXPECT_EQ(r.szName, "yard");
    EXPECT_EQ(r.nCnt, 10);

    std::string refused = search;
    // Byte 8, the first after the header, must be zero here: the same datagram with a 1 in it
    // yields no record.
    refused[8] = 1;
    EXPECT_EQ(ParseJ6Answer(refused, kUtf8, &r), TJ6Answer::None);

    std::string ext = Datagram(0x8F0F, 480);
    ext.replace(8, 128, id);
    memcpy(&ext[136 + 6], "ddns.example", 12);
    // Offsets in this block are relative to 136, which is the 8-byte header plus the 128-byte
    // identity.
    ext[136 + 68] = 0x10;
    memcpy(&ext[136 + 136], "M900", 4);
    memcpy(&ext[136 + 296], std::string(32, 'F').data(), 32);
    TDevInfo e;
    ASSERT_EQ(ParseJ6Answer(ext, kUtf8, &e), TJ6Answer::Extended);
    EXPECT_EQ(e.szMac, "001A2B3C4D5E");
    EXPECT_EQ(e.szDDnsServer, "ddns.example");
    EXPECT_EQ(e.nResolution, 0x10);
    EXPECT_EQ(e.szDDnsUser, "M900");
    EXPECT_EQ(e.szFmtMac, std::string(32, 'F'));
    EXPECT_EQ(e.szIP, "");  // the extended answer carries only MAC, serial and its block
    EXPECT_EQ(e.nCnt, 5);

    std::string ver = Datagram(0x8F13, 152);
    ver.replace(8, 128, id);
    memcpy(&ver[136], "WEB-1.0.7", 9);
    ASSERT_EQ(ParseJ6Answer(ver, kUtf8, &e), TJ6Answer::WebVersion);
    EXPECT_EQ(e.szPwd, "WEB-1.0.7");
    // Changing the low command byte turns 0x8F13 into 0x8F12. The same text then lands in
    // szVersion, where the web version went to szPwd.
    ver[2] = 0x12;
    ASSERT_EQ(ParseJ6Answer(ver, kUtf8, &e), TJ6Answer::SoftVersion);
    EXPECT_EQ(e.szVersion, "WEB-1.0.7");
}

TEST(J6Codec, DropsShortForeignAndOwnDatagrams) {
    TDevInfo r;
    std::string zeroLength = Datagram(0x8F01, 140);
    zeroLength[6] = zeroLength[7] = 0;
    std::string own;
    ASSERT_TRUE(BuildJ6Request(j6::kGetSoftVersion, Found(), kUtf8, &own));
    // Covers a zero length field, a command that is not parsed, the finder's own two kinds of
    // request, which a broadcast socket can hear back, and a packet too short for a header.
    for (const std::string& d :
         {zeroLength, Datagram(0x8F02, 264), BuildJ6Search(), own, std::string("\x10\x10", 2)})
        EXPECT_EQ(ParseJ6Answer(d, kUtf8, &r), TJ6Answer::None) << d.size();
}

// An answer shorter than its command's fixed size reads as padded with zero bytes.
TEST(J6Codec, ShortAnswersReadAsZeroPadded) {
    std::string search = Datagram(0x8F01, 140);
    search.replace(12, 128, Identity(Found()));
    // 110 bytes leave 98 of the identity: the MAC at 88 to 93 is whole, while the name at 104 is
    // gone. The length field is rewritten below to agree with the new size.
    search.resize(110);  // the addresses and the MAC, not the name
    search[6] = static_cast<char>(110 - 8);
    TDevInfo r;
    ASSERT_EQ(ParseJ6Answer(search, kUtf8, &r), TJ6Answer::Search);
    EXPECT_EQ(r.szIP, "192.168.1.70");
    EXPECT_EQ(r.szMac, "001A2B3C4D5E");
    EXPECT_EQ(r.szName, "");
    EXPECT_EQ(ParseJ6Answer(Datagram(0x8F0F, 300), kUtf8, &r), TJ6Answer::Extended);
    EXPECT_EQ(ParseJ6Answer(Datagram(0x8F12, 151), kUtf8, &r), TJ6Answer::SoftVersion);
    EXPECT_EQ(r.szVersion, "");
}

TEST(J6Codec, OversizedAndUnterminatedFields) {
    std::string d = Datagram(0x8F01, 140);
    memset(&d[12], '7', 16);  // an IP text that fills its field
    memset(&d[12 + 104], 'n', 24);
    // The name ends at byte 140, exactly where the x bytes begin, so reading one byte too far
    // would show up in szName.
    d += std::string(884, 'x');  // trailing bytes beyond the fixed layout
    TDevInfo r;
    ASSERT_EQ(ParseJ6Answer(d, kUtf8, &r), TJ6Answer::Search);
    EXPECT_EQ(r.szIP, std::string(16, '7'));
    EXPECT_EQ(r.szName, std::string(24, 'n'));
    EXPECT_EQ(r.szSubMask, "");
}
