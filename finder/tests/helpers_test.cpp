/*
 * Checks the small text and byte helpers that the finder shares: Base64, dotted addresses and
 * their order, MAC and serial conversion, splitting, and the mapping of message box flags to Qt.
 * Most tests compare a call with a fixed expected value. The address order is instead tested as a
 * set of rules over mixed values, since a sort relies on those rules and not on single results. No
 * test depends on another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "finder/helpers.h"
#include "finder/msg_box.h"

// 57 bytes encode to exactly 76 characters, a full line, and the 58th starts a second line of 4. A
// break stands only between lines: a break after the last one would show up here as an extra empty
// part.
TEST(Base64, LineBreaksEvery57InputBytes) {
    struct Case {
        size_t n;
        std::vector<size_t> lines;
    } cases[] = {{0, {}}, {1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}};
    for (const Case& c : cases) {
        std::string out = EncodeBase64(std::string(c.n, 'x'));
        std::vector<std::string> lines;
        // Splitting an empty text gives one empty part and not none, so the empty case has to skip
        // the split.
        if (!out.empty()) SplitString(out, "\r\n", &lines);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.n;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), c.lines[i]) << c.n;
    }
    EXPECT_EQ(EncodeBase64("admin:12345"), "YWRtaW46MTIzNDU=");
    // Two input bytes leave the last group one short, which is filled with a single equals sign.
    EXPECT_EQ(EncodeBase64("ab"), "YWI=");
}

TEST(Base64, BasicHeaderStaysOnOneLine) {
    // User, colon and password make 81 bytes, more than the 57 that fit on a line, so the default
    // encoding would put a line break into the header.
    std::string user(40, 'u'), pwd(40, 'p');
    std::string value = BasicAuthValue(user, pwd);
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(value, "Basic " + EncodeBase64(user + ":" + pwd, false));
    // 81 bytes are 27 groups of three, giving 108 characters after the 6 of "Basic ".
    EXPECT_EQ(value.size(), 6u + 4 * ((81 + 2) / 3));
}

TEST(AddressText, StrictDottedQuads) {
    std::array<uint8_t, 4> b{};
    ASSERT_TRUE(StrToIPBytes("192.168.1.20", &b));
    EXPECT_EQ(b, (std::array<uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(IPBytesToStr(b.data()), "192.168.1.20");
    // Nothing is trimmed or repaired: a leading blank, a trailing line break, a missing or extra
    // part and a value above 255 each cause a refusal.
    for (const char* bad : {"1.2.3.300", "1.2.3", "1.2.3.4.5", "1..3.4", "1.2.3.x", "", " 1.2.3.4",
                            "1.2.3.-4", "1.2.3.4\r\n", "1234.1.1.1"})
        EXPECT_FALSE(StrToIPBytes(bad, &b)) << bad;
}

TEST(CompareIP, NumericOrderAndTextFallback) {
    // As text, 9 would sort after 10. The parts are compared as numbers, so .9 comes first.
    EXPECT_EQ(CompareIP("10.0.0.9", "10.0.0.10"), -1);
    EXPECT_EQ(CompareIP("10.0.0.10", "10.0.0.9"), 1);
    EXPECT_EQ(CompareIP("192.168.1.5", "192.168.1.5"), 0);
    // "10.0.1" has three parts and is no address, so this pair takes the text path, which ignores
    // case, as the last check shows.
    EXPECT_LT(CompareIP("10.0.0.1", "10.0.1"), 0);
    EXPECT_EQ(CompareIP("abc", "ABC"), 0);
}

// Sorting needs a strict weak order; the plain mix of numeric and text comparison is cyclic
// (2.0.0.0 < 10.0.0.0 < "15" < 2.0.0.0).
TEST(CompareIP, IsATotalOrder) {
    std::vector<std::string> v = {"2.0.0.0", "10.0.0.0", "15",        "3",        "10.0",
                                  "",        "a.b.c.d",  "10.0.0.01", "10.0.0.1", "255.255.255.255",
                                  "1.2.3",   "x",        "0.0.0.0",   "9.9.9.9"};
    for (const auto& a : v)
        for (const auto& b : v) {
            // Also covers a value against itself, where only 0 equals its own negative.
            EXPECT_EQ(CompareIP(a, b), -CompareIP(b, a)) << a << " " << b;
            for (const auto& c : v) {
                // If a comes before b and b before c, a must come before c. With 14 values the
                // loops try 2744 triples.
                if (CompareIP(a, b) < 0 && CompareIP(b, c) < 0) {
                    EXPECT_LT(CompareIP(a, c), 0) << a << b << c;
                }
            }
        }
    // A fixed seed repeats the same shuffle on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::shuffle(v.begin(), v.end(), rng);
    std::sort(v.begin(), v.end(),
              [](const std::string& a, const std::string& b) { return CompareIP(a, b) < 0; });
    EXPECT_TRUE(std::is_sorted(
        v.begin(), v.end(), [](const std::string& a, const std::string& b) { return CompareIP(a, b) < 0; }));
    EXPECT_EQ(v.front(), "0.0.0.0");
}

TEST(MacAndSerial, ConvertBothCases) {
    // Dashes and colons are dropped, but a blank turns into the digit 0, so "2b 3c" gives 2B03C.
    EXPECT_EQ(NormalizeMac("00-1a:2b 3c"), "001A2B03C");
    uint8_t mac[6];
    ASSERT_TRUE(HexToBytes("001a2B3c4D5e", mac, 6));
    EXPECT_EQ(MacToHex(mac), "001A2B3C4D5E");
    uint8_t sn[7];
    ASSERT_TRUE(HexToBytes("abcdef01234567", sn, 7));
    EXPECT_EQ(SerialToHex(sn), "ABCDEF01234567");
    // Eleven digits do not fill six bytes, and G in the next line is no hex digit. Both are
    // refused.
    EXPECT_FALSE(HexToBytes("001A2B3C4D5", mac, 6));
    EXPECT_FALSE(HexToBytes("001A2B3C4D5G", mac, 6));
}

TEST(SmallHelpers, OctetsSeriesSplitAndWideFields) {
    EXPECT_EQ(ReplaceThirdOctet("192.168.0.20", "1"), "192.168.1.20");
    EXPECT_EQ(GetThirdOctet("192.168.1.20"), "1");
    EXPECT_EQ(GetThirdOctet("192.168"), "");
    EXPECT_EQ(DevTypeToSeries(6), "");
    EXPECT_EQ(DevTypeToSeries(3), "G1");
    EXPECT_EQ(DevTypeToSeries(2), "G");

    std::vector<std::string> parts;
    // A separator at the end still yields a last, empty part.
    SplitString("a,,b,", ",", &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b", ""}));
    parts.clear();
    SplitString("", "::", &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{""}));

    // Characters of two bytes each, low byte first. The reader stops at the zero character in
    // bytes 8 and 9, so the x behind it is not taken. DropZeroBytes gets only the first 8 bytes
    // and so does not reach the x either.
    const uint8_t wide[] = {'1', 0, '0', 0, '.', 0, '1', 0, 0, 0, 'x', 0};
    EXPECT_EQ(WideFieldToStr(wide, sizeof wide), "10.1");
    EXPECT_EQ(DropZeroBytes(wide, 8), "10.1");
}

// Closing the box without a button counts as Cancel, even for sets that have no Cancel button such
// as MB_YESNO. Only the box with a lone OK reports IDOK.
TEST(MsgBox, FlagsAndResults) {
    using B = QMessageBox::StandardButton;
    struct Case {
        unsigned flags;
        QList<B> buttons;
        QMessageBox::Icon icon;
        int closed;  // the result when the box is closed without a button
    } cases[] = {
        {MB_OK, {B::Ok}, QMessageBox::NoIcon, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, {B::Ok, B::Cancel}, QMessageBox::Question, IDCANCEL},
        {MB_YESNO | MB_ICONWARNING, {B::Yes, B::No}, QMessageBox::Warning, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONINFORMATION, {B::Yes, B::No, B::Cancel}, QMessageBox::Information, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONERROR, {B::Retry, B::Cancel}, QMessageBox::Critical, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {B::Abort, B::Retry, B::Ignore}, QMessageBox::NoIcon, IDCANCEL},
    };
    for (const Case& c : cases) {
        // The lists are compared element by element, so the order of the buttons matters too.
        EXPECT_EQ(MsgBoxButtons(c.flags), c.buttons) << c.flags;
        EXPECT_EQ(MsgBoxIcon(c.flags), c.icon) << c.flags;
        EXPECT_EQ(MsgBoxResult(B::NoButton, c.flags), c.closed) << c.flags;
    }
    EXPECT_EQ(MsgBoxResult(B::Yes, MB_YESNO), IDYES);
    EXPECT_EQ(MsgBoxResult(B::No, MB_YESNO), IDNO);
    EXPECT_EQ(MsgBoxResult(B::Retry, MB_RETRYCANCEL), IDRETRY);
}
