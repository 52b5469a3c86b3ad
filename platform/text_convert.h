#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Text conversions. The suite's "ANSI" text is UTF-8; wide text is wchar_t (UTF-32 on Linux).
// Every conversion into a caller's buffer takes the buffer's size, always writes a terminator
// (when the size is not 0) and cuts only at a character boundary. Invalid input becomes U+FFFD.

// Converts `src` with its terminator into `dst` (dstSize bytes). Returns the bytes written,
// terminator included; 0 when dstSize is 0.
int WideToAnsi(const wchar_t* src, char* dst, size_t dstSize);
// The reverse: into `dst` of dstChars characters; returns the characters written, terminator included.
int AnsiToWide(const char* src, wchar_t* dst, size_t dstChars);

std::string WideToUtf8(std::wstring_view src);
std::wstring Utf8ToWide(std::string_view src);
std::string Utf16ToUtf8(std::u16string_view src);
std::u16string Utf8ToUtf16(std::string_view src);

// Copies UTF-8 text into a fixed field of `dstSize` bytes, cut at a character boundary, terminated
// and zero-padded. Returns the bytes of text copied (without the terminator).
size_t CopyUtf8(char* dst, size_t dstSize, std::string_view src);
// The text of a fixed field: up to its first NUL or its size, never past it.
std::string FieldText(const char* field, size_t fieldSize);

// A legacy code page for texts that cameras send and expect (for example "GBK" or "CP1252").
class CCodePage {
  public:
    explicit CCodePage(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }
    // Converts bytes in this code page to UTF-8; unconvertible bytes become U+FFFD.
    std::string ToUtf8(std::string_view bytes) const;
    // Converts UTF-8 to this code page; characters it cannot hold become '?'.
    std::string FromUtf8(std::string_view text) const;
    // FromUtf8 into a fixed field of dstSize bytes, cut at a character boundary of the code page.
    size_t FromUtf8(std::string_view text, char* dst, size_t dstSize) const;

  private:
    std::string m_name;
};
