/*
 * Checks the binary datagrams of the G family byte by byte: the fixed search, the set request and
 * the two forms of answer. Each datagram has a 23-byte header, with the operation at offset 4 and
 * the body length at offset 15, followed by fields at fixed offsets. The answers are built by one
 * helper, and the tests then cut, pad or patch them to see what the reader accepts. The length in
 * the header and the real size are varied separately, because the reader treats them differently.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "finder/g_codec.h"

namespace {

const CWireText kUtf8("UTF-8");

// An answer with the given body length field, cut or padded to `total` bytes.
std::string Answer(uint32_t body, size_t total) {
    // The buffer starts at no less than 218 bytes, the size of the long form, so the copies below
    // fit even when a much shorter answer is asked for. The cut comes at the end.
    std::string d(std::max<size_t>(total, 218), '\0');
    memcpy(&d[0], "MO_I", 4);
    d[4] = 1;
    // Writes only the low byte of the length, which is enough for bodies up to 255. Larger lengths
    // have to be patched in by the test.
    d[15] = static_cast<char>(body & 0xFF);
    memcpy(&d[23], "DEV0123456789", 13);           // fills its field, no terminator
    const char name[] = "Caf\xC3\xA9 front door";  // UTF-8, 17 bytes
    memcpy(&d[36], name, sizeof name - 1);
    // Address, mask, gateway and DNS server take 4 bytes each from offset 57. The two version
    // groups start at offset 77, and the last two bytes are the port, high byte first: 0x0050 is
    // 80. The 30 bytes end at offset 87, the size of the short form.
    const uint8_t tail[] = {192, 168, 1, 88, 255, 255, 255, 0, 192, 168, 1, 1, 8, 8,    8,
                            8,   0,   0, 0,  0,   3,   2,   0, 1,   1,   0, 4, 7, 0x00, 0x50};
    memcpy(&d[57], tail, sizeof tail);
    // Only the long form has these fields. They begin at offset 87, right where the short form
    // ends.
    if (body == 195) {
        d[87] = 1;
        memcpy(&d[88], "ddns.example", 12);
        memcpy(&d[153], "M12345", 6);
    }
    d.resize(total);
    return d;
}

}  // namespace

TEST(GCodec, SearchIsTheFixed27Bytes) {
    const char expected[] =
        "MO_I\0\0"
        "\0\0\0\0\0\0\0\0\0"
        "\x04\0\0\0"
        "\0\0\0\0"
        "\0\0\0\x01";
    // The length has to be given, because a string built from the literal alone would stop at the
    // first zero byte. The length field says 4: the 27 bytes less the 23 of the header.
    EXPECT_EQ(BuildGSearch(), std::string(expected, 27));
}

TEST(GCodec, SetDatagramLayout) {
    TDevInfo n;
    n.szMac = "DEV0123456789";
    n.szIP = "192.168.1.50";
    n.szSubMask = "255.255.255.0";
    n.szGateway = "192.168.1.1";
    n.szDnsServer = "8.8.4.4";
    n.Port = 80;
    std::string d;
    ASSERT_TRUE(BuildGSet("admin", "1234567890123", n, kUtf8, &d));
    ASSERT_EQ(d.size(), 84u);
    EXPECT_EQ(d.substr(0, 6), std::string("MO_I\x02\0", 6));
    // 0x3D is 61, the 84 bytes less the header, stored low byte first.
    EXPECT_EQ(d.substr(15, 4), std::string("\x3D\0\0\0", 4));
    EXPECT_EQ(d.substr(27, 13), "DEV0123456789");
    EXPECT_EQ(d.substr(40, 13), std::string("admin\0\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(d.substr(53, 13), "1234567890123");  // 13 characters: no terminator
    EXPECT_EQ(d.substr(66, 16),
              std::string("\xC0\xA8\x01\x32\xFF\xFF\xFF\x00\xC0\xA8\x01\x01\x08\x08\x04\x04", 16));
    // The port goes out high byte first, unlike the body length: 80 is 00 50.
    EXPECT_EQ(d.substr(82, 2), std::string("\x00\x50", 2));

    ASSERT_TRUE(BuildGSet("admin", "abcdefghijklmnopqrst", n, kUtf8, &d));
    // A password of 20 characters is cut to the 13 of its field, so it does not run into the
    // address at offset 66.
    EXPECT_EQ(d.substr(53, 13), "abcdefghijklm");

    for (const char* bad : {"1.2.3.300", "", "10.0.0"}) {
        TDevInfo b = n;
        b.szGateway = bad;
        // A refused set leaves the output as it was, so the caller cannot mistake a half-built
        // datagram for a finished one.
        std::string out = "untouched";
        EXPECT_FALSE(BuildGSet("admin", "x", b, kUtf8, &out)) << bad;
        EXPECT_EQ(out, "untouched");
    }
}

// The body length chooses the form: 64 gives 23 + 64 = 87 bytes and 195 gives 23 + 195 = 218. The
// short form has no byte for IpAss and reads as 2, while the long form takes it from offset 87.
TEST(GCodec, AnswersByForm) {
    TDevInfo r;
    ASSERT_TRUE(GetGInfo(Answer(64, 87), kUtf8, &r));
    EXPECT_EQ(r.nDevType, 2);
    EXPECT_EQ(r.szMac, "DEV0123456789");
    EXPECT_EQ(r.szFmtMac, "DEV0123456789");
    EXPECT_EQ(r.szName, "Caf\xC3\xA9 front door");
    EXPECT_EQ(r.szIP, "192.168.1.88");
    EXPECT_EQ(r.szSubMask, "255.255.255.0");
    EXPECT_EQ(r.szGateway, "192.168.1.1");
    EXPECT_EQ(r.szDnsServer, "8.8.8.8");
    EXPECT_EQ(r.szVersion, "3.2.0.1:1.0.4.7");
    EXPECT_EQ(r.Port, 80);
    EXPECT_EQ(r.IpAss, 2);
    EXPECT_EQ(r.szDDnsServer, "");
    EXPECT_EQ(r.nCnt, 5);

    ASSERT_TRUE(GetGInfo(Answer(195, 218), kUtf8, &r));
    EXPECT_EQ(r.IpAss, 1);
    EXPECT_EQ(r.szDDnsServer, "ddns.example");
    EXPECT_EQ(r.szDDnsUser, "M12345");

    // A device name of 21 bytes without a zero byte is taken whole.
    std::string full = Answer(64, 87);
    // 21 bytes fill the field from offset 36 right up to the address at 57, so the reader has to
    // stop at the field's size and not look for a zero.
    memset(&full[36], 'N', 21);
    ASSERT_TRUE(GetGInfo(full, kUtf8, &r));
    EXPECT_EQ(r.szName, std::string(21, 'N'));

    // A trailing surplus is ignored; the fields are read with their sizes.
    EXPECT_TRUE(GetGInfo(Answer(195, 400), kUtf8, &r));
}

TEST(GCodec, DropsWhatIsNotAFullAnswer) {
    // The size agrees with the length field, 23 + 100 = 123, so it is the unknown form that gets
    // this one dropped.
    std::string wrongLength = Answer(100, 123);
    std::string search(BuildGSearch());
    std::string otherOp = Answer(64, 87);
    // 2 is the operation of a set request, not of an answer.
    otherOp[4] = 2;
    std::string notMagic = Answer(64, 87);
    notMagic[0] = 'X';
    TDevInfo r;
    for (const std::string& d : {wrongLength, search, otherOp, notMagic, std::string("MO_I"), std::string()})
        EXPECT_FALSE(GetGInfo(d, kUtf8, &r)) << d.size();
}

// An answer shorter than its form reads as padded with zero bytes.
TEST(GCodec, ShortAnswersReadAsZeroPadded) {
    TDevInfo r;
    // Bytes 57 to 59 survive the cut at 60, which leaves 192.168.1 and a zero. Mask and port lie
    // behind the cut and read as zero.
    ASSERT_TRUE(GetGInfo(Answer(64, 60), kUtf8, &r));
    EXPECT_EQ(r.szMac, "DEV0123456789");
    EXPECT_EQ(r.szIP, "192.168.1.0");  // its last byte was cut
    EXPECT_EQ(r.szSubMask, "0.0.0.0");
    EXPECT_EQ(r.Port, 0);
    // 150 bytes still hold the DDNS server at offset 88 but end before the user at offset 153.
    ASSERT_TRUE(GetGInfo(Answer(195, 150), kUtf8, &r));
    EXPECT_EQ(r.IpAss, 1);
    EXPECT_EQ(r.szDDnsServer, "ddns.example");
    EXPECT_EQ(r.szDDnsUser, "");
    ASSERT_TRUE(GetGInfo(Answer(64, 23), kUtf8, &r));  // the header alone
    EXPECT_EQ(r.szMac, "");
}

TEST(GCodec, HostileBodyLengths) {
    TDevInfo r;
    // 63 and 196 lie just outside the two known lengths. 64 + 0x10000 has 64 in its low bytes, so
    // it is refused only if all four bytes of the field are read.
    for (uint32_t body : {0u, 63u, 196u, 0xFFFFFFFFu, 64u + 0x10000u}) {
        // The datagram is longer than either form, so its size gives no reason to refuse it.
        std::string d = Answer(64, 300);
        d[15] = static_cast<char>(body & 0xFF);
        d[16] = static_cast<char>(body >> 8 & 0xFF);
        d[17] = static_cast<char>(body >> 16 & 0xFF);
        d[18] = static_cast<char>(body >> 24);
        EXPECT_FALSE(GetGInfo(d, kUtf8, &r)) << body;
    }
}
