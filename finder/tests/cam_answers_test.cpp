/*
 * Pins how camera answers are read and how found devices are exported as text. The first two tests
 * feed literal script variables and XML to the parsers, including malformed input. The last builds
 * one row per family and compares the whole export byte for byte.
 */
#include <gtest/gtest.h>

#include "finder/cam_answers.h"
#include "finder/device_export.h"

TEST(CamVarList, NamesValuesAndRemovals) {
    CVarList v(
        "var SSID=\"My;Net\";\r\n"
        "var ap_ssid[0] =\"Net\";\r\n"
        "var wpa_psk=\"a var b\";\r\n"
        "var channel=6;\n"
        "garbage line\r\n"
        "var enc=;");
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"ssid", "\"MyNet\""},       // case-blind; ";" lost inside the value too
        {"AP_SSID[0] ", "\"Net\""},  // the trailing blank is part of the name
        {"ap_ssid[0]", ""},          // ...so without it nothing matches
        {"wpa_psk", "\"a b\""},      // "var " lost inside the value
        {"channel", "6"},            // bare LF lines read too
        {"enc", ""},
        {"missing", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(v.Value(c.name), c.value) << c.name;
    EXPECT_TRUE(v.Has("ENC"));
    EXPECT_FALSE(v.Has("missing"));
}

TEST(CamG2Xml, SettingsAndAccessPoints) {
    // The same map is passed to each settings read below; the values are checked only after the
    // successful one.
    std::map<std::string, std::string> f;
    TXmlRead r = ReadG2Settings(
        "<wireless><network>0</network><ssid>My Home</ssid><auth>5</auth><other/></wireless>", &f);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(f["ssid"], "My Home");
    EXPECT_EQ(f["auth"], "5");
    EXPECT_EQ(f.count("webid"), 0u);  // absent stays absent; the dialog takes its default

    std::string ap;
    ASSERT_TRUE(
        ReadG2AccessPoints(
            "<r><AP>one\t1\tWep\tWep\t</AP><AP>two\t6\tWPA-PSK\tAES\t\nthree\t11\tOpen System</AP></r>", &ap)
            .ok);
    EXPECT_EQ(ap, "two\t6\tWPA-PSK\tAES\t\nthree\t11\tOpen System");  // the second AP wins, bare LF kept
    // An empty AP element counts as no access point, so the caller receives the whole answer
    // instead of an empty text.
    ASSERT_TRUE(ReadG2AccessPoints("<r><AP></AP></r>", &ap).ok);
    EXPECT_EQ(ap, "<r><AP></AP></r>");  // no AP with text: the answer itself

    // The ssid element is never closed. The read must fail and its error must name the line.
    TXmlRead bad = ReadG2Settings("<wireless><ssid>x</wireless>", &f);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("line 1"), std::string::npos);
    // A document that declares its own entity must fail as a whole, even though it is well formed.
    TXmlRead dtd = ReadG2Settings("<!DOCTYPE r [<!ENTITY e \"boom\">]><r><ssid>&e;</ssid></r>", &f);
    EXPECT_FALSE(dtd.ok);
}

TEST(DeviceExport, LinesPerFamily) {
    CWireText wire("GBK");
    std::vector<TDevInfo> rows(5);
    // In the order of the expected lines these types print as G, G1, J3, J6 and G2.
    int types[] = {2, 3, 6, 7, 8};
    const char* names[] = {"Gate", "Yard\tEast", "\xE5\xAE\xB6", "Hall", "Roof"};
    for (int i = 0; i < 5; ++i) {
        rows[i].nDevType = types[i];
        rows[i].szName = names[i];
        rows[i].szIP = "192.168.1." + std::to_string(10 + i);
        rows[i].szMac = "00:11:22:33:44:5" + std::to_string(i);
    }
    // In the expected line the dashes are gone, the letters are upper case and the blank has
    // become 0, which makes 13 characters: 0A1B2C03D4E5F.
    rows[1].szMac = "0a-1b-2c 3d-4e-5f";
    // Tabs separate the columns, so the tab inside "Yard\tEast" must come out as a blank. The
    // UTF-8 name E5 AE B6 leaves as the GBK bytes BC D2.
    EXPECT_EQ(BuildExportText(rows, wire),
              "1\tG\tGate\t192.168.1.10\t00:11:22:33:44:50\r\n"
              "2\tG1\tYard East\t192.168.1.11\t0A1B2C03D4E5F\r\n"
              "3\tJ3\t\xBC\xD2\t192.168.1.12\t00:11:22:33:44:52\r\n"
              "4\tJ6\tHall\t192.168.1.13\t00:11:22:33:44:53\r\n"
              "5\tG2\tRoof\t192.168.1.14\t00:11:22:33:44:54\r\n");
    EXPECT_EQ(BuildExportText({}, wire), "");
}
