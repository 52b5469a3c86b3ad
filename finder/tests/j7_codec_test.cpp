/*
 * Checks the text protocol of the J7 family: the search request, the setip command, and the
 * parsing of search and status answers. Commands are compared as whole strings, so line order,
 * line ends and Content-Length are all fixed. Answers are fed to GetJ7Info as literal text with
 * missing, odd or out-of-range values, to pin down which defaults a record gets and when no record
 * is produced.
 */
#include <gtest/gtest.h>

#include "finder/j7_codec.h"

namespace {
// The name ends in a two-byte UTF-8 character, which the command carries as a single question
// mark. IpAss 2 must give -dhcpen 0, while 1 gives -dhcpen 1.
TDevInfo Wanted() {
    TDevInfo r;
    r.szSN = "SN01";
    r.IpAss = 2;
    r.szIP = "192.168.1.80";
    r.szSubMask = "255.255.255.0";
    r.szGateway = "192.168.1.1";
    r.szName = "Caf\xC3\xA9";
    r.szDnsServer = "8.8.8.8";
    r.szMac = "00:11:22:33:44:77";
    r.Port = 81;
    return r;
}
}  // namespace

TEST(J7Codec, SearchRequest) {
    EXPECT_EQ(BuildJ7Search(), "SEARCH * CTP/1.0\r\nFrom:0.0.0.0\r\n");
    EXPECT_EQ(BuildJ7Search().size(), 32u);
}

TEST(J7Codec, SetIpCommand) {
    std::string cmd;
    ASSERT_TRUE(BuildJ7SetIP(Wanted(), "192.168.1.79", "pw", &cmd));
    const std::string body =
        "-sn SN01\r\n-interface 192.168.1.79\r\n-pswd pw\r\n-dhcpen 0\r\n-ip 192.168.1.80\r\n"
        "-netmask 255.255.255.0\r\n-defgw 192.168.1.1\r\n-name Caf?\r\n-mdns 8.8.8.8\r\n-sdns \r\n"
        "-mac 00:11:22:33:44:77\r\n-port 81\r\n\r\n";
    // Content-Length counts the body up to and including its closing blank line.
    EXPECT_EQ(cmd, "CMD setip CTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);

    TDevInfo dhcp = Wanted();
    dhcp.IpAss = 1;
    ASSERT_TRUE(BuildJ7SetIP(dhcp, "192.168.1.79", "pw", &cmd));
    EXPECT_NE(cmd.find("-dhcpen 1\r\n"), std::string::npos);

    TDevInfo bad = Wanted();
    // Each option is one line, so a line break inside a value would begin another option, here a
    // second -ip. The builder refuses the whole command instead of altering the value.
    bad.szName = "x\r\n-ip 6.6.6.6";
    EXPECT_FALSE(BuildJ7SetIP(bad, "192.168.1.79", "pw", &cmd));
    EXPECT_FALSE(BuildJ7SetIP(Wanted(), "192.168.1.300", "pw", &cmd));
    EXPECT_FALSE(BuildJ7SetIP(Wanted(), "192.168.1.79", "p\nw", &cmd));
}

TEST(J7Codec, SearchAnswerValues) {
    // The text mixes CR LF, a lone LF and a lone CR as line ends, and pads the name with spaces.
    // -macx must not be taken for -mac, and -mdns has no value at all.
    const std::string text =
        "REPLY * CTP/1.0\r\n-name  Porch cam \r\n-sn SN01\r\n-ip 10.0.0.5\r\n-netmask 255.0.0.0\r\n"
        "-ddn ddns.example\r\n-ddnsuser M5\r\n-ddnspswd secret\r\n-gw 10.0.0.1\n-dhcpen 257\r-mac 00:AA\r\n"
        "-macx nope\r\n-mdns\r\n";
    TDevInfo r;
    ASSERT_TRUE(GetJ7Info(text, &r));
    EXPECT_EQ(r.szName, "Porch cam");
    EXPECT_EQ(r.szIP, "10.0.0.5");
    // No -portctp line was given, so this is the default port.
    EXPECT_EQ(r.Port, 8001);
    EXPECT_EQ(r.szDDnsServer, "ddns.example");
    EXPECT_EQ(r.szDDnsUser, "M5");
    EXPECT_EQ(r.szDDnsPwd, "secret");
    EXPECT_EQ(r.szGateway, "10.0.0.1");
    EXPECT_EQ(r.IpAss, 1);  // low 8 bits of 257
    EXPECT_EQ(r.szMac, "00:AA");
    EXPECT_EQ(r.szDnsServer, "");
    EXPECT_EQ(r.nDevType, 3);
    EXPECT_EQ(r.nCnt, 5);

    // The later, unreadable value resets the port to 8001 rather than leaving the earlier 88 in
    // place.
    ASSERT_TRUE(GetJ7Info("REPLY * CTP/1.0\r\n-mac 1\r\n-portctp 88\r\n-portctp x\r\n", &r));
    EXPECT_EQ(r.Port, 8001);  // the last line wins
    EXPECT_FALSE(GetJ7Info(BuildJ7Search(), &r));
    EXPECT_FALSE(GetJ7Info("CTP/1.0 200 OK\r\n", &r));
    EXPECT_FALSE(GetJ7Info("REPLY * CTP/1.0\r\n-name x\r\n", &r));  // no MAC: no row key
}

TEST(J7Codec, StatusAnswers) {
    EXPECT_TRUE(IsJ7Status("CTP/1.0 200 OK\r\n\r\n"));
    EXPECT_TRUE(IsJ7Status("CTP/1.0 401 Unauthorized\r\n"));
    EXPECT_FALSE(IsJ7Status("CTP/1.0 500 Error\r\n"));
    std::string cmd;
    ASSERT_TRUE(BuildJ7SetIP(Wanted(), "192.168.1.79", "pw", &cmd));
    // The command's first line also contains CTP/1.0, but a status answer has to begin with it.
    EXPECT_FALSE(IsJ7Status(cmd));
}

TEST(J7Codec, HostileAnswers) {
    struct Case {
        const char* lines;
        bool ok;
        int port;
        int ipAss;
    } cases[] = {
        {"-mac A\r\n-portctp 70000\r\n-dhcpen -1\r\n", true, 8001, 255},
        {"-mac A\r\n-portctp 81x\r\n-dhcpen 1.5\r\n", true, 8001, 0},
        {"-mac\r\n-portctp 81\r\n", false, 0, 0},  // no MAC value: no row key
        {"-mac A\r\n-portctp\t81 \r\n", true, 8001, 0},
    };
    for (const Case& c : cases) {
        TDevInfo r;
        ASSERT_EQ(GetJ7Info(std::string("REPLY * CTP/1.0\r\n") + c.lines, &r), c.ok) << c.lines;
        // Without a record there is nothing to compare; the zeros in such a row are fillers.
        if (!c.ok) continue;
        EXPECT_EQ(r.Port, c.port) << c.lines;
        EXPECT_EQ(r.IpAss, c.ipAss) << c.lines;
    }
}
