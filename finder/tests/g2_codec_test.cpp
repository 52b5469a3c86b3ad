/*
 * Checks the comma-separated text protocol of the G2 family, from building an update to reading
 * the answers. An update becomes two texts, an authorisation query and a set query. An answer is
 * first split into items, and the readers then pick fields by item position, so a wrong split
 * shifts the fields behind it. The functions under test work on strings alone, without sockets or
 * shared state, and each test can run by itself.
 */
#include <gtest/gtest.h>

#include "finder/g2_codec.h"

namespace {
const CWireText kUtf8("UTF-8");
// Byte i of the key is i + 1, which makes the scrambled values below easy to work out by hand.
const std::string kKey("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

TDevInfo Found() {
    TDevInfo r;
    r.szMac = "00:11:22:33:44:55";
    r.szName = "door";
    r.szIP = "192.168.1.88";
    return r;
}
}  // namespace

TEST(G2Codec, ScrambleCyclesTheKey) {
    // Each character is XORed with one key byte: 'a' is 0x61, so 0x61 ^ 0x01 gives 0x60, the
    // backquote, and 0x61 ^ 0x02 gives 0x63, 'c'.
    EXPECT_EQ(ScramblePwd("aaaaaaaaa", kKey), "`cbedgfi`");  // key bytes 0..7, then 0 again
    std::string s = ScramblePwd("123456789", kKey);
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[8], static_cast<char>('9' ^ 0x01));
    // XOR with the same key undoes itself, so one function both scrambles and restores.
    EXPECT_EQ(ScramblePwd(s, kKey), "123456789");
}

TEST(G2Codec, UpdateBuildsAuthorisationAndSet) {
    TDevInfo oldRec = Found(), n = Found();
    n.szIP = "192.168.1.90";
    n.Port = 81;
    n.szSubMask = "255.255.255.0";
    n.szGateway = "192.168.1.1";
    n.szName = "gate";
    n.szDnsServer = "8.8.8.8";
    std::string auth, set;
    ASSERT_TRUE(BuildG2Update(n, oldRec, "admin", "pw", kKey, kUtf8, &auth, &set));
    // The authorisation carries the new name, gate and not door, and the scrambled password. The
    // set query below carries the same password in plain form.
    EXPECT_EQ(auth, "TARVIKQUERY,3,00:11:22:33:44:55,gate,admin," + ScramblePwd("pw", kKey));
    EXPECT_EQ(set,
              "TARVIKQUERY,9,00:11:22:33:44:55,00:11:22:33:44:55,192.168.1.90:81,255.255.255.0,192.168.1.1,"
              "gate,null,null,8.8.8.8,,admin,pw,");
}

// Values are joined with commas and without quoting, so a comma inside one would move the items
// after it, and a CR or LF would break up the text. The builder returns false for these and for
// addresses that are not dotted quads.
TEST(G2Codec, UpdateRefusesValuesThatBreakTheItems) {
    struct Case {
        const char* what;
        void (*edit)(TDevInfo&, std::string& user, std::string& pwd);
    } cases[] = {
        {"comma in name", [](TDevInfo& n, std::string&, std::string&) { n.szName = "a,b"; }},
        {"CR in name", [](TDevInfo& n, std::string&, std::string&) { n.szName = "a\rb"; }},
        {"comma in password", [](TDevInfo&, std::string&, std::string& p) { p = "p,w"; }},
        {"LF in user", [](TDevInfo&, std::string& u, std::string&) { u = "ad\nmin"; }},
        {"address .300", [](TDevInfo& n, std::string&, std::string&) { n.szIP = "1.2.3.300"; }},
        {"bad DNS", [](TDevInfo& n, std::string&, std::string&) { n.szDnsServer = "dns"; }},
    };
    // Each round starts from fresh values and lets the case edit one of them. The lambdas capture
    // nothing, which is what allows them to be stored as plain function pointers.
    for (const Case& c : cases) {
        TDevInfo n = Found();
        n.szSubMask = "255.0.0.0";
        std::string user = "admin", pwd = "pw", auth, set;
        c.edit(n, user, pwd);
        EXPECT_FALSE(BuildG2Update(n, Found(), user, pwd, kKey, kUtf8, &auth, &set)) << c.what;
    }
}

TEST(G2Codec, CommaTextItems) {
    // Commas and blanks both separate items, quotes keep them together, and a doubled quote inside
    // quotes stands for one. Two commas in a row give an empty item, and so does a comma at the
    // end, which makes seven items here.
    EXPECT_EQ(SplitCommaText("a,b c,\"d, \"\"e\"\"\",,f,"),
              (std::vector<std::string>{"a", "b", "c", "d, \"e\"", "", "f", ""}));
    // The explicit length 5 puts the zero byte inside the view. Leading blanks are skipped and the
    // zero byte ends the text, so y is not read.
    EXPECT_EQ(SplitCommaText(std::string_view("  x\0y", 5)), (std::vector<std::string>{"x"}));
}

TEST(G2Codec, SearchAnswers) {
    // Holds items 0 to 13 and ends in a comma, so the three items appended by the cases below
    // become 14 (user), 15 (password) and 16 (version).
    const std::string base =
        "TARVIKREPLY,0,00:11:22:33:44:55,192.168.1.88:81,255.255.255.0,192.168.1.1,door,a,b,8.8.8.8,"
        "8.8.4.4,c,ddns.example,d,";
    TDevInfo r;
    ASSERT_TRUE(GetG2Info(SplitCommaText(base + "NULL,NULL,V1.2"), &r));
    EXPECT_EQ(r.nDevType, 8);
    EXPECT_EQ(r.szMac, "00:11:22:33:44:55");
    EXPECT_EQ(r.szIP, "192.168.1.88");
    EXPECT_EQ(r.Port, 81);
    EXPECT_EQ(r.szName, "door");
    EXPECT_EQ(r.szDnsServer2, "8.8.4.4");
    EXPECT_EQ(r.szDDnsServer, "ddns.example");
    // The word NULL in an item is read as an empty value.
    EXPECT_EQ(r.szDDnsUser, "");
    EXPECT_EQ(r.szDDnsPwd, "");
    EXPECT_EQ(r.szVersion, "V1.2");
    EXPECT_EQ(r.nCnt, 10);

    // An 18th item is ignored; only fewer than 17 are refused.
    ASSERT_TRUE(GetG2Info(SplitCommaText(base + "M1,P1,V1.2,extra"), &r));
    EXPECT_EQ(r.szDDnsUser, "M1");

    // Without a colon the item yields neither address nor port. The record still holds both from
    // the previous answer, so the empty values show that they are reset.
    std::string noColon = base + "M1,P1,V";
    noColon.replace(noColon.find(":81"), 3, "");
    ASSERT_TRUE(GetG2Info(SplitCommaText(noColon), &r));
    EXPECT_EQ(r.szIP, "");
    EXPECT_EQ(r.Port, 0);

    // An unquoted blank splits the name and moves every later item; a quoted one does not.
    std::string blank = base + "M1,P1,V";
    // The blank makes 18 items, so the answer still passes the count check, but door becomes item
    // 7 and the version is no longer item 16.
    blank.replace(blank.find(",door,"), 6, ",front door,");
    ASSERT_TRUE(GetG2Info(SplitCommaText(blank), &r));
    EXPECT_EQ(r.szName, "front");
    blank.replace(blank.find(",front door,"), 12, ",\"front door\",");
    ASSERT_TRUE(GetG2Info(SplitCommaText(blank), &r));
    EXPECT_EQ(r.szName, "front door");
    EXPECT_EQ(r.szVersion, "V");

    EXPECT_FALSE(GetG2Info(SplitCommaText(base + "M1,P1"), &r));  // 16 items
    EXPECT_FALSE(GetG2Info(SplitCommaText("TARVIKQUERY,0"), &r));
}

// The blank in "auth success" splits it, so success stands as an item of its own. "success!" shows
// that an item may run on after the word, while "unsuccessful" does not count. Item 1 must also be
// 3, the number of the authorisation query.
TEST(G2Codec, SuccessIsAnItemNotASubstring) {
    EXPECT_TRUE(IsG2AuthSuccess(SplitCommaText("TARVIKREPLY,3,00:11,success")));
    EXPECT_FALSE(IsG2AuthSuccess(SplitCommaText("TARVIKREPLY,3,00:11,unsuccessful")));
    EXPECT_TRUE(IsG2AuthSuccess(SplitCommaText("TARVIKREPLY,3,00:11,auth success")));
    EXPECT_TRUE(IsG2AuthSuccess(SplitCommaText("TARVIKREPLY,3,success!,unsuccessful")));
    EXPECT_FALSE(IsG2AuthSuccess(SplitCommaText("TARVIKREPLY,0,success")));
    EXPECT_FALSE(IsG2AuthSuccess(SplitCommaText("TARVIKREPLY,3")));
}

// The address and the port in item 3 are judged separately: a port out of range, or one that is
// not a plain number such as "80:81", becomes 0 while the address before the first colon is kept.
TEST(G2Codec, HostileAddressItems) {
    struct Case {
        const char* item3;
        const char* ip;
        int port;
    } cases[] = {{"192.168.1.88:99999", "192.168.1.88", 0},
                 {"192.168.1.88:-1", "192.168.1.88", 0},
                 {"::", "", 0},
                 {"10.0.0.1:80:81", "10.0.0.1", 0}};
    for (const Case& c : cases) {
        TDevInfo r;
        ASSERT_TRUE(GetG2Info(
            SplitCommaText(std::string("TARVIKREPLY,0,M,") + c.item3 + ",m,g,n,7,8,d1,d2,11,s,13,u,p,v"), &r))
            << c.item3;
        EXPECT_EQ(r.szIP, c.ip) << c.item3;
        EXPECT_EQ(r.Port, c.port) << c.item3;
    }
}
