/*
 * Turns one named sheet of an .xlsx zip into rows of text. ReadXlsxSheet follows a chain: the
 * workbook part maps the sheet's name to a relationship id, the relationships part maps that id to
 * a part name, and that part is parsed into the caller's rows. The shared strings are parsed
 * before the sheet, since cells refer to them by index and the sheet's text budget starts at what
 * they already use. ReadPart unpacks a part whole, then a CXmlParser subclass reads it; its
 * m_failed flag ends the parse early and makes Parse return false.
 */
#include "client/store/xlsx_reader.h"

#include <expat.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// A small crafted file must not claim much memory: parts, the sheet's range (A1:IV65536, as the
// spreadsheet writes it), the cells held and the shared strings are bounded, and a file past a bound is
// refused.
constexpr uLong kMaxPartBytes = 64u * 1024 * 1024;
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
// The full range would be 65536 * 256 = 16,777,216 cells, so this bound of 1,048,576 is met first:
// 4096 rows of full width reach it.
constexpr size_t kMaxCells = 1u << 20;
constexpr size_t kMaxSharedStrings = 1u << 20;
// Text the reader holds at once, shared strings and cells together. Cells that name one shared string
// each get their own copy (the sheet is held as text), so a small file could otherwise ask for
// gigabytes.
constexpr size_t kMaxTextBytes = 64u * 1024 * 1024;
constexpr const char* kTooMuchText = "The workbook holds more text than can be loaded\n";

bool ReadPart(unzFile zip, const std::string& name, std::string* out) {
    if (unzLocateFile(zip, name.c_str(), 0) != UNZ_OK) return false;
    unz_file_info info;
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > kMaxPartBytes || unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    out->clear();
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) {
        out->append(buf, static_cast<size_t>(n));
        // The size checked above is only what the zip's directory declares, so the bytes really
        // unpacked are counted too. The text can pass the bound by at most one buffer before the
        // loop ends.
        if (out->size() > kMaxPartBytes) break;
    }
    // The close comes first so that it runs however the loop ended; it also reports a checksum
    // mismatch. n is 0 only at the end of the data: negative means a read error, positive means
    // the loop broke off at the bound.
    bool ok = unzCloseCurrentFile(zip) == UNZ_OK && n == 0 && out->size() <= kMaxPartBytes;
    return ok;
}

const char* LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Expat passes names and values in turn with a null at the end, hence the step of two. The
// prefixed flag tells "r:id" from a plain "id"; which prefix it is does not matter. The returned
// text belongs to expat and lasts only for the handler call.
const char* Attribute(const char** attrs, const char* local, bool prefixed = false) {
    for (int i = 0; attrs[i]; i += 2) {
        bool hasPrefix = std::strchr(attrs[i], ':') != nullptr;
        if (std::strcmp(LocalName(attrs[i]), local) == 0 && hasPrefix == prefixed) return attrs[i + 1];
    }
    return nullptr;
}

// A small driver over expat: subclasses see start, end and text events with local names.
class CXmlParser {
  public:
    virtual ~CXmlParser() = default;
    bool Parse(const std::string& text) {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (!parser) return false;
        XML_SetUserData(parser, this);
        m_parser = parser;
        // A part that has failed is not read further.
        XML_SetElementHandler(
            parser,
            [](void* self, const char* name, const char** attrs) {
                auto* me = static_cast<CXmlParser*>(self);
                me->Start(LocalName(name), attrs);
                me->StopOnFailure();
            },
            [](void* self, const char* name) {
                auto* me = static_cast<CXmlParser*>(self);
                me->End(LocalName(name));
                me->StopOnFailure();
            });
        XML_SetCharacterDataHandler(parser, [](void* self, const char* s, int len) {
            auto* me = static_cast<CXmlParser*>(self);
            me->Text(s, len);
            me->StopOnFailure();
        });
        // The final 1 says the text is the whole document, so XML that is cut short is an error.
        // The cast to int holds because ReadPart caps a part at 64 MiB.
        bool ok =
            XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK && !m_failed;
        XML_ParserFree(parser);
        m_parser = nullptr;
        return ok;
    }

  protected:
    virtual void Start(const char* name, const char** attrs) = 0;
    virtual void End(const char*) {}
    virtual void Text(const char*, int) {}
    // Set by a subclass to refuse the document. Nothing clears it or m_stopped, so a parser object
    // serves for one document.
    bool m_failed = false;

  private:
    // Expat may deliver a few more events after a stop, such as the end of an empty element, so
    // the stop is requested once and handlers must tolerate running after a failure.
    void StopOnFailure() {
        if (m_failed && !m_stopped) {
            XML_StopParser(m_parser, XML_FALSE);
            m_stopped = true;
        }
    }
    XML_Parser m_parser = nullptr;
    bool m_stopped = false;
};

class CWorkbookParser : public CXmlParser {
  public:
    std::string wanted, relId;
    void Start(const char* name, const char** attrs) override {
        // The first sheet that matches wins. relId stays empty when none does, which the caller
        // reports as a missing sheet.
        if (std::strcmp(name, "sheet") != 0 || !relId.empty()) return;
        const char* sheetName = Attribute(attrs, "name");
        const char* id = Attribute(attrs, "id", true);
        if (sheetName && id && wanted == sheetName) relId = id;
    }
};

class CRelsParser : public CXmlParser {
  public:
    std::map<std::string, std::string> targets;
    void Start(const char* name, const char** attrs) override {
        if (std::strcmp(name, "Relationship") != 0) return;
        const char* id = Attribute(attrs, "Id");
        const char* target = Attribute(attrs, "Target");
        if (id && target) targets[id] = target;
    }
};

// Shared strings: the text of every <t> in an <si>, phonetic runs left out.
class CSharedStringsParser : public CXmlParser {
  public:
    std::vector<std::string> strings;
    void Start(const char* name, const char**) override {
        if (!std::strcmp(name, "si")) {
            if (strings.size() >= kMaxSharedStrings) {
                m_failed = true;
                return;
            }
            // Added even if no text follows, so that a string's position stays the index by which
            // cells name it.
            strings.emplace_back();
        } else if (!std::strcmp(name, "rPh"))
            m_phonetic = true;
        else if (!std::strcmp(name, "t"))
            m_inText = true;
    }
    void End(const char* name) override {
        if (!std::strcmp(name, "rPh"))
            m_phonetic = false;
        else if (!std::strcmp(name, "t"))
            m_inText = false;
    }
    void Text(const char* s, int len) override {
        // Text is appended because expat may split it and an entry may hold several runs: "ab" and
        // "cd" become "abcd". The empty check keeps back() valid for a <t> that comes before any
        // <si>.
        if (!m_inText || m_phonetic || strings.empty()) return;
        bytes += static_cast<size_t>(len);
        if (bytes > kMaxTextBytes) {
            m_failed = tooMuchText = true;
            return;
        }
        strings.back().append(s, static_cast<size_t>(len));
    }
    size_t bytes = 0;  // text held
    bool tooMuchText = false;

  private:
    bool m_inText = false, m_phonetic = false;
};

class CSheetParser : public CXmlParser {
  public:
    const std::vector<std::string>* shared = nullptr;
    std::vector<std::vector<std::string>>* rows = nullptr;
    size_t bytes = 0;  // text held, the shared strings' included
    bool tooMuchText = false;

    void Start(const char* name, const char** attrs) override {
        if (!std::strcmp(name, "row")) {
            const char* r = Attribute(attrs, "r");
            // Row "3" becomes index 2. Clamping before the cast keeps a huge number from wrapping:
            // it ends as 65536, which Store refuses, as it does the -1 that a zero or non-number
            // gives.
            m_row = r ? static_cast<int>(std::clamp(std::strtol(r, nullptr, 10), 0L, long{kMaxRows} + 1)) - 1
                      : m_row + 1;
            m_column = -1;
        } else if (!std::strcmp(name, "c")) {
            const char* r = Attribute(attrs, "r");
            const char* t = Attribute(attrs, "t");
            m_column = r ? ColumnOf(r) : m_column + 1;
            m_type = t ? t : "n";
            m_value.clear();
            m_inCell = true;
        } else if (m_inCell && (!std::strcmp(name, "v") || !std::strcmp(name, "t"))) {
            // Inline strings keep their text in <t>, other cells in <v>. Formula text in <f> is
            // not collected.
            m_inValue = true;
        }
    }
    void End(const char* name) override {
        if (!std::strcmp(name, "v") || !std::strcmp(name, "t")) {
            m_inValue = false;
        } else if (!std::strcmp(name, "c")) {
            m_inCell = false;
            Store();
        }
    }
    void Text(const char* s, int len) override {
        if (m_inValue) m_value.append(s, static_cast<size_t>(len));
    }

  private:
    // Charges text before it is copied, so a refused copy is never made. A cell given twice is
    // charged twice, though the later text replaces the earlier.
    bool Hold(size_t size) {
        bytes += size;
        if (bytes > kMaxTextBytes) m_failed = tooMuchText = true;
        return !m_failed;
    }
    // Letters count in base 26 from A = 1, and the row digits end the loop: "AA5" gives 1 * 26 + 1
    // - 1 = 26, "IV1" gives 255, the last column. A reference without a leading capital gives -1,
    // which Store refuses.
    static int ColumnOf(const char* ref) {
        int column = 0;
        // Past the sheet's last column the reference is refused; stopping there keeps the sum in range.
        for (; *ref >= 'A' && *ref <= 'Z' && column <= kMaxColumns; ++ref)
            column = column * 26 + (*ref - 'A' + 1);
        return column - 1;
    }
    void Store() {
        if (m_row < 0 || m_row >= kMaxRows || m_column < 0 || m_column >= kMaxColumns) {
            m_failed = true;
            return;
        }
        std::string text = m_value;
        if (m_type == "s") {
            size_t index = static_cast<size_t>(std::strtoul(m_value.c_str(), nullptr, 10));
            if (!shared || index >= shared->size()) {
                m_failed = true;
                return;
            }
            // Each use of a shared string is charged again. With one string of 1 MiB and no other
            // text, 63 cells fill the 64 MiB and the 64th is refused.
            if (!Hold((*shared)[index].size())) return;
            text = (*shared)[index];
        } else {
            if (m_type == "b") text = m_value == "1" ? "TRUE" : "FALSE";
            if (!Hold(text.size())) return;
        }
        // Rows and cells only grow, so skipped ones stay empty and cells may arrive in any order.
        if (rows->size() <= static_cast<size_t>(m_row)) rows->resize(static_cast<size_t>(m_row) + 1);
        auto& row = (*rows)[static_cast<size_t>(m_row)];
        if (row.size() <= static_cast<size_t>(m_column)) {
            // Counts the gap as well: a cell in column F (index 5) of a row holding 2 cells adds 5
            // + 1 - 2 = 4. The check comes before the resize that would take the memory.
            m_cells += static_cast<size_t>(m_column) + 1 - row.size();
            if (m_cells > kMaxCells) {
                m_failed = true;
                return;
            }
            row.resize(static_cast<size_t>(m_column) + 1);
        }
        row[static_cast<size_t>(m_column)] = std::move(text);
    }

    // Starting at -1 puts a first row without a number at index 0, and makes Store refuse a cell
    // outside any row.
    int m_row = -1, m_column = -1;
    size_t m_cells = 0;  // cells held, the empty ones before a cell included
    std::string m_type, m_value;
    bool m_inCell = false, m_inValue = false;
};

}  // namespace

// On failure *rows is left empty and *error is set; on success *error is not touched.
bool ReadXlsxSheet(const std::string& file, const std::string& sheet,
                   std::vector<std::vector<std::string>>* rows, std::string* error) {
    rows->clear();
    unzFile zip = unzOpen(file.c_str());
    if (!zip) {
        *error = "Error in opening file\n";
        return false;
    }
    std::string workbook, rels, sharedXml, sheetXml;
    CWorkbookParser book;
    book.wanted = sheet;
    CRelsParser relations;
    CSharedStringsParser shared;
    bool ok = ReadPart(zip, "xl/workbook.xml", &workbook) && book.Parse(workbook) &&
              ReadPart(zip, "xl/_rels/workbook.xml.rels", &rels) && relations.Parse(rels);
    std::string target;
    if (ok && !book.relId.empty() && relations.targets.count(book.relId)) {
        target = relations.targets[book.relId];
        // Zip names have no leading slash, so "/xl/a.xml" becomes "xl/a.xml"; a relative target
        // such as "worksheets/a.xml" is taken from the workbook's folder, "xl/".
        target = target[0] == '/' ? target.substr(1) : "xl/" + target;
    }
    if (!ok || target.empty()) {
        unzClose(zip);
        *error = ok ? "No sheet of that name\n" : "Error reading workbook\n";
        return false;
    }
    // A workbook without text cells has no shared strings part.
    if (ReadPart(zip, "xl/sharedStrings.xml", &sharedXml) && !shared.Parse(sharedXml)) ok = false;
    CSheetParser cells;
    cells.shared = &shared.strings;
    cells.rows = rows;
    cells.bytes = shared.bytes;
    ok = ok && ReadPart(zip, target, &sheetXml) && cells.Parse(sheetXml);
    unzClose(zip);
    // Store counts only cells held; this bounds the row count times the first row's width. A first
    // row of 256 cells and 5000 rows make 1,280,000, which is refused even if the other rows are
    // short.
    if (ok && !rows->empty() && rows->size() * (*rows)[0].size() > kMaxCells) ok = false;
    if (!ok) {
        // Drops the rows stored before the failure, so the caller never gets half a sheet.
        rows->clear();
        *error = shared.tooMuchText || cells.tooMuchText ? kTooMuchText : "Error reading row\n";
    }
    return ok;
}
