/*
 * Checks how the Wi-Fi settings of three camera families are read into form controls and turned
 * back into request paths. The groups feed prepared answers to a loader, apply a pick from a scan
 * list, and compare the path that the set function builds, including cases where it must refuse.
 * Some controls hold list indexes where the camera uses numbers of its own, so that translation is
 * checked in both directions. The tests compare plain values and call neither EnsureApp nor
 * WaitFor.
 */
#include <gtest/gtest.h>

#include "finder/wifi_g2_logic.h"
#include "finder/wifi_g_logic.h"
#include "finder/wifi_j3_logic.h"

TEST(GWifiLogic, LoadSettings) {
    TGWifiControls c;
    TGWifiRows rows =
        LoadGWifiSettings(CVarList("var wifi_enable=1;\r\nvar wifi_ssid=\"Home\";\r\nvar wifi_mode=0;\r\n"
                                   "var wifi_encrypt=0;\r\nvar wifi_wpa_psk=\"k\";"),
                          &c);
    EXPECT_TRUE(c.useWifi);
    EXPECT_EQ(c.ssid, "Home");
    EXPECT_EQ(c.netType, 0);
    EXPECT_EQ(c.secMode, 0);
    EXPECT_EQ(c.sharedKey, "k");
    EXPECT_FALSE(rows.wepPanel);
    EXPECT_TRUE(rows.sharedKey);  // only WEP hides it while loading
    // Rows computed from mode 0 alone hide the shared key, while the loader above showed it for
    // the same mode, so the two are not one rule.
    EXPECT_FALSE(GWifiRowsFor(0).sharedKey);

    // WEP with a missing integer in the middle: the rest still loads.
    TGWifiControls w;
    // wifi_authtype=x is not a number, so authType is expected to be 0 while the fields after it
    // still arrive. The answer also ends inside the quotes of wifi_ssid.
    rows =
        LoadGWifiSettings(CVarList("var wifi_encrypt=1;\r\nvar wifi_authtype=x;\r\nvar wifi_keyformat=1;\r\n"
                                   "var wifi_defkey=2;\r\nvar wifi_key3=\"abc\";\r\nvar wifi_key4_bits=1;\r\n"
                                   "var wifi_mode=2;\r\nvar wifi_ssid=\"x"),
                          &w);
    EXPECT_TRUE(rows.wepPanel);
    EXPECT_FALSE(rows.sharedKey);
    EXPECT_EQ(w.authType, 0);
    EXPECT_EQ(w.keyFormat, 1);
    EXPECT_EQ(w.defKey, 2);
    // The camera counts keys from 1 and the controls from 0: wifi_key3 lands in keys[2] and
    // wifi_key4_bits in keyBits[3].
    EXPECT_EQ(w.keys[2], "abc");
    EXPECT_EQ(w.keyBits[3], 1);
    EXPECT_EQ(w.netType, 1);
    EXPECT_EQ(w.ssid, "");  // a quote without its partner strips to nothing useful
}

TEST(GWifiLogic, ScanListAndClick) {
    // ap_number, not the names found, sets the length: 2 gives two entries although one name is
    // present. Zero, negative and non-numeric counts give none, and so does 9999, while 100000 is
    // cut to 256.
    struct Case {
        const char* number;
        size_t entries;
    } cases[] = {{"0", 0}, {"-1", 0}, {"9999", 0}, {"abc", 0}, {"2", 2}, {"100000", 256}};
    for (const Case& c : cases) {
        std::string text = std::string("var ap_number=") + c.number + ";\r\nvar ap_ssid[0]=\"Net\";\r\n";
        EXPECT_EQ(GApList(CVarList(text), false).size(), c.entries) << c.number;
    }
    // The names have a blank before "=", the spelling that the flag true looks for; the modes have
    // none.
    CVarList j6(
        "var ap_number=2;\r\nvar ap_ssid[0] =\"Net\";\r\nvar ap_ssid[1] =\"Two\";\r\nvar ap_mode[1]=1;\r\n"
        "var ap_security[1]=4;\r\nvar ap_mode[0]=7;");
    EXPECT_EQ(GApList(j6, true), (std::vector<std::string>{"Net", "Two"}));
    EXPECT_EQ(GApList(j6, false), (std::vector<std::string>{"", ""}));  // G names carry no blank
    TGWifiControls c;
    GApClick(j6, 1, true, &c);
    EXPECT_EQ(c.ssid, "Two");
    EXPECT_TRUE(c.useWifi);
    EXPECT_EQ(c.netType, 1);
    EXPECT_EQ(c.secMode, 4);
    // Reuses the controls of the click before: mode 7 gives no selection (-1), and the missing
    // ap_security[0] gives 0 instead of leaving the earlier 4.
    GApClick(j6, 0, true, &c);
    EXPECT_EQ(c.netType, -1);
    EXPECT_EQ(c.secMode, 0);
}

TEST(GWifiLogic, SetQueries) {
    TCamTarget a;
    a.user = "admin";
    a.password = "p w";
    TGWifiControls none;
    none.ssid = "My Home";
    none.sharedKey = "text";
    // Without WEP its parameters still go out, but empty, while wpa_psk carries the shared key.
    // The flag false selects the short path with user and pwd; true, below, selects the cgi-bin
    // path with loginuse and loginpas.
    EXPECT_EQ(
        GWifiSetPath(none, false, a),
        "/set_wifi.cgi?enable=1&ssid=My%20Home&encrypt=0&defkey=&key1=&key2=&key3=&key4=&authtype=&keyformat="
        "&key1_bits=&key2_bits=&key3_bits=&key4_bits=&channel=5&mode=0&wpa_psk=text&user=admin&pwd=p%20w");
    TGWifiControls wep;
    wep.ssid = "N";
    wep.secMode = 1;
    wep.defKey = 2;
    wep.keys = {"k1", "", "k3", ""};
    wep.authType = 1;
    wep.keyBits = {1, 0, 1, 0};
    // With WEP the keys, their bits, the format and the default key are filled in and wpa_psk goes
    // out empty. defKey is sent unshifted, so 2 stays 2.
    EXPECT_EQ(
        GWifiSetPath(wep, true, a),
        "/cgi-bin/set_wifi.cgi?enable=1&ssid=N&encrypt=1&defkey=2&key1=k1&key2=&key3=k3&key4=&authtype=1"
        "&keyformat=0&key1_bits=1&key2_bits=0&key3_bits=1&key4_bits=0&channel=5&mode=0&wpa_psk="
        "&loginuse=admin&loginpas=p%20w");
    // A line break in a value refuses the whole request; it is not escaped.
    none.sharedKey = "a\r\nb";
    EXPECT_EQ(GWifiSetPath(none, false, a), std::nullopt);
}

TEST(G2WifiLogic, LoadSettings) {
    // Each row gives the camera's fields and the expected list indexes. Authentication 5 is index
    // 3. Encryption 3 is index 3 in a four-entry list but index 1 for authentication 2, whose list
    // has two entries. Channel 6 is index 5, and 0 or x leaves -1. webid 2 is index 1; a missing
    // or unreadable one gives 0.
    struct Case {
        std::map<std::string, std::string> f;
        int auth, enc, channel, keyNumber;
        size_t encItems;
    } cases[] = {
        {{{"auth", "5"}, {"encry", "3"}, {"channel", "6"}, {"webid", "2"}}, 3, 3, 5, 1, 4},
        {{{"auth", "2"}, {"encry", "3"}, {"channel", "0"}}, 2, 1, -1, 0, 2},
        {{{"auth", "2"}, {"channel", "x"}, {"webid", "x"}}, 2, 0, -1, 0, 2},
        {{{"auth", "1"}, {"encry", "1"}, {"channel", "13"}}, 1, 1, 12, 0, 2},
        {{{"auth", "0"}, {"encry", "3"}}, 0, 0, -1, 0, 4},
        {{{"auth", "9"}}, -1, 0, -1, 0, 4},
    };
    for (const Case& c : cases) {
        TG2WifiControls w;
        LoadG2WifiSettings(c.f, &w);
        EXPECT_EQ(w.authType, c.auth);
        EXPECT_EQ(w.encType, c.enc);
        EXPECT_EQ(w.channel, c.channel);
        EXPECT_EQ(w.keyNumber, c.keyNumber);
        EXPECT_EQ(w.encItems.size(), c.encItems);
        EXPECT_EQ(w.country, "2");
    }
    TG2WifiControls w;
    LoadG2WifiSettings(
        {{"country", "5"}, {"ssid", "Net"}, {"wpakey", "k"}, {"webkey_3", "w3"}, {"rate", "12"}}, &w);
    EXPECT_EQ(w.country, "5");
    EXPECT_EQ(w.ssid, "Net");
    EXPECT_EQ(w.webKeys[2], "w3");
    EXPECT_EQ(w.rate, 12);
}

TEST(G2WifiLogic, AccessPointsAndClick) {
    EXPECT_EQ(G2ApLines(""), std::nullopt);
    auto lines = G2ApLines("one\t1\tWep\tWep\t-40\ntwo\t11\twpa2-psk\taes\r\nthree\t6\tWPA-PSK\t\t\n");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3u);  // the trailing line break adds nothing
    EXPECT_EQ(G2ApName((*lines)[1]), "two");
    EXPECT_EQ(G2ApName("nobar"), "nobar");

    TG2WifiControls c;
    G2ApClick((*lines)[0], &c);
    EXPECT_EQ(c.ssid, "one");
    EXPECT_EQ(c.channel, 0);
    EXPECT_EQ(c.authType, 1);
    EXPECT_EQ(c.encType, 1);
    G2ApClick((*lines)[1], &c);  // four fields: encryption stays at the start index
    // Matching ignores case, so wpa2-psk is index 3. Its encryption starts at index 2, TKIP in the
    // four-entry list.
    EXPECT_EQ(c.authType, 3);
    EXPECT_EQ(c.encType, 2);
    EXPECT_EQ(c.channel, 10);
    G2ApClick((*lines)[2], &c);  // an empty fourth field: index 0
    EXPECT_EQ(c.authType, 2);
    EXPECT_EQ(c.encType, 0);
    std::string many;
    for (int i = 0; i < 400; ++i) many += "n\t1\n";
    EXPECT_EQ(G2ApLines(many)->size(), 256u);
}

TEST(G2WifiLogic, SetQuery) {
    TG2WifiControls c;
    c.ssid = " My Home ";
    c.channel = 5;
    c.authType = 3;
    c.encItems = {"NONE", "WEP", "TKIP", "AES"};
    c.encType = 3;
    c.wpaKey = "k&y";
    c.country = "5";
    // The translation runs backwards here: channel index 5 goes out as 6 and authentication index
    // 3 as 5. Blanks around the name are dropped, and the & in the key becomes %26, since a bare
    // one would end the parameter.
    EXPECT_EQ(G2WifiSetPath(c),
              "/cgi-bin/wireless.cgi?network=0&mode=0&country=5&channel=6&rate=0&ssid=My%20Home"
              "&auth=5&encry=3&wpakey=k%26y&webkey_1=&webkey_2=&webkey_3=&webkey_4=");
    c.authType = 2;
    c.encType = 0;  // TKIP
    // encItems still holds the four-entry list, yet index 0 is sent as 2: the number follows from
    // authType and the index, not from the texts in the list.
    EXPECT_NE(G2WifiSetPath(c)->find("&auth=2&encry=2&"), std::string::npos);
    c.channel = -1;
    EXPECT_EQ(G2WifiSetPath(c), std::nullopt);
}

// Values the camera sent that the lists lack leave no selection; nothing goes out for them (no
// "auth=-1", and no WPA-PSK as "encry=1") until the user picks from the lists.
TEST(G2WifiLogic, SetQueryNeedsSecurityFromTheLists) {
    TG2WifiControls c;
    c.channel = 0;
    LoadG2WifiSettings({{"channel", "1"}, {"auth", "9"}, {"encry", "0"}}, &c);
    EXPECT_EQ(c.authType, -1);
    EXPECT_FALSE(G2WifiSecurityChosen(c));
    EXPECT_EQ(G2WifiSetPath(c), std::nullopt);
    // No entry fits encryption 7, so the index is -1, not the 0 that a missing field gets.
    LoadG2WifiSettings({{"channel", "1"}, {"auth", "2"}, {"encry", "7"}}, &c);  // WPA-PSK, unknown cipher
    EXPECT_EQ(c.authType, 2);
    EXPECT_EQ(c.encType, -1);
    EXPECT_EQ(G2WifiSetPath(c), std::nullopt);
    c.encType = 1;  // the user picks AES
    ASSERT_TRUE(G2WifiSetPath(c));
    EXPECT_NE(G2WifiSetPath(c)->find("&auth=2&encry=3&"), std::string::npos);
    // The pick replaces the user's AES with -1, so the earlier choice does not go out with this
    // network.
    G2ApClick("Cafe|3|WPA2-PSK|CCMP|", &c);  // a cipher the list lacks
    EXPECT_EQ(c.encType, -1);
    EXPECT_EQ(G2WifiSetPath(c), std::nullopt);
}

// A picked network sets the lists as choosing its authentication does, then takes its encryption from
// them, whatever authentication stood before (chosen by the user or read from the camera).
TEST(G2WifiLogic, PickedNetworkSetsTheListsThenItsEncryption) {
    // AES is index 1 in the WPA-PSK list and 3 in the WPA2-PSK list. An index carried from one
    // list to the other would name another cipher or none, which is why the rows below vary the
    // authentication that stood before.
    const std::vector<std::string> own{"None", "Wep", "TKIP", "AES"}, wpa{"TKIP", "AES"},
        wpa2{"NONE", "WEP", "TKIP", "AES"}, wep{"None", "Wep"};
    constexpr int kCamera = -1;
    struct Case {
        int before;  // the authentication the user chose; kCamera: WPA-PSK with AES read from the camera
        std::string line;
        int auth;
        std::vector<std::string> items;
        int enc;
        const char* sends;  // the security part of the set request
    } cases[] = {
        {2, "Open|6|Open System|NONE|-40", 0, own, 0, "&auth=0&encry=0&"},
        {kCamera, "Open|6|Open System|NONE|-40", 0, own, 0, "&auth=0&encry=0&"},
        {3, "Open|6|Open System|NONE|-40", 0, own, 0, "&auth=0&encry=0&"},
        {2, "Open|6|Open System", 0, own, 0, "&auth=0&encry=0&"},
        {2, "Open|6|Open System|NONE", 0, own, 0, "&auth=0&encry=0&"},  // no "|" after it: not taken
        {2, "Old|3|Wep|WEP|-70", 1, wep, 1, "&auth=1&encry=1&"},
        {0, "Lab|11|WPA-PSK|TKIP|-55", 2, wpa, 0, "&auth=2&encry=2&"},
        {1, "Home|6|WPA2-PSK|AES|-30", 3, wpa2, 3, "&auth=5&encry=3&"},
        {kCamera, "Lab|11|wpa-psk|aes|-55", 2, wpa, 1, "&auth=2&encry=3&"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.before) + " then " + k.line);
        TG2WifiControls c;
        // The starting state is either read from the camera or set by hand; by hand, authType
        // comes first, because G2AuthChange builds the list from it.
        if (k.before == kCamera) {
            LoadG2WifiSettings({{"channel", "6"}, {"auth", "2"}, {"encry", "3"}}, &c);
        } else {
            c.channel = 0;
            c.authType = k.before;
            G2AuthChange(&c);
        }
        G2ApClick(k.line, &c);
        EXPECT_EQ(c.authType, k.auth);
        EXPECT_EQ(c.encItems, k.items);
        EXPECT_EQ(c.encType, k.enc);
        EXPECT_TRUE(G2WifiSecurityChosen(c));
        // A refusal becomes readable text, so the row fails with a message instead of reading an
        // empty optional.
        const std::string path = G2WifiSetPath(c).value_or("(refused)");
        EXPECT_NE(path.find(k.sends), std::string::npos) << path;
    }
    // Choosing "Open System" after WPA2-PSK (whose start is TKIP) sends no cipher for an open network.
    TG2WifiControls c;
    c.channel = 0;
    c.authType = 3;
    G2AuthChange(&c);
    c.authType = 0;
    EXPECT_FALSE(G2AuthChange(&c).encRow);
    EXPECT_EQ(c.encItems, own);
    EXPECT_NE(G2WifiSetPath(c)->find("&auth=0&encry=0&"), std::string::npos);
}

TEST(J3WifiLogic, QuotedPartsAndLoad) {
    // The text between the first two quotes counts: later pairs are ignored, and a missing partner
    // or no quotes gives an empty string.
    EXPECT_EQ(QuotedPart("\"a b\""), "a b");
    EXPECT_EQ(QuotedPart("x\"a\"y\"z\""), "a");
    EXPECT_EQ(QuotedPart("\"open"), "");
    EXPECT_EQ(QuotedPart("plain"), "");
    EXPECT_TRUE(J3WifiOn("wf_enable=\"1\""));
    EXPECT_TRUE(J3WifiOn("x=\"0\" build 1"));
    EXPECT_FALSE(J3WifiOn("wf_enable=\"0\""));

    TJ3WifiControls c;
    // wepid 2 selects slot 1, and wkd2 then fills both key and confirmKey, so an unchanged form
    // passes the match check in J3WifiSetPath. AES gives password format 1 and Ad-Hoc link mode 1.
    // Of the two names, the first one, with a blank before "=", is expected.
    LoadJ3WifiAttributes(CVarList("var ssid =\"My Home\";\r\nvar wkmode =\"Ad-Hoc\";\r\nvar wkd2 =\"k2\";\r\n"
                                  "var wepid =\"2\";\r\nvar wpatype =\"AES\";\r\nvar wifistatus =\"4\";\r\n"
                                  "var wktype =\"1\";\r\nvar ssid=\"other\";"),
                         &c);
    EXPECT_EQ(c.ssid, "My Home");
    EXPECT_EQ(c.linkMode, 1);
    EXPECT_EQ(c.keySlot, 1);
    EXPECT_EQ(c.key, "k2");
    EXPECT_EQ(c.confirmKey, "k2");
    EXPECT_EQ(c.pwdFormat, 1);
    EXPECT_EQ(c.safeMode, 4);
    EXPECT_EQ(c.keyType, 1);

    TJ3WifiControls d;
    d.key = "typed";
    LoadJ3WifiAttributes(CVarList("var wepid =\"x\";\r\nvar wkmode =\"Infra\";"), &d);
    EXPECT_EQ(d.keySlot, -1);  // no selection; the key edits keep their text
    EXPECT_EQ(d.key, "typed");
    EXPECT_EQ(d.linkMode, 0);
    // Rows depend on the safe mode: 0 has no key, 2 has a key slot but no password format, 3 has
    // the format, and 4 hides the key type.
    EXPECT_FALSE(J3RowsFor(0).key);
    EXPECT_FALSE(J3RowsFor(2).pwdFormat);
    EXPECT_TRUE(J3RowsFor(2).keySlot);
    EXPECT_TRUE(J3RowsFor(3).pwdFormat);
    EXPECT_FALSE(J3RowsFor(4).keyType);
}

TEST(J3WifiLogic, ScanListAndClick) {
    // The count must stand in quotes: a bare 2 gives no entries and a quoted one gives two. A
    // quoted 9999 gives none, while 5000 is cut to 256.
    struct Case {
        const char* points;
        size_t entries;
    } cases[] = {{"\"0\"", 0}, {"\"-3\"", 0}, {"\"9999\"", 0},  {"2", 0},
                 {"\"x\"", 0}, {"\"2\"", 2},  {"\"5000\"", 256}};
    for (const Case& c : cases) {
        std::string text = std::string("var access_points =") + c.points + ";\r\nvar essid[0] =\"A\";";
        EXPECT_EQ(J3ApList(CVarList(text)).size(), c.entries) << c.points;
    }
    CVarList scan(
        "var access_points =\"3\";\r\nvar essid[0] =\"Wep Net\";\r\nvar enc[0] =\"WEP\";\r\n"
        "var essid[1] =\"Wpa\";\r\nvar enc[1] =\"AES\";\r\nvar auth[1] =\"WPA2-PSK\";\r\n"
        "var essid[2] =\"Open\";\r\nvar enc[2] =\"NONE\";");
    EXPECT_EQ(J3ApList(scan), (std::vector<std::string>{"Wep Net", "Wpa", "Open"}));
    TJ3WifiControls c;
    J3ApClick(scan, 0, &c);
    EXPECT_EQ(c.ssid, "Wep Net");
    EXPECT_EQ(c.safeMode, 2);  // WEP shows as the second WEP entry
    J3ApClick(scan, 1, &c);
    EXPECT_EQ(c.safeMode, 4);
    EXPECT_EQ(c.pwdFormat, 1);
    J3ApClick(scan, 2, &c);
    EXPECT_EQ(c.safeMode, 0);
}

TEST(J3WifiLogic, SetQueries) {
    const std::string head = "/cgi-bin/hi3510/param.cgi?cmd=setwirelessattr";
    TJ3FallbackNet net;
    std::string path;
    TJ3WifiControls c;
    c.ssid = "Form";
    c.safeMode = 0;
    // In safe mode 0 the typed name "Form" does not go out; the expected request has another name
    // and a key in its place.
    ASSERT_EQ(J3WifiSetPath(&c, net, &path), TJ3SetRefusal::None);
    EXPECT_EQ(path, head + "&-wf_ssid=tovrel&-wf_enable=1&-wf_auth=3&-wf_key=804317&-wf_enc=0&-wf_mode=0");

    c.ssid = "My Home";
    c.safeMode = 1;
    c.keySlot = 2;
    c.key = c.confirmKey = "wk";
    // In mode 1 the form's own name and key are sent. The call also writes the key to
    // slotKeys[keySlot], so it changes the controls passed in.
    ASSERT_EQ(J3WifiSetPath(&c, net, &path), TJ3SetRefusal::None);
    EXPECT_EQ(path, head + "&-wf_ssid=My%20Home&-wf_enable=1&-wf_auth=1&-wf_key=wk&-wf_enc=0&-wf_mode=0");
    EXPECT_EQ(c.slotKeys[2], "wk");

    // Safe modes 3 and 4 go out as authentication 2 and 3, and password format 1 as -wf_enc=1.
    struct Case {
        int mode, auth;
    } wpa[] = {{3, 2}, {4, 3}};
    for (const Case& w : wpa) {
        c.safeMode = w.mode;
        c.pwdFormat = 1;
        ASSERT_EQ(J3WifiSetPath(&c, net, &path), TJ3SetRefusal::None);
        EXPECT_EQ(path, head + "&-wf_ssid=My%20Home&-wf_enable=1&-wf_auth=" + std::to_string(w.auth) +
                            "&-wf_key=wk&-wf_enc=1&-wf_mode=0");
    }
    c.confirmKey = "other";
    EXPECT_EQ(J3WifiSetPath(&c, net, &path), TJ3SetRefusal::KeyMismatch);
    // Both keys are equal again, so the match check passes and the line break is what refuses the
    // request.
    c.confirmKey = c.key = "a\nb";
    EXPECT_EQ(J3WifiSetPath(&c, net, &path), TJ3SetRefusal::BadValue);
}

// A key with punctuation reaches the camera as typed in each family's set request.
TEST(WifiLogic, KeysWithPunctuationGoAsTyped) {
    const std::string key = "k$y!*(x)";
    TCamTarget a;
    a.user = "admin";
    TGWifiControls g;
    g.ssid = "N";
    g.sharedKey = key;
    TJ3WifiControls j3;
    j3.ssid = "N";
    j3.safeMode = 1;
    j3.keySlot = 0;
    j3.key = j3.confirmKey = key;
    TJ3FallbackNet net;
    std::string j3Path;
    ASSERT_EQ(J3WifiSetPath(&j3, net, &j3Path), TJ3SetRefusal::None);
    TG2WifiControls g2;
    g2.channel = 0;
    g2.authType = 2;
    g2.encItems = {"TKIP", "AES"};
    g2.wpaKey = key;
    const std::string paths[] = {GWifiSetPath(g, false, a).value_or(""), j3Path,
                                 G2WifiSetPath(g2).value_or("")};
    // The "=" and "&" around the key demand that it is the whole value, unescaped. The search
    // works only while another parameter follows the key.
    for (const std::string& p : paths) EXPECT_NE(p.find("=" + key + "&"), std::string::npos) << p;
}
