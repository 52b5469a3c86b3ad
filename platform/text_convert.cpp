/*
 * Converts text between UTF-8, UTF-16, wide characters and legacy code pages, and fits it into
 * fixed-size buffers. The Unicode conversions pass one code point at a time from DecodeUtf8 or a
 * unit of the source to EncodeUtf8 or a unit of the result, and invalid values become U+FFFD
 * instead of stopping the conversion. Code pages go through iconv in IconvAll, which makes its own
 * replacements. The buffer versions keep only whole characters that leave room for a terminator.
 */
#include "platform/text_convert.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at s[i..n); advances i. Invalid sequences yield U+FFFD and advance one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // A sequence that runs past the end counts as invalid. Testing this first lets the loop below
    // read b(i + k) without bounds checks.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    // Keeps the payload bits of the lead byte. For 中 (E4 B8 AD) len is 3 and the mask 0x0F gives
    // 4; the loop then builds 0x138 and 0x4E2D.
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Smallest code point that needs each length. A lower value is an overlong form: C0 AF has
    // length 2 but yields only 0x2F.
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the longest prefix of s, at most max bytes, that ends on a UTF-8 character boundary.
size_t Utf8Prefix(std::string_view s, size_t max) {
    if (s.size() <= max) return s.size();
    // s is longer than max here, so s[n] exists. It is the first byte left out, and while it is a
    // continuation byte the cut lies inside a character. For "a中b" and max 3 the cut moves from 3
    // to 1.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Converts in pieces of up to 256 output bytes and replaces what iconv rejects. *ok stays false
// only when iconv_open fails; a text with replacements still counts as converted.
std::string IconvAll(const std::string& to, const std::string& from, std::string_view in, bool* ok) {
    *ok = false;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    char buf[256];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof(buf);
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means that buf is full: src and srcLeft have already moved on, and the
            // next round continues with an empty buf.
            if (errno == E2BIG) continue;
            // An unconvertible or incomplete sequence: replace one input unit and go on.
            if (to == "UTF-8") {
                out += "\xEF\xBF\xBD";
                ++src;
                --srcLeft;
            } else {
                // The input is UTF-8 in this branch, so DecodeUtf8 tells how much to skip: a valid
                // character that the page lacks goes as a whole for one '?', a malformed byte goes
                // alone.
                size_t i = static_cast<size_t>(src - in.data());
                DecodeUtf8(in, i);
                out += '?';
                size_t used = i - static_cast<size_t>(src - in.data());
                src += used;
                srcLeft -= used;
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof(buf);
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    iconv_close(cd);
    *ok = true;
    return out;
}

}  // namespace

std::string WideToUtf8(std::wstring_view src) {
    std::string out;
    out.reserve(src.size());
    for (wchar_t w : src) EncodeUtf8(static_cast<char32_t>(w), out);
    return out;
}

std::wstring Utf8ToWide(std::string_view src) {
    std::wstring out;
    out.reserve(src.size());
    for (size_t i = 0; i < src.size();) out += static_cast<wchar_t>(DecodeUtf8(src, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view src) {
    std::string out;
    out.reserve(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        char32_t c = src[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < src.size() && src[i + 1] >= 0xDC00 &&
            src[i + 1] <= 0xDFFF) {
            // For example, D83D DCF7 gives 0x10000 + (0x3D << 10) + 0xF7 = 0x1F4F7. The extra ++i
            // steps over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        EncodeUtf8(c, out);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view src) {
    std::u16string out;
    out.reserve(src.size());
    for (size_t i = 0; i < src.size();) {
        char32_t c = DecodeUtf8(src, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

int WideToAnsi(const wchar_t* src, char* dst, size_t dstSize) {
    if (!dst || dstSize == 0) return 0;
    std::string utf8 = src ? WideToUtf8(src) : std::string();
    return static_cast<int>(CopyUtf8(dst, dstSize, utf8) + 1);
}

int AnsiToWide(const char* src, wchar_t* dst, size_t dstChars) {
    if (!dst || dstChars == 0) return 0;
    std::wstring wide = src ? Utf8ToWide(src) : std::wstring();
    // One place is kept for the terminator. Utf8ToWide yields one element per code point, so a cut
    // between elements splits none.
    size_t n = std::min(wide.size(), dstChars - 1);
    wmemcpy(dst, wide.data(), n);
    dst[n] = L'\0';
    return static_cast<int>(n + 1);
}

size_t CopyUtf8(char* dst, size_t dstSize, std::string_view src) {
    if (!dst || dstSize == 0) return 0;
    auto nul = src.find('\0');
    if (nul != std::string_view::npos) src = src.substr(0, nul);
    size_t n = Utf8Prefix(src, dstSize - 1);
    memcpy(dst, src.data(), n);
    // n is at most dstSize - 1, so this fill writes the terminator too, and no old bytes remain in
    // the field.
    memset(dst + n, 0, dstSize - n);
    return n;
}

std::string FieldText(const char* field, size_t fieldSize) {
    if (!field) return {};
    const void* nul = memchr(field, 0, fieldSize);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : fieldSize;
    return std::string(field, n);
}

std::string CCodePage::ToUtf8(std::string_view bytes) const {
    bool ok;
    std::string out = IconvAll("UTF-8", m_name, bytes, &ok);
    if (!ok) {  // unknown code page: keep valid UTF-8, replace the rest
        out.clear();
        for (size_t i = 0; i < bytes.size();) EncodeUtf8(DecodeUtf8(bytes, i), out);
    }
    return out;
}

std::string CCodePage::FromUtf8(std::string_view text) const {
    bool ok;
    std::string out = IconvAll(m_name, "UTF-8", text, &ok);
    return ok ? out : std::string(text);
}

size_t CCodePage::FromUtf8(std::string_view text, char* dst, size_t dstSize) const {
    if (!dst || dstSize == 0) return 0;
    // Convert character by character so the cut always falls between whole characters.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        DecodeUtf8(text, i);
        std::string one = FromUtf8(text.substr(start, i - start));
        // Stops at the first character that does not fit, even if a later one is shorter, so the
        // result stays a prefix of the text. The - 1 keeps room for the terminator.
        if (out.size() + one.size() > dstSize - 1) break;
        out += one;
    }
    memcpy(dst, out.data(), out.size());
    memset(dst + out.size(), 0, dstSize - out.size());
    return out.size();
}
