/*
 * Converts and checks the small texts that device messages and forms are made of: addresses, MACs,
 * hex, Base64, ports and zero-padded fields. The functions keep no state between calls.
 * SplitString is the base of the address functions, which differ in strictness: StrToIPBytes
 * refuses a bad part, while FourParts, used for sorting, reads it as 0. Parsers report failure by
 * false, an empty text or a fallback value rather than by an exception.
 */
#include "finder/helpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// When one text is the start of the other, the shorter comes first. The casts matter because
// tolower is undefined for negative char values.
int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The four parts of a dotted text read as decimals (0 for a part that is not one); false when
// the text does not have exactly four parts.
bool FourParts(std::string_view text, long parts[4]) {
    std::vector<std::string> pieces;
    SplitString(text, ".", &pieces);
    if (pieces.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        long v = 0;
        auto [p, ec] = std::from_chars(pieces[i].data(), pieces[i].data() + pieces[i].size(), v);
        // A part counts only if from_chars consumed all of it, so "12a" and an overflowing number
        // give 0. There is no upper limit of 255 here.
        parts[i] = (ec == std::errc() && p == pieces[i].data() + pieces[i].size()) ? v : 0;
    }
    return true;
}

}  // namespace

std::string EncodeBase64(std::string_view text, bool breakLines) {
    std::string out;
    out.reserve(text.size() / 3 * 4 + 8 + text.size() / 57 * 2);
    for (size_t i = 0; i < text.size(); i += 3) {
        // 57 input bytes make 19 groups of four, that is 76 characters. As 57 is a multiple of 3,
        // i lands exactly on each line's start.
        if (breakLines && i > 0 && i % 57 == 0) out += "\r\n";
        // Up to three bytes are packed into 24 bits and cut into four 6-bit indices. "Ma" gives
        // 0x4D6100, so indices 19, 22 and 4, and "=" for the absent third byte: "TWE=".
        uint32_t v = static_cast<uint8_t>(text[i]) << 16;
        size_t n = std::min<size_t>(3, text.size() - i);
        if (n > 1) v |= static_cast<uint8_t>(text[i + 1]) << 8;
        if (n > 2) v |= static_cast<uint8_t>(text[i + 2]);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += n > 1 ? kBase64[(v >> 6) & 63] : '=';
        out += n > 2 ? kBase64[v & 63] : '=';
    }
    return out;
}

std::string BasicAuthValue(std::string_view user, std::string_view password) {
    std::string pair(user);
    pair += ':';
    pair += password;
    return "Basic " + EncodeBase64(pair, false);
}

std::string IPBytesToStr(const uint8_t bytes[4]) {
    char buf[16];
    snprintf(buf, sizeof buf, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buf;
}

// Use the bytes only on true: a failure at a later part leaves the earlier ones already written.
bool StrToIPBytes(std::string_view text, std::array<uint8_t, 4>* bytes) {
    std::vector<std::string> pieces;
    SplitString(text, ".", &pieces);
    if (pieces.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        const std::string& s = pieces[i];
        // The length limit and the digit check together keep std::stoi from throwing. Leading
        // zeros are read as decimal, so "010" is 10.
        if (s.empty() || s.size() > 3) return false;
        if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
        int v = std::stoi(s);
        if (v > 255) return false;
        (*bytes)[i] = static_cast<uint8_t>(v);
    }
    return true;
}

bool IsValidIPv4(std::string_view text) {
    std::array<uint8_t, 4> b;
    return StrToIPBytes(text, &b);
}

// Drops separators, turns a blank into "0" and raises letters to upper case: "00:1b:2c: 3:4d:5e"
// becomes "001B2C034D5E". Neither length nor hex digits are checked.
std::string NormalizeMac(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '-' || c == ':') continue;
        if (c == ' ') c = '0';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out += c;
    }
    return out;
}

static std::string BytesToHex(const uint8_t* bytes, size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string MacToHex(const uint8_t bytes[6]) {
    return BytesToHex(bytes, 6);
}
std::string SerialToHex(const uint8_t bytes[7]) {
    return BytesToHex(bytes, 7);
}

// The length must match exactly, but digits are checked pair by pair, so a bad one leaves the
// bytes before it written.
bool HexToBytes(std::string_view hex, uint8_t* bytes, size_t count) {
    if (hex.size() != count * 2) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < count; ++i) {
        int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Appends to the list without clearing it. Empty pieces are kept: "a..b" split at "." gives "a",
// "" and "b", and an empty text gives one empty piece. The four-part checks rely on this.
void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>* list) {
    // An empty delimiter would be found at start again and again, and the loop below would never
    // end.
    if (delimiter.empty()) {
        list->emplace_back(text);
        return;
    }
    size_t start = 0;
    for (size_t pos; (pos = text.find(delimiter, start)) != std::string_view::npos;
         start = pos + delimiter.size())
        list->emplace_back(text.substr(start, pos - start));
    list->emplace_back(text.substr(start));
}

int CompareIP(std::string_view a, std::string_view b) {
    long pa[4], pb[4];
    bool ipA = FourParts(a, pa), ipB = FourParts(b, pb);
    if (ipA && ipB) {
        for (int i = 0; i < 4; ++i)
            if (pa[i] != pb[i]) return pa[i] > pb[i] ? 1 : -1;
        // Equal numbers ("10.0.0.1" and "10.0.0.01") still order by text so that only equal texts tie.
        return CompareNoCase(a, b);
    }
    if (ipA != ipB) return ipA ? -1 : 1;
    return CompareNoCase(a, b);
}

std::string GetThirdOctet(std::string_view ip) {
    size_t d1 = ip.find('.');
    if (d1 == std::string_view::npos) return {};
    size_t d2 = ip.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return {};
    size_t d3 = ip.find('.', d2 + 1);
    if (d3 == std::string_view::npos) return {};
    return std::string(ip.substr(d2 + 1, d3 - d2 - 1));
}

std::string ReplaceThirdOctet(std::string_view ip, std::string_view third) {
    std::vector<std::string> parts;
    SplitString(ip, ".", &parts);
    // With fewer than four parts the text comes back unchanged. The new octet is inserted as
    // given, with no range check.
    if (parts.size() < 4) return std::string(ip);
    std::string out = parts[0] + "." + parts[1] + ".";
    out += third;
    out += "." + parts[3];
    return out;
}

std::string DevTypeToSeries(int code) {
    static const char* const kSeries[] = {"B", "D", "G", "G1", "J", "J2"};
    return code >= 0 && code < 6 ? kSeries[code] : "";
}

// Skips a single zero byte and stops at two in a row, so 'A',0,'B',0,0 gives "AB". It moves one
// byte at a time and looks one ahead, so the field's last byte is never copied. The result is at
// most 256 bytes.
std::string WideFieldToStr(const uint8_t* field, size_t size) {
    std::string out;
    for (size_t i = 0; i + 1 < size && out.size() < 256; ++i) {
        if (field[i] == 0) {
            if (field[i + 1] == 0) break;
            continue;
        }
        out += static_cast<char>(field[i]);
    }
    return out;
}

// Unlike WideFieldToStr this does not stop at a double zero: 'A',0,0,'B' gives "AB".
std::string DropZeroBytes(const uint8_t* bytes, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) out += static_cast<char>(bytes[i]);
    return out;
}

bool IsSafeCommandText(std::string_view text, bool forbidComma) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0' || (forbidComma && c == ',')) return false;
    return true;
}

int ParseDecimal(std::string_view text, int fallback) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Anything left over, such as the blank in "80 ", gives the fallback, as does overflow. A
    // leading minus is accepted, a leading plus is not.
    if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return fallback;
    return v;
}

uint16_t ParsePort(std::string_view text) {
    int v = ParseDecimal(text, 0);
    // 0 stands for both a real "0" and a refused text such as "70000" or "-1"; callers cannot tell
    // them apart.
    return v >= 0 && v <= 65535 ? static_cast<uint16_t>(v) : 0;
}
