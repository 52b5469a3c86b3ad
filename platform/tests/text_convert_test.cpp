/*
 * Checks the text conversions on inputs small enough to count by hand: cuts in tight buffers,
 * malformed bytes, surrogate pairs, fixed fields and legacy code pages. The cases expect exact
 * text and return values, so details such as one U+FFFD per rejected byte are part of the tested
 * behaviour.
 */
#include "platform/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct SmallBufferCase {
    const wchar_t* src;
    size_t size;
    const char* expected;
};

TEST(TextConvert, WideToAnsiCutsAtCharacterBoundaryInSmallBuffers) {
    // "中" is three bytes in UTF-8, "é" two: a buffer never ends inside one.
    const SmallBufferCase cases[] = {
        {L"abc", 4, "abc"},  {L"abc", 3, "ab"},
        {L"abc", 1, ""},     {L"a中b", 4, "a"},  // 1 + 3 bytes leave no room for the terminator
        {L"a中b", 5, "a中"}, {L"é", 2, ""},
        {L"é", 3, "é"},      {L"", 8, ""},
    };
    for (const auto& c : cases) {
        char buf[16];
        // The fill leaves no stray zero in buf, so a missing terminator or a write at buf[c.size]
        // shows. Every size in the table must stay below 16 for that.
        memset(buf, 'X', sizeof(buf));
        int n = WideToAnsi(c.src, buf, c.size);
        EXPECT_STREQ(buf, c.expected) << "size " << c.size;
        // WideToAnsi counts the terminator, so a text that does not fit at all still returns 1:
        // "é" with size 2 has room for only one of its two bytes.
        EXPECT_EQ(static_cast<size_t>(n), strlen(c.expected) + 1) << "size " << c.size;
        EXPECT_EQ(buf[c.size], 'X') << "wrote past the buffer, size " << c.size;
    }
    char none = 'X';
    EXPECT_EQ(WideToAnsi(L"abc", &none, 0), 0);
    EXPECT_EQ(none, 'X');
}

TEST(TextConvert, AnsiToWideRespectsDestinationSize) {
    wchar_t buf[4];
    wmemset(buf, L'X', 4);
    EXPECT_EQ(AnsiToWide("a中bcd", buf, 3), 3);
    EXPECT_EQ(std::wstring(buf), L"a中");
    EXPECT_EQ(buf[3], L'X');
    EXPECT_EQ(AnsiToWide("héllo", buf, 0), 0);
}

TEST(TextConvert, InvalidUtf8BecomesReplacementCharacter) {
    // The literal is split because \xFFb would be read as a single hex escape.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              L"a\uFFFDb");
    EXPECT_EQ(Utf8ToWide("\xE4\xB8"), L"\uFFFD\uFFFD");            // truncated sequence
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");            // overlong '/'
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");  // surrogate
}

TEST(TextConvert, Utf16RoundTripIncludingSurrogatePairs) {
    std::string text = "Kamera 中文 \xF0\x9F\x93\xB7";
    std::u16string u16 = Utf8ToUtf16(text);
    EXPECT_EQ(u16.size(), 12u);  // the camera emoji takes two units
    EXPECT_EQ(Utf16ToUtf8(u16), text);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextConvert, CopyUtf8FillsFixedFieldsAndFieldTextStopsAtTheirEnd) {
    char field[6];
    EXPECT_EQ(CopyUtf8(field, sizeof(field), "ab中文"), 5u);
    EXPECT_EQ(FieldText(field, sizeof(field)), "ab中");
    char full[3] = {'a', 'b', 'c'};  // no terminator inside the field
    EXPECT_EQ(FieldText(full, sizeof(full)), "abc");
    // The explicit length carries the embedded NUL into the view; copying ends there, after one
    // byte.
    EXPECT_EQ(CopyUtf8(field, sizeof(field), std::string_view("a\0b", 3)), 1u);
}

TEST(TextConvert, LegacyCodePageRoundTripAndCut) {
    CCodePage gbk("GBK");
    std::string bytes = gbk.FromUtf8("中文");
    ASSERT_EQ(bytes, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(gbk.ToUtf8(bytes), "中文");
    char field[4];
    EXPECT_EQ(gbk.FromUtf8("中文", field, sizeof(field)), 2u);  // the second character does not fit
    EXPECT_EQ(FieldText(field, sizeof(field)), "\xD6\xD0");
    // 中 is three bytes but becomes a single '?', because the replacement steps over a whole UTF-8
    // character.
    EXPECT_EQ(CCodePage("CP1252").FromUtf8("caf\xC3\xA9 \xE4\xB8\xAD"), "caf\xE9 ?");
    EXPECT_EQ(CCodePage("CP1252").ToUtf8("caf\xE9"), "caf\xC3\xA9");
}

}  // namespace
