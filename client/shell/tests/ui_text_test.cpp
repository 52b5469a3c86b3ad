// Language lookup: the file's forms and rules, and the text table.
#include "client/shell/ui_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"
#include "platform/text_convert.h"

namespace {

// Checks how TranslateText reads langchn.dat, from its encodings to its length limit, and how the
// table of numbered keys answers from the same file. The fixture points the global g_AppFolder at
// a fresh temporary folder, so whatever WriteFile puts there is what the lookup finds. Two further
// tests do without the fixture: one pins the layout of the key table, the other turns to the
// shipped folder.
class UiTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_saved = g_AppFolder;
        m_dir = MakeTempDir();
        g_AppFolder = m_dir;
    }
    void TearDown() override {
        // The old folder is put back before the temporary one is removed, so the global does not
        // name a deleted folder. This also undoes the clearing at the end of FileForms.
        g_AppFolder = m_saved;
        RemoveTree(m_dir);
    }
    void WriteFile(const std::string& bytes) {
        std::string path = m_dir + "/langchn.dat";
        // Removing first makes each write a new file; remove merely returns false when there is
        // none.
        std::filesystem::remove(path);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a lookup reads the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string m_saved, m_dir;
};

std::string Utf16Le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    // Writes the low byte first, after the matching byte order mark: 预 is U+9884 and becomes 84
    // 98.
    for (char16_t c : Utf8ToUtf16(utf8)) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST_F(UiTextTest, FileForms) {
    const std::string longValue(250, 'x');
    struct Case {
        const char* name;
        std::string file;  // empty name: no file at all
        const char* key;
        std::string expected;
    } cases[] = {
        {"mapped", "[String]\r\nPreview=预览\r\n", "Preview", "预览"},
        {"missing key", "[String]\r\nPreview=预览\r\n", "Playback", "Playback"},
        {"empty value", "[String]\r\nPreview=\r\n", "Preview", "Preview"},
        {"long value cut", "[String]\r\nPreview=" + longValue + "\r\n", "Preview", std::string(199, 'x')},
        {"quoted", "[String]\r\nPreview=\"  预 览  \"\r\n", "Preview", "  预 览  "},
        {"comment", "[String]\r\n;Preview=注释\r\n", "Preview", "Preview"},
        {"no section", "Preview=预览\r\n", "Preview", "Preview"},
        {"other section", "[Other]\r\nPreview=预览\r\n", "Preview", "Preview"},
        {"misspelt key", "[String]\r\nSystem=系统\r\n", "Systerm", "Systerm"},
        {"utf-8 with bom", "\xEF\xBB\xBF[String]\nPreview=预览\n", "Preview", "预览"},
        {"utf-16le with bom", Utf16Le("[String]\r\nPreview=预览\r\n"), "Preview", "预览"},
        // "预览" in GB18030, in a file that is not UTF-8.
        {"gb18030", "[String]\r\nPreview=\xD4\xA4\xC0\xC0\r\n", "Preview", "预览"},
        {"sentence key", "[String]\r\nAre you sure you want to exit system?=确定退出系统吗？\r\n",
         "Are you sure you want to exit system?", "确定退出系统吗？"},
        {"percent kept as text", "[String]\r\nPreview=%s%d%n\r\n", "Preview", "%s%d%n"},
    };
    // The cases rewrite one file within one process, so each of them also relies on the lookup
    // noticing the new content.
    for (const auto& c : cases) {
        WriteFile(c.file);
        EXPECT_EQ(TranslateText(c.key), c.expected) << c.name;
    }
    std::filesystem::remove(m_dir + "/langchn.dat");
    EXPECT_EQ(TranslateText("Preview"), "Preview") << "no file";
    // With no folder set, the path falls back to the current directory.
    g_AppFolder.clear();
    EXPECT_EQ(LanguageFilePath(), "./langchn.dat");
}

TEST_F(UiTextTest, ChineseCutCountsCharacters) {
    std::string value;
    // Each 中 takes three bytes in UTF-8, so the value is 750 bytes long. A limit counted in bytes
    // would keep far fewer characters than the check below expects.
    for (int i = 0; i < 250; ++i) value += "中";
    WriteFile("[String]\r\nPreview=" + value + "\r\n");
    EXPECT_EQ(Utf8ToWide(TranslateText("Preview")).size(), kMaxTranslationChars);
}

TEST_F(UiTextTest, ChangedFileIsReadAgain) {
    WriteFile("[String]\r\nPreview=A\r\n");
    EXPECT_EQ(TranslateText("Preview"), "A");
    // One byte longer than before, so the change shows in the size even if both writes get the
    // same file time.
    WriteFile("[String]\r\nPreview=BB\r\n");  // another size
    EXPECT_EQ(TranslateText("Preview"), "BB");
    std::filesystem::remove(m_dir + "/langchn.dat");
    EXPECT_EQ(TranslateText("Preview"), "Preview");
}

TEST_F(UiTextTest, TableMembers) {
    WriteFile("[String]\r\nPreview=预览\r\nON=开\r\n=空\r\nMessage=消息\r\n");
    // Constructed after the file is written, so the values are there whenever the table reads
    // them.
    CUiTextTable table;
    EXPECT_EQ(table.At(105), "预览");
    EXPECT_EQ(table.Text("Preview"), "预览");
    // Members 352 and 370 share the key "ON", so the single line in the file fills both.
    EXPECT_EQ(table.At(352), "开");
    EXPECT_EQ(table.At(370), "开");
    EXPECT_EQ(table.At(309), "") << "309 is never filled";
    EXPECT_EQ(table.At(81), "空") << "81 has the empty key";
    EXPECT_EQ(table.Lookup("Message"), "消息");
    EXPECT_EQ(table.Lookup("Not a table key"), "Not a table key");
    // The last index is 407, so 408 is the first one out of range; the unfilled 309 above gives an
    // empty text instead.
    EXPECT_THROW(table.At(408), std::out_of_range);
}

TEST(UiTextTableTest, KeysAndDuplicates) {
    EXPECT_EQ(kUiTextKeys[309], nullptr);
    EXPECT_STREQ(kUiTextKeys[81], "");
    std::map<std::string, std::vector<int>> seen;
    for (int i = 0; i < kUiTextCount; ++i)
        if (kUiTextKeys[i] && *kUiTextKeys[i]) seen[kUiTextKeys[i]].push_back(i);
    std::map<std::string, std::vector<int>> duplicates;
    for (const auto& [key, at] : seen)
        if (at.size() > 1) duplicates[key] = at;
    // A key added twice by mistake, or a member that moves, changes this map and fails the
    // comparison.
    const std::map<std::string, std::vector<int>> expected = {
        {"Manual recording", {6, 92}},        {"Close manual recording", {7, 93}},
        {"Photo", {14, 38}},                  {"Add Device", {17, 121}},
        {"Add Area", {21, 118}},              {"Add Group", {25, 215}},
        {"Motion Detection", {96, 210}},      {"Input Alarm", {97, 211}},
        {"User name can not be empty!", {102, 235}}, {"E-Enlarge", {156, 168}},
        {"Enter the wrong time!", {182, 189}}, {"ON", {352, 370}},
        {"OFF", {353, 371}},
    };
    EXPECT_EQ(duplicates, expected);
    // Checked while compiling, so a shifted key index breaks the build before a test runs.
    static_assert(UiKey("Preview").index == 105);
    static_assert(UiKey("No").index == 407);
    static_assert(UiTextIndex("Exit") == 111);
    static_assert(UiTextIndex("Not a key") == -1);
}

// Every text the shipped language file translates is one the program asks for, and the file covers the
// shell's texts.
TEST(UiTextTableTest, ShippedFileCoversTheShell) {
    std::string saved = g_AppFolder;
    g_AppFolder = SUITE_APP_DIR;
    ASSERT_TRUE(std::filesystem::exists(LanguageFilePath()));
    std::set<std::string> missing;
    for (const auto& key : MissingTranslations()) missing.insert(key);
    for (const char* key : {"Preview", "Playback", "EMap", "Config", "Logs", "Logout user", "Exit", "Users",
                            "none", "Message", "Check", "Login", "Logout", "Password wrong!",
                            "Please select a user!", "Are you sure you want to exit system?",
                            "Permission is not enough, not working!", "Resolution not less than 1024*768",
                            "Loading, please wait...", "Exiting, please wait...", "Permissions",
                            "User already exists!", "The two passwords are not!", "You can not delete yourself!",
                            "Are you sure you remove?", "Are you sure you want to log the user?"})
        EXPECT_EQ(missing.count(key), 0u) << key;
    // The lookup answers with the English text itself when there is no entry, so a different
    // answer proves a translation.
    for (const char* text : {"System is running!", "Vistrel Client", "Username too long!", "Password too long!",
                             "User Name:", "Password:", "Confirm Password:", "OK", "Cancel"})
        EXPECT_NE(TranslateText(text), text) << text;
    g_AppFolder = saved;
}

}  // namespace
