/*
 * Checks the J3 family's text protocol, which looks like HTTP: a request or status line, headers,
 * a blank line and a body. An update is built by comparing the new record with the found one, with
 * one command for each group of settings that differs. Answers are accepted by status and client
 * ID and then read as keys at line starts. The tests work on strings alone and cover values that
 * would add lines, answers meant for other clients and oversized fields.
 */
#include <gtest/gtest.h>

#include "finder/j3_codec.h"

namespace {
const CWireText kUtf8("UTF-8");

// Serves as the old record in the update tests, which copy it and change a few fields, so the
// commands that come out can be traced to those fields.
TDevInfo Found() {
    TDevInfo r;
    r.szMultiIP = "J3-0001";
    r.szIP = "192.168.1.60";
    r.szSubMask = "255.255.255.0";
    r.szGateway = "192.168.1.1";
    r.szMac = "00:11:22:33:44:66";
    r.szName = "hall";
    r.Port = 80;
    r.szDDnsUser = "M77";
    r.szDDnsPwd = "old";
    return r;
}

std::string AnswerText(const std::string& body) {
    return "YMS/1.0 200 OK\r\nCSeq:1\r\nClient-ID:0123\r\n\r\n" + body;
}
}  // namespace

TEST(J3Codec, SearchRequest) {
    EXPECT_EQ(
        BuildJ3Search("0123"),
        "SEARCH * YMS/1.0\r\nCSeq:1\r\nClient-ID:0123\r\nAccept-Type:text/YMP\r\nContent-Length:0\r\n\r\n");
}

TEST(J3Codec, CommandsForChangedGroupsOnly) {
    std::vector<std::string> cmds;
    // Two equal records succeed with an empty list: having nothing to send is not an error.
    ASSERT_TRUE(BuildJ3Commands(Found(), Found(), "0123", "admin", "pw", kUtf8, &cmds));
    EXPECT_TRUE(cmds.empty());

    TDevInfo n = Found();
    n.szName = "hall";
    n.szName = "gate";
    ASSERT_TRUE(BuildJ3Commands(n, Found(), "0123", "admin", "pw", kUtf8, &cmds));
    ASSERT_EQ(cmds.size(), 1u);
    // The length 24 covers "dnameset set -name gate." and leaves out the blank line behind it. The
    // login goes out as plain user:password, not as Base64.
    EXPECT_EQ(cmds[0],
              "CMD * YMS/1.0\r\nCSeq:4\r\nClient-ID:0123\r\nAccept-Type:text/YMP\r\nAuthorization:Basic "
              "admin:pw\r\n"
              "Device-ID:J3-0001\r\nContent-Length:24\r\n\r\ndnameset set -name gate.\r\n\r\n");

    n = Found();
    n.szDDnsPwd = "new";
    ASSERT_TRUE(BuildJ3Commands(n, Found(), "0123", "admin", "pw", kUtf8, &cmds));
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_NE(cmds[0].find("CSeq:5\r\n"), std::string::npos);
    // The DDNS command is authorised with the new DDNS user and password and not with the admin
    // login.
    EXPECT_NE(cmds[0].find("Authorization:Basic M77:new\r\n"), std::string::npos);
    // Unlike the name command, this one and the network command count the closing blank line in
    // their length.
    const std::string body = "ddnsset set -fenable on -fport 0 -fuser M77 -fpasswd new -fhost \r\n\r\n";
    EXPECT_NE(cmds[0].find("Content-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body),
              std::string::npos);

    n = Found();
    n.szIP = "192.168.1.61";
    // nCHCount holds the DHCP setting: 1 becomes "-dhcp on" here, and an answer with Dhcp=1 fills
    // the same field. Address and DHCP go out together in the network command, while the port gets
    // a command of its own after it.
    n.nCHCount = 1;
    n.Port = 8080;
    ASSERT_TRUE(BuildJ3Commands(n, Found(), "0123", "admin", "pw", kUtf8, &cmds));
    ASSERT_EQ(cmds.size(), 2u);
    const std::string net =
        "netconf set -ipaddr 192.168.1.61 -netmask 255.255.255.0 -gateway 192.168.1.1 -dhcp on -fdnsip  "
        "-sdnsip "
        " -dnsstat 0 -hwaddr 00:11:22:33:44:66\r\n\r\n";
    EXPECT_NE(cmds[0].find("CSeq:2\r\n"), std::string::npos);
    EXPECT_NE(cmds[0].find("Content-Length:" + std::to_string(net.size()) + "\r\n\r\n" + net),
              std::string::npos);
    EXPECT_NE(cmds[1].find("httpport set -httpport 8080\r\n\r\n"), std::string::npos);
}

TEST(J3Codec, ContentLengthCountsBytesInTheCodePage) {
    TDevInfo n = Found();
    n.szName = "\xE5\xA4\xA7\xE9\x97\xA8";  // two Chinese characters: 6 bytes in UTF-8, 4 in GBK
    std::vector<std::string> cmds;
    ASSERT_TRUE(BuildJ3Commands(n, Found(), "0123", "admin", "pw", CWireText("GBK"), &cmds));
    ASSERT_EQ(cmds.size(), 1u);
    // 19 bytes up to the name, 4 for the name in GBK and 1 for the dot give 24. Counting the UTF-8
    // form would give 26, and the device would wait for bytes that do not come.
    EXPECT_NE(cmds[0].find("Content-Length:24\r\n\r\ndnameset set -name \xB4\xF3\xC3\xC5.\r\n\r\n"),
              std::string::npos);
}

TEST(J3Codec, RefusesValuesThatEndALine) {
    std::vector<std::string> cmds{"kept"};
    // A line break in a value would let its rest pass as a header or command of its own. The plus
    // signs turn the lambdas into function pointers, since the list needs one common type.
    for (auto edit :
         {+[](TDevInfo& n) { n.szName = "a\r\nCSeq:9"; }, +[](TDevInfo& n) { n.szDDnsPwd = "x\ny"; },
          +[](TDevInfo& n) { n.szIP = "1.2.3.300"; }, +[](TDevInfo& n) { n.szGateway = "gw"; }}) {
        TDevInfo n = Found();
        edit(n);
        EXPECT_FALSE(BuildJ3Commands(n, Found(), "0123", "admin", "pw", kUtf8, &cmds));
    }
    EXPECT_FALSE(BuildJ3Commands(Found(), Found(), "0123", "ad\rmin", "pw", kUtf8, &cmds));
    // None of the refused calls touched the list, so a caller does not send part of an update.
    EXPECT_EQ(cmds, std::vector<std::string>{"kept"});
}

TEST(J3Codec, ValuesAreKeysAtLineStarts) {
    // A device named "MASK1" (before its MASK line) does not hide the mask.
    std::string text = AnswerText(
        "Device-ID=J3-0001\r\nDevice-Name=MASK1\r\nIP=10.1.1.5\r\nMASK=255.255.255.0\r\nMAC=00:AA\r\n"
        "Gateway=10.1.1.1\nHttp-Port=81\r\nDhcp=1\r\nDdns=1\r\nDDNS-Port=x\r\n");
    TDevInfo r;
    ASSERT_TRUE(GetJ3Info(text, "0123", &r));
    EXPECT_EQ(r.szMultiIP, "J3-0001");
    EXPECT_EQ(r.szName, "MASK1");
    EXPECT_EQ(r.szIP, "10.1.1.5");
    EXPECT_EQ(r.szSubMask, "255.255.255.0");
    EXPECT_EQ(r.szMac, "00:AA");
    EXPECT_EQ(r.szGateway, "10.1.1.1\nHttp-Port=81");  // a value ended by LF alone runs on to the next CR
    EXPECT_EQ(r.Port, 81);                             // a line after a bare LF still starts a line
    EXPECT_EQ(r.nCHCount, 1);
    EXPECT_EQ(r.IpAss, 1);
    EXPECT_EQ(r.nLoginDDNSInterval, 1);
    EXPECT_TRUE(r.bDnsServerAuto);
    // A key missing from the answer leaves its field empty, and a value that is no number, such as
    // the x of DDNS-Port, reads as 0.
    EXPECT_EQ(r.szDnsServer2, "");
    EXPECT_EQ(r.nDDNSPort, 0);
    EXPECT_EQ(r.nDevType, 6);
    EXPECT_EQ(r.nDnsType, 1);
    EXPECT_EQ(r.nCnt, 8);

    // The record still holds 1 in both fields from the answer before, so the zeros show that they
    // are set again. Only a number counts: "yes" reads as 0.
    ASSERT_TRUE(GetJ3Info(AnswerText("Device-ID=J3-2\r\nDhcp=yes\r\n"), "0123", &r));
    EXPECT_EQ(r.nCHCount, 0);
    EXPECT_EQ(r.IpAss, 0);
}

TEST(J3Codec, DropsAnswersForOthers) {
    TDevInfo r;
    const std::string body = "Device-ID=J3-0001\r\n";
    EXPECT_FALSE(GetJ3Info(AnswerText(body), "9999", &r));
    // An empty client ID matches no answer; it does not stand for any client.
    EXPECT_FALSE(GetJ3Info(AnswerText(body), "", &r));
    EXPECT_FALSE(GetJ3Info("YMS/1.0 401 Unauthorized\r\nClient-ID:0123\r\n\r\n" + body, "0123", &r));
    EXPECT_FALSE(GetJ3Info(AnswerText("Device-Name=x\r\n"), "0123", &r));  // no Device-ID: no row key
    // A search sent to a whole group can come back to its sender. It carries the right client ID,
    // so only its first line tells it from an answer.
    EXPECT_FALSE(GetJ3Info(BuildJ3Search("0123"), "0123", &r));            // our own search
}

TEST(J3Codec, HostileAnswers) {
    TDevInfo r;
    // A value runs to the next CR, at most 256 bytes; a key inside another line is not a key.
    ASSERT_TRUE(GetJ3Info(AnswerText("XDevice-ID=evil\r\nDevice-ID=good\r\nDevice-Name=" +
                                     std::string(1000, 'n') + "\r\nHttp-Port=99999\r\nDdns=-7\r\n"),
                          "0123", &r));
    // The line with XDevice-ID comes first, so a plain text search for the key would have returned
    // evil.
    EXPECT_EQ(r.szMultiIP, "good");
    EXPECT_EQ(r.szName, std::string(256, 'n'));
    // 99999 does not fit a port and becomes 0, whereas the negative Ddns value below is kept as it
    // is.
    EXPECT_EQ(r.Port, 0);
    EXPECT_EQ(r.nLoginDDNSInterval, -7);
    EXPECT_FALSE(r.bDnsServerAuto);
    EXPECT_FALSE(GetJ3Info(AnswerText("Device-ID="), "0123", &r));  // an empty key value names no row
}
