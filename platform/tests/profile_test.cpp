/*
 * Checks how INI-style text files are read and rewritten, and how small records are turned into
 * checksummed hex text. The file tests put exact bytes into a temporary folder, then go either
 * through a CProfileFile object or through the free functions that take a path with each call.
 * Several steps depend on what an earlier write left on disk, so the order of calls within a test
 * matters. Where preservation is at stake, raw bytes are compared as well, because reading a value
 * back hides quotes, line ends and encoding. The record test at the end works in memory and needs
 * no folder.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/text_convert.h"

namespace fs = std::filesystem;

namespace {

// The process id in the folder name keeps two runs at the same time apart. Tests in one process
// share that name, so each depends on the previous TearDown having emptied it.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("profile_test_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Binary mode and a sized string let "\r\n" and zero bytes reach the disk unchanged. A file of
    // the same name is replaced, which the loops that reuse one name depend on.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path dir;
};

// Keys here are whole sentences with blanks, commas and "%s", all of it plain text up to the "=".
// Blanks around key and value are dropped unless quotes hold them.
TEST_F(ProfileTest, SentenceKeysAndLookupRules) {
    std::string path = Write("langchn.dat",
                             "; translations\r\n"
                             "[String]\r\n"
                             "Are you sure you want to exit the system?=确定退出系统吗？\r\n"
                             "  Device (IP: %s, port %d) is offline!  =  设备离线  \r\n"
                             "Quoted=\"  spaced  \"\r\n"
                             "Empty=\r\n"
                             "[CONFIG]\r\n"
                             "RecorderServer=1\r\n"
                             "Port=9000abc\r\n");
    CProfileFile ini(path);
    EXPECT_EQ(ini.GetString("String", "Are you sure you want to exit the system?", "x"), "确定退出系统吗？");
    // Section and key both differ in case from the file and still match.
    EXPECT_EQ(ini.GetString("string", "device (ip: %s, port %d) is offline!", "x"), "设备离线");
    EXPECT_EQ(ini.GetString("String", "Quoted", "x"), "  spaced  ");
    // A key that is present with nothing after "=" gives an empty string; the default is for a
    // missing key or section. "Empty" asked for in "Nope" therefore falls back, though another
    // section has it.
    EXPECT_EQ(ini.GetString("String", "Empty", "x"), "");
    EXPECT_EQ(ini.GetString("String", "Missing key", "fallback"), "fallback");
    EXPECT_EQ(ini.GetString("Nope", "Empty", "fallback"), "fallback");
    EXPECT_EQ(ini.GetInt("CONFIG", "RecorderServer", 0), 1);
    EXPECT_EQ(ini.GetInt("CONFIG", "Port", 0), 9000);
    EXPECT_EQ(ini.GetInt("CONFIG", "Missing", -5), -5);
    // A buffer of 5 bytes holds 4: the 3-byte character after "确" does not fit.
    EXPECT_EQ(ini.GetString("String", "Are you sure you want to exit the system?", "", 5), "确");
    EXPECT_EQ(GetProfileText((dir / "absent.ini").string(), "A", "B", "default"), "default");
}

// A number past int's range reads as the nearest int, never as what its low 32 bits make (4294967296 was
// 0, 6442450944 was INT_MIN); a value that holds no number reads as the caller's default, not as 0.
TEST_F(ProfileTest, NumbersAreClampedToIntAndAValueWithoutOneIsTheDefault) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {
        {"4294967296", INT_MAX},
        {"4294967297", INT_MAX},
        {"6442450944", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},  // past long's range as well
        {"-4294967297", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0", 0},
        {"250", 250},
        {"-1", -1},
        {"+7", 7},
        {"12abc", 12},     // leading digits, as before
        {"\"   42\"", 42},  // blanks kept by quotes still lead the number
        {"", -5},
        {"abc", -5},
        {"-", -5},
        {"x12", -5},
    };
    // The index ties each case to its own key: "-4294967297" is the sixth entry, so it is stored
    // as k5 and looked up as k5 below.
    std::string text = "[S]\n";
    for (size_t i = 0; i < std::size(cases); ++i) text += "k" + std::to_string(i) + "=" + cases[i].value + "\n";
    const std::string path = Write("numbers.ini", text);
    const CProfileFile ini(path);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "k" + std::to_string(i);
        // The default -5 is no expected result of a readable number, so getting it back shows that
        // the default was used.
        EXPECT_EQ(ini.GetInt("S", key, -5), cases[i].expected) << "value " << cases[i].value;
        EXPECT_EQ(GetProfileInt(path, "S", key, -5), cases[i].expected) << "value " << cases[i].value;
    }
}

TEST_F(ProfileTest, Utf16FileIsReadAndKeepsItsEncodingOnWrite) {
    std::u16string text = u"[String]\r\nExit=退出\r\n";
    std::string bytes = "\xFF\xFE";
    // Low byte first: U+9000 becomes 00 90. The braces append two chars as a list, so a zero byte
    // is data and does not end the string.
    for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    std::string path = Write("utf16.dat", bytes);
    EXPECT_EQ(GetProfileText(path, "String", "Exit", ""), "退出");
    ASSERT_TRUE(WriteProfileText(path, "String", "Record", "录像"));
    std::ifstream in(path, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(GetProfileText(path, "String", "Record", ""), "录像");
    EXPECT_EQ(GetProfileText(path, "String", "Exit", ""), "退出");
}

TEST_F(ProfileTest, WritesCreateReplaceAndDelete) {
    std::string path = (dir / "Config.ini").string();
    ASSERT_TRUE(WriteProfileText(path, "CONFIG", "Help File", "help.chm"));
    ASSERT_TRUE(WriteProfileText(path, "DRIVES", "D", "/srv/rec"));
    ASSERT_TRUE(WriteProfileText(path, "config", "HELP FILE", "other.chm"));
    EXPECT_EQ(GetProfileText(path, "CONFIG", "Help File", ""), "other.chm");
    // The third write differed only in case, so it must have replaced the first line; a second key
    // would make this 2.
    EXPECT_EQ(CProfileFile(path).Keys("CONFIG").size(), 1u);
    ASSERT_TRUE(WriteProfileText(path, "CONFIG", "Help File", std::nullopt));
    EXPECT_EQ(GetProfileText(path, "CONFIG", "Help File", "gone"), "gone");
    EXPECT_EQ(GetProfileText(path, "DRIVES", "D", ""), "/srv/rec");
}

// What the user wrote by hand stays: a write changes its own line or adds one, nothing else.
TEST_F(ProfileTest, WriteKeepsCommentsQuotesAndForeignLines) {
    const std::string before =
        "# written by hand\n"
        "loose line before any section\n"
        "[CONFIG]\n"
        "; the help file\n"
        "strHelpFile = \"my help.chm\"\n"
        "Port='9000'\n"
        "not a key value line\n"
        "\n"
        "; drives below\n"
        "[DRIVES]\n"
        "D=/srv/rec\n";
    std::string path = Write("Config.ini", before);
    ASSERT_TRUE(WriteProfileText(path, "CONFIG", "Port", "9100"));
    // The expected text puts RPB below the loose line but above the blank one, so the comment
    // introducing [DRIVES] stays next to its header.
    ASSERT_TRUE(WriteProfileText(path, "CONFIG", "RPB", "1"));  // new key: after the section's last key
    ASSERT_TRUE(WriteProfileText(path, "DRIVES", "D", std::nullopt));  // deleted: its line goes
    // An unknown section is added at the end with its header. [DRIVES], emptied by the delete
    // above, keeps its own header.
    ASSERT_TRUE(WriteProfileText(path, "REWINDO", "LISTEN", "127.0.0.1"));
    std::ifstream in(path, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(after,
              "# written by hand\n"
              "loose line before any section\n"
              "[CONFIG]\n"
              "; the help file\n"
              "strHelpFile = \"my help.chm\"\n"
              "Port=9100\n"
              "not a key value line\n"
              "RPB=1\n"
              "\n"
              "; drives below\n"
              "[DRIVES]\n"
              "[REWINDO]\n"
              "LISTEN=127.0.0.1\n");
    EXPECT_EQ(GetProfileText(path, "CONFIG", "strHelpFile", ""), "my help.chm");
}

// A write to one key leaves every other line's bytes as they were, line end and odd code units included;
// the set line gets the file's usual end.
TEST_F(ProfileTest, WriteKeepsEveryOtherLineByteForByte) {
    auto utf16 = [](const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        return bytes;
    };
    struct Case {
        const char* name;
        std::string before, after;  // Set("S", "k", "new") turns `before` into `after`
    };
    // Lone surrogates and invalid UTF-8 would not survive a trip through decoded text, so they
    // reveal a rewrite of untouched lines. In the third case one LF stands against three CRLF, and
    // the set line ends in CRLF: the first line does not decide. In the fourth, the unended "a=1"
    // must gain a line end before the new key can follow it.
    const Case cases[] = {
        {"utf16 lone surrogate", utf16(u"[S]\r\nx=\xD800\r\nk=old\r\ny=\xDC00z\r\n"),
         utf16(u"[S]\r\nx=\xD800\r\nk=new\r\ny=\xDC00z\r\n")},
        {"lf with one cr cr lf line", "[S]\nk=old\na=1\r\r\nb=2\n", "[S]\nk=new\na=1\r\r\nb=2\n"},
        {"lf first, then crlf lines", "[S]\nk=old\r\na=1\r\nb=2\r\n", "[S]\nk=new\r\na=1\r\nb=2\r\n"},
        {"new key after a last line without end", "[S]\r\na=1", "[S]\r\na=1\r\nk=new\r\n"},
        {"utf8 byte-order mark and invalid bytes", "\xEF\xBB\xBF[S]\nz=\xFF\xFE\nk=old\n",
         "\xEF\xBB\xBF[S]\nz=\xFF\xFE\nk=new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write("roundtrip.ini", c.before);
        CProfileFile profile(path);
        profile.Set("S", "k", std::string("new"));
        ASSERT_TRUE(profile.Save());
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), c.after);
        EXPECT_EQ(GetProfileText(path, "S", "k", ""), "new");
    }
}

}  // namespace

namespace {

// Two digits per byte in memory order, then one checksum byte: 9000 is 0x2328, stored as 28 23 on
// a little-endian machine. Eight bytes thus give 16 + 2 = 18 characters.
TEST(ProfileStructTest, EncodesHexDigitsAndChecksum) {
    struct {
        int32_t autostart, port;
    } value{1, 9000};
    // 01 00 00 00 28 23 00 00, sum 0x4C.
    EXPECT_EQ(EncodeProfileStruct(&value, sizeof value), "01000000282300004C");
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"01000000282300004C", true},    // as written
        {"01000000282300004c", true},    // lower-case digits
        {"01000000282300004D", false},   // wrong checksum
        {"010000002823000040", false},   // checksum of a damaged byte
        {"0100000028230000", false},     // no checksum
        {"01000000282300004C00", false}, // too long
        {"0100000028230G004C", false},   // not a digit
        {"", false},
    };
    for (const auto& c : cases) {
        // Both start at -1, which no accepted text here decodes to, so a write before the checks
        // have passed would show.
        int32_t out[2] = {-1, -1};
        EXPECT_EQ(DecodeProfileStruct(c.text, out, sizeof out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out[0], 1);
            EXPECT_EQ(out[1], 9000);
        } else {
            EXPECT_EQ(out[0], -1) << "a refused value leaves the record untouched";
        }
    }
    // The checksum keeps only the low eight bits of the sum: 3 * 255 = 765 = 0x2FD, stored as FD.
    uint8_t all[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(EncodeProfileStruct(all, 3), "FFFFFFFD");
}

}  // namespace
