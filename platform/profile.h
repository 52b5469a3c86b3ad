#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// INI files that behave like the Windows profile functions: [section] headers and key=value lines,
// sections and keys matched without regard to case, blanks around keys and values ignored, a
// missing file, section or key answering the default. A key is everything before the first '=',
// so whole English sentences with blanks and punctuation are keys. Files are UTF-8 (a byte-order
// mark is allowed) or UTF-16LE with a byte-order mark; a write keeps the file's encoding.
class CProfileFile {
  public:
    // Reads `path`; a missing or unreadable file is an empty profile. A file without a byte-order mark
    // that is not valid UTF-8 is read in `legacyCodePage` when one is given (for example "GB18030").
    explicit CProfileFile(std::string path, const char* legacyCodePage = nullptr);

    // The value, cut to at most maxBytes - 1 bytes at a character boundary (as a buffer of
    // maxBytes would hold it), or the default when the key is missing.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def,
                          size_t maxBytes = 4096) const;
    // The value as a decimal integer: its leading digits (blanks and a sign before them allowed, anything
    // after them ignored), clamped to int's range. def when the key is missing or its value does not
    // begin with a number (an empty value among them).
    int GetInt(const std::string& section, const std::string& key, int def) const;
    bool Has(const std::string& section, const std::string& key) const;
    // The keys of a section, in file order.
    std::vector<std::string> Keys(const std::string& section) const;

    // Sets a value in memory (std::nullopt deletes the key); Save() writes the file. Only the key's own
    // line changes (or is added after the section's last key, or removed); comments, lines before the
    // first section, quotes and every other line stay as the file had them.
    void Set(const std::string& section, const std::string& key, const std::optional<std::string>& value);
    bool Save() const;

  private:
    struct Entry {
        std::string key, value;
        size_t line;  // index into m_lines
    };
    struct Section {
        std::string name;
        size_t line;  // the header's index into m_lines
        std::vector<Entry> entries;
    };
    void Parse();
    const Section* Find(const std::string& section) const;
    const Entry* Find(const std::string& section, const std::string& key) const;

    // One line of the file: its text (UTF-8, without the line end) for reading, and the bytes it had in
    // the file, line end included, which Save() writes back unchanged until the line is set.
    struct Line {
        std::string text;
        std::string raw;
        bool changed = false;
    };
    std::string Encode(const std::string& text) const;

    std::string m_path;
    bool m_utf16 = false;
    bool m_utf8Bom = false;
    std::string m_legacyCodePage;    // set when the file was read in a legacy code page
    std::string m_newline = "\r\n";  // the file's usual line end, for lines a write adds or changes
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
};

// One-call forms, reading (and for a write, rewriting) the file each time.
std::string GetProfileText(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& def, size_t maxBytes = 4096);
int GetProfileInt(const std::string& file, const std::string& section, const std::string& key, int def);
// Writes one value (std::nullopt deletes the key); creates the file and section when missing.
bool WriteProfileText(const std::string& file, const std::string& section, const std::string& key,
                      const std::optional<std::string>& value);

// The profile-struct form of a binary record: each byte as two upper-case hexadecimal digits, then two
// digits of a checksum, the sum of the bytes modulo 256.
std::string EncodeProfileStruct(const void* data, size_t size);
// Fills `data` from that form; false, with `data` untouched, unless `text` holds exactly `size` bytes
// (digits of either case) and a matching checksum.
bool DecodeProfileStruct(std::string_view text, void* data, size_t size);
