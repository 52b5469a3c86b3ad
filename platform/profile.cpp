/*
 * Loads an INI file into a list of lines and an index of sections and keys, answers lookups from
 * that index, and writes the lines back. The constructor splits the bytes into lines, noting
 * encoding and line end, and Parse() builds the index, whose entries refer to lines by position.
 * Set() edits the lines and parses again, so the index matches them before the next lookup; the
 * disk changes only in Save(). The free functions do a whole load per call, and the struct pair at
 * the end turns binary records into checksummed hex text and back.
 */
#include "platform/profile.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/file_util.h"
#include "platform/text_convert.h"

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    // All blanks or empty: there is no first character to keep, and the arithmetic below would
    // start from npos.
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool SameText(const std::string& a, const std::string& b) {
    // Sizes are compared first so that a prefix does not match: "Key" and "Key2" differ although
    // their first three letters agree.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

CProfileFile::CProfileFile(std::string path, const char* legacyCodePage) : m_path(std::move(path)) {
    std::ifstream in(m_path, std::ios::binary);
    // No lines and the default encoding remain, so Set() and Save() can still build the file from
    // nothing.
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string raw = ss.str();
    // Lines are cut at LF in the file's own code units, so each keeps its exact bytes (end included) and
    // only its text is converted for reading.
    size_t unit = 1, begin = 0;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
        static_cast<unsigned char>(raw[1]) == 0xFE) {
        m_utf16 = true;
        unit = 2;
        begin = 2;
    } else if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        m_utf8Bom = true;
        begin = 3;
    } else if (legacyCodePage && WideToUtf8(Utf8ToWide(raw)) != raw) {
        m_legacyCodePage = legacyCodePage;
    }
    // In UTF-16 the second byte must be zero too, or a character whose low byte happens to be 0x0A
    // would cut a line. It reads raw[at + 1], which the trimming to whole units below keeps in
    // range.
    auto isUnit = [&](size_t at, char c) { return raw[at] == c && (unit == 1 || raw[at + 1] == '\0'); };
    size_t crlf = 0, lf = 0;
    bool firstEnd = true, firstCrlf = true;
    // With a mark of 2 bytes and 9 bytes in all, (9 - 2) / 2 * 2 = 6, so 8 bytes are kept.
    raw.resize(begin + (raw.size() - begin) / unit * unit);  // a stray odd byte of UTF-16 is dropped
    for (size_t start = begin; start < raw.size();) {
        size_t end = start;
        while (end < raw.size() && !isUnit(end, '\n')) end += unit;
        size_t next = end < raw.size() ? end + unit : end;
        size_t textEnd = end;
        // The test against start keeps an empty line from looking at the previous line's bytes. A
        // CR counts only before an LF; one at the very end of the file stays in the text, where
        // Parse() trims it.
        bool cr = end < raw.size() && textEnd > start && isUnit(textEnd - unit, '\r');
        if (cr) textEnd -= unit;
        if (end < raw.size()) {
            ++(cr ? crlf : lf);
            if (firstEnd) firstCrlf = cr;
            firstEnd = false;
        }
        Line line;
        line.raw = raw.substr(start, next - start);
        std::string_view bytes(raw.data() + start, textEnd - start);
        if (m_utf16) {
            std::u16string u16;
            // Low byte first: 2D 4E becomes 0x4E2D. The casts to unsigned char keep bytes from
            // 0x80 up from being sign-extended.
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                u16 += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
            line.text = Utf16ToUtf8(u16);
        } else if (!m_legacyCodePage.empty()) {
            line.text = CCodePage(m_legacyCodePage).ToUtf8(bytes);
        } else {
            line.text = std::string(bytes);
        }
        m_lines.push_back(std::move(line));
        start = next;
    }
    // The more frequent end wins, and on a tie the first one in the file. A file without any line
    // end keeps the CRLF default.
    if (crlf + lf > 0) m_newline = crlf > lf || (crlf == lf && firstCrlf) ? "\r\n" : "\n";
    Parse();
}

// The reverse of the constructor's conversion, without a byte-order mark, so that set lines and
// line ends match the encoding of the untouched lines around them.
std::string CProfileFile::Encode(const std::string& text) const {
    if (m_utf16) {
        std::string bytes;
        for (char16_t c : Utf8ToUtf16(text)) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    }
    if (!m_legacyCodePage.empty()) return CCodePage(m_legacyCodePage).FromUtf8(text);
    return text;
}

void CProfileFile::Parse() {
    // Rebuilding frees the old entries, so pointers from an earlier Find() are invalid from here
    // on.
    m_sections.clear();
    Section* current = nullptr;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string t = Trim(m_lines[i].text);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            auto close = t.find(']');
            // For "[abc]" close is 4, so 3 characters from position 1 are taken. Without a ']' the
            // rest of the line is the name.
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // A header repeated later adds its keys to the first section of that name, whose line
            // stays that of the first header. The cast is sound because m_sections is not const
            // here.
            current = const_cast<Section*>(Find(name));
            if (!current) {
                m_sections.push_back({name, i, {}});
                current = &m_sections.back();
            }
            continue;
        }
        // Keys before the first header are not indexed, yet their lines remain in m_lines and are
        // saved.
        if (!current) continue;
        auto eq = t.find('=');
        // A line without '=' is a key with an empty value.
        std::string key = Trim(eq == std::string::npos ? t : t.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : Trim(t.substr(eq + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside the quotes
        // survive. The size test keeps a lone quote character from serving as both ends.
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        // The first of several equal keys wins; later ones are not indexed.
        if (!Find(current->name, key)) current->entries.push_back({key, value, i});
    }
}

const CProfileFile::Section* CProfileFile::Find(const std::string& section) const {
    for (const auto& s : m_sections)
        if (SameText(s.name, section)) return &s;
    return nullptr;
}

const CProfileFile::Entry* CProfileFile::Find(const std::string& section, const std::string& key) const {
    const Section* s = Find(section);
    if (!s) return nullptr;
    std::string k = Trim(key);
    for (const auto& e : s->entries)
        if (SameText(e.key, k)) return &e;
    return nullptr;
}

std::string CProfileFile::GetString(const std::string& section, const std::string& key,
                                    const std::string& def, size_t maxBytes) const {
    const Entry* e = Find(section, key);
    std::string value = e ? e->value : def;
    // A buffer of no bytes holds nothing, so even the default is not returned.
    if (maxBytes == 0) return {};
    std::string out(maxBytes, '\0');
    size_t n = CopyUtf8(out.data(), maxBytes, value);
    out.resize(n);
    return out;
}

int CProfileFile::GetInt(const std::string& section, const std::string& key, int def) const {
    const Entry* e = Find(section, key);
    if (!e) return def;
    const char* text = e->value.c_str();
    char* end = nullptr;
    // strtol answers LONG_MAX or LONG_MIN past its range; either, and any long past int's, reads as the
    // nearest int, so a huge "no limit" is the largest setting rather than whatever its low bits are.
    const long v = std::strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits, which tells a missing number from a
    // real 0.
    if (end == text) return def;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// A key with an empty value counts as present.
bool CProfileFile::Has(const std::string& section, const std::string& key) const {
    return Find(section, key) != nullptr;
}

std::vector<std::string> CProfileFile::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    if (const Section* s = Find(section))
        for (const auto& e : s->entries) keys.push_back(e.key);
    return keys;
}

void CProfileFile::Set(const std::string& section, const std::string& key,
                       const std::optional<std::string>& value) {
    std::string k = Trim(key);
    const Section* s = Find(section);
    if (!s) {
        if (!value) return;
        // The raw bytes stay empty: Save() encodes a changed line from its text.
        m_lines.push_back({"[" + section + "]", {}, true});
        m_lines.push_back({k + "=" + *value, {}, true});
    } else if (const Entry* e = Find(section, k)) {
        // The key keeps the file's spelling rather than the caller's, while the old value's quotes
        // and the blanks around '=' go.
        if (value)
            m_lines[e->line] = {e->key + "=" + *value, {}, true};
        else
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(e->line));
    } else {
        if (!value) return;
        size_t after = s->entries.empty() ? s->line : s->entries.back().line;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after + 1),
                       Line{k + "=" + *value, {}, true});
    }
    // Inserting or erasing shifts the later lines, so every stored index has to be made anew.
    Parse();
}

// The byte-order mark belongs to no line's raw bytes, so it is put back first.
bool CProfileFile::Save() const {
    // Untouched lines go back byte for byte; set and added lines get the file's usual end. A last line
    // without an end gets one only when a line follows it.
    std::string bytes = m_utf16 ? "\xFF\xFE" : m_utf8Bom ? "\xEF\xBB\xBF" : "";
    // Both ends are in the file's own encoding, since they are joined to and compared with raw
    // bytes; in UTF-16 the LF is two bytes, 0A 00.
    const std::string newline = Encode(m_newline), lf = Encode("\n");
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.changed) {
            bytes += Encode(line.text) + newline;
            continue;
        }
        bytes += line.raw;
        // Looking for LF alone is enough, as CRLF ends with it too.
        bool ended =
            line.raw.size() >= lf.size() && line.raw.compare(line.raw.size() - lf.size(), lf.size(), lf) == 0;
        if (!ended && i + 1 < m_lines.size()) bytes += newline;
    }
    return ReplaceFileContents(m_path, bytes);
}

std::string GetProfileText(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& def, size_t maxBytes) {
    return CProfileFile(file).GetString(section, key, def, maxBytes);
}

int GetProfileInt(const std::string& file, const std::string& section, const std::string& key, int def) {
    return CProfileFile(file).GetInt(section, key, def);
}

// Save() runs even if Set() had nothing to change, and its result is the answer.
bool WriteProfileText(const std::string& file, const std::string& section, const std::string& key,
                      const std::optional<std::string>& value) {
    CProfileFile profile(file);
    profile.Set(section, key, value);
    return profile.Save();
}

std::string EncodeProfileStruct(const void* data, size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    unsigned sum = 0;
    auto put = [&](unsigned char b) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    };
    for (size_t i = 0; i < size; ++i) {
        put(bytes[i]);
        sum += bytes[i];
    }
    // Bytes 01 FF sum to 256, whose low byte is 0, giving "01FF00". An empty record gives "00".
    put(static_cast<unsigned char>(sum & 0xFF));
    return text;
}

bool DecodeProfileStruct(std::string_view text, void* data, size_t size) {
    // Two digits per byte and two for the checksum; this also keeps every index in the loop within
    // the text.
    if (text.size() != size * 2 + 2) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Decoding goes into a buffer with one extra place for the checksum, so a bad digit or sum is
    // found before anything reaches data.
    std::string bytes(size + 1, '\0');
    unsigned sum = 0;
    for (size_t i = 0; i <= size; ++i) {
        int hi = digit(text[i * 2]), lo = digit(text[i * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<char>(hi * 16 + lo);
        // The last byte is the checksum itself and stays out of the sum.
        if (i < size) sum += static_cast<unsigned char>(bytes[i]);
    }
    // Without the cast, a checksum from 80 up could be negative as a char and never match.
    if (static_cast<unsigned char>(bytes[size]) != (sum & 0xFF)) return false;
    std::memcpy(data, bytes.data(), size);
    return true;
}
