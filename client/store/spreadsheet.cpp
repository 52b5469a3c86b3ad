/*
 * Loads one workbook sheet or delimited text file into m_rows, lets callers read and edit it by
 * row, column or cell, and writes it back whole. The constructor loads whatever exists and may
 * make the backup. Row and cell edits end in PutRow, which checks them, changes m_rows and saves
 * unless a batch is open; ReplaceRow and DeleteSheet change m_rows themselves. Reads go through
 * GetRow, which shares the cursor m_currentRow with later calls. Callers count rows and columns
 * from 1, with row 1 the header, while m_rows counts from 0, and m_totalRows has to match its
 * size.
 */
#include "client/store/spreadsheet.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "client/store/xlsx_reader.h"
#include "platform/text_convert.h"

namespace {

constexpr const char* kBackupSheet = "CSpreadSheetBackup";

// The suffix must be given in lower case, since only the text's characters are lowered: "A.XLSX"
// matches ".xlsx". The cast matters because tolower is undefined for negative char values, which
// UTF-8 bytes can be.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

// Only a dot after the last slash starts an extension: "/data/list.csv" becomes "/data/list.xlsx",
// but "/a.b/list" has none and becomes "/a.b/list.xlsx".
std::string WithExtension(const std::string& file, const std::string& ext) {
    size_t dot = file.rfind('.'), slash = file.rfind('/');
    std::string base =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? file.substr(0, dot) : file;
    return base + ext;
}

}  // namespace

// A file that cannot be loaded is not an error here: the object starts empty, with the reason in
// m_lastError, and the first save creates the file.
CSpreadSheet::CSpreadSheet(const std::string& file, const std::string& sheetOrSeparator, bool backup)
    : m_backup(backup), m_file(file) {
    m_excel = EndsWithNoCase(file, ".xlsx");
    if (m_excel) {
        m_sheet = sheetOrSeparator;
        m_separator = kWorkbookSeparator;
    } else {
        m_separator = sheetOrSeparator;
    }
    // A backup is made only of rows that were really loaded, and before the caller can change
    // them. For a workbook this already rewrites the file, now with both sheets.
    if (Load() && m_backup && m_totalRows > 0) {
        bool saved;
        if (m_excel) {
            m_backupRows = m_rows;  // written beside the sheet at every save
            saved = SaveWorkbook();
        } else {
            saved = SaveText(m_file + ".bak", m_rows);
        }
        // GetBackupStatus() then tells the caller that there is no backup; the object stays
        // usable.
        if (!saved) m_backup = false;
        m_currentRow = 1;
    }
}

CSpreadSheet::~CSpreadSheet() = default;

// Returns false so that callers can write "return Fail(...)". Success does not clear m_lastError,
// so it means something only right after a call that failed.
bool CSpreadSheet::Fail(const char* message) {
    m_lastError = message;
    return false;
}

// Cells are joined as they are, without doubling quotes inside them. With the separator ",", the
// cells a and b,c become "a","b,c", the form SplitRow looks for first.
std::string CSpreadSheet::RowText(const std::vector<std::string>& cells) const {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) {
        text += "\"" + cells[i] + "\"";
        if (i + 1 < cells.size()) text += m_separator;
    }
    return text;
}

// Undoes RowText, and also takes rows written without quotes. It returns at least one cell: an
// empty line gives one empty cell, and with an empty separator the whole line is one cell.
std::vector<std::string> CSpreadSheet::SplitRow(const std::string& text) const {
    std::vector<std::string> cells;
    // Looking for the separator together with its surrounding quotes keeps a bare separator inside
    // a cell: "a","b,c" is cut once, into "a and b,c", and the two outer quotes are removed below.
    std::string quoted = "\"" + m_separator + "\"";
    if (!m_separator.empty() && text.find(quoted) != std::string::npos) {
        size_t start = 0, at;
        while ((at = text.find(quoted, start)) != std::string::npos) {
            cells.push_back(text.substr(start, at - start));
            start = at + quoted.size();
        }
        cells.push_back(text.substr(start));
        if (!cells.front().empty() && cells.front()[0] == '"') cells.front().erase(0, 1);
        if (!cells.back().empty() && cells.back().back() == '"') cells.back().pop_back();
    } else if (!m_separator.empty() && text.find(m_separator) != std::string::npos) {
        // No quoted separator, so the row is taken as plain text: a,b gives a and b, and quotes
        // stay part of the cells.
        size_t start = 0, at;
        while ((at = text.find(m_separator, start)) != std::string::npos) {
            cells.push_back(text.substr(start, at - start));
            start = at + m_separator.size();
        }
        cells.push_back(text.substr(start));
    } else {
        std::string cell = text;
        // The length check keeps a cell that is a single quote from being taken as both the
        // opening and the closing one.
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
            cell = cell.substr(1, cell.size() - 2);
        cells.push_back(cell);
    }
    return cells;
}

// ---------------------------------------------------------------- loading and saving

bool CSpreadSheet::Load() {
    // The header's width sets the width of the whole sheet: shorter rows are padded with empty
    // cells and longer ones cut. A sheet without columns counts as loaded but leaves m_append
    // false, so that SetHeaderRow starts a new header.
    if (m_excel) {
        std::vector<std::vector<std::string>> cells;
        std::string error;
        if (!ReadXlsxSheet(m_file, m_sheet, &cells, &error)) return Fail(error.c_str());  // also: no file yet
        int columns = cells.empty() ? 0 : static_cast<int>(cells[0].size());
        m_totalColumns = columns;
        if (columns > 0) {
            m_fieldNames = cells[0];
            m_append = true;
            for (auto& row : cells) row.resize(static_cast<size_t>(columns));
            m_rows = std::move(cells);
            m_totalRows = static_cast<int>(m_rows.size());
        }
        m_currentRow = 1;
        return true;
    }
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return Fail("Error in opening file\n");
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string raw = bytes.str();
    // Each pair of bytes is one UTF-16 unit, low byte first; an odd byte at the end is left out.
    std::u16string wide(raw.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                        static_cast<unsigned char>(raw[2 * i + 1]) << 8);
    std::string text = Utf16ToUtf8(wide);
    m_rows.clear();
    size_t start = 0;
    // Rows may end in LF or CR LF. A line end at the very end of the file adds no empty row: "a",
    // CR LF, "b", CR LF gives two rows.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_rows.push_back(SplitRow(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    m_totalRows = static_cast<int>(m_rows.size());
    m_totalColumns = 0;
    // Rows of a text file keep their own lengths, so the widest one gives the column count, and
    // readers must check the size of each row.
    for (const auto& row : m_rows) m_totalColumns = std::max(m_totalColumns, static_cast<int>(row.size()));
    m_fieldNames = m_rows.empty() ? std::vector<std::string>() : m_rows[0];
    if (m_totalColumns > 0) m_append = true;
    m_currentRow = 1;
    return true;
}

// The whole text is converted before the file is opened, because opening it empties it. The flush
// is part of the check, as a full disk may only show when the buffered bytes are written out.
bool CSpreadSheet::SaveText(const std::string& file, const Rows& rows) {
    std::u16string text;
    for (const auto& row : rows) text += Utf8ToUtf16(RowText(row)) + u"\r\n";
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
        return Fail("Error writing file\n");
    return true;
}

// The library can only create workbooks, not edit them, so both sheets are written anew from
// memory each time.
bool CSpreadSheet::SaveWorkbook() {
    lxw_workbook* book = workbook_new(m_file.c_str());
    if (!book) return Fail("Error writing file\n");
    bool ok = true;
    auto writeSheet = [&](const std::string& name, const Rows& rows) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
        // The library refuses a sheet name it cannot use, for example one longer than 31
        // characters.
        if (!sheet) {
            ok = false;
            return;
        }
        for (size_t r = 0; r < rows.size() && ok; ++r) {
            // The cells as held: a cell may contain the separator and quotes.
            const std::vector<std::string>& cells = rows[r];
            for (size_t c = 0; c < cells.size(); ++c) {
                if (cells[c].empty()) continue;  // an empty cell stays empty
                if (worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           cells[c].c_str(), nullptr) != LXW_NO_ERROR)
                    ok = false;
            }
        }
    };
    writeSheet(m_sheet, m_rows);
    // Sheet names in a workbook must be unique, so no backup is written when the sheet being
    // edited has that name itself.
    if (!m_backupRows.empty() && m_sheet != kBackupSheet) writeSheet(kBackupSheet, m_backupRows);
    // The file is written here, and the book is freed here too, so this call has to be made even
    // when a cell failed before.
    lxw_error closed = workbook_close(book);
    if (!ok || closed != LXW_NO_ERROR) return Fail("Error writing file\n");
    return true;
}

// Success ends the batch opened by BeginUpdate(), and later edits save at once again. After a
// failure the batch stays as it was and the rows remain in memory, so the call can be repeated.
bool CSpreadSheet::SaveChanges() {
    if (m_excel) {
        if (!SaveWorkbook()) return false;
        m_append = true;
        m_totalColumns = std::max(m_totalColumns, static_cast<int>(m_fieldNames.size()));
    } else if (!SaveText(m_file, m_rows)) {
        return false;
    }
    m_deferred = false;
    return true;
}

// The rows are cleared first because Load leaves them alone when a workbook cannot be read or its
// sheet is empty. If loading fails, the object is left empty and the edits are gone.
bool CSpreadSheet::RevertChanges() {
    m_rows.clear();
    m_fieldNames.clear();
    m_totalRows = m_totalColumns = 0;
    m_append = false;
    bool ok = Load();
    m_deferred = false;
    if (!ok) return Fail("Error in returning to previous state\n");
    return true;
}

// ---------------------------------------------------------------- rows

bool CSpreadSheet::SetHeaderRow(const std::vector<std::string>& cells, bool replace) {
    // Without an existing header the cells become row 1. The column count is set beforehand so
    // that PutRow's check against a narrower header passes, and is put back if PutRow refuses the
    // row.
    if (!m_append) {
        int columns = m_totalColumns;
        m_totalColumns = static_cast<int>(cells.size());
        if (!PutRow(cells, 1, true)) {
            m_totalColumns = columns;
            return false;
        }
        m_totalRows = static_cast<int>(m_rows.size());
        return true;
    }
    // With an existing header, `replace` swaps it; otherwise the new fields are added after the
    // old ones. A workbook refuses a field name it already has, a text file accepts it.
    if (replace) return PutRow(cells, 1, true);
    std::vector<std::string> header;
    if (!GetRow(header, 1)) return Fail("Problems with adding headers\n");
    for (const auto& cell : cells) {
        if (m_excel && std::find(header.begin(), header.end(), cell) != header.end()) {
            m_lastError = "Duplicate header row field:" + cell + "\n";
            return false;
        }
        header.push_back(cell);
    }
    if (!PutRow(header, 1, true)) return Fail("Problems with adding headers\n");
    m_totalColumns = static_cast<int>(header.size());
    return true;
}

bool CSpreadSheet::PutRow(const std::vector<std::string>& cells, int row, bool replace) {
    // Row 1 also defines the fields. A workbook needs unique names there, and no fewer than
    // before, since its data rows may already fill the old columns.
    if (row == 1) {
        if (m_excel) {
            std::set<std::string> seen;
            for (const auto& cell : cells) {
                if (!seen.insert(cell).second) {
                    m_lastError = "Duplicate header row field:" + cell + "\n";
                    return false;
                }
            }
            if (static_cast<int>(cells.size()) < m_totalColumns)
                return Fail(
                    "Number of columns in new header row cannot be less than the number of columns in "
                    "previous header row");
        }
        m_totalColumns = static_cast<int>(cells.size());
        m_fieldNames = cells;
    } else if (m_excel && m_totalColumns == 0) {
        return Fail("No header row. Add header row first\n");
    }
    if (row != 1) {
        if (m_excel && cells.size() > m_fieldNames.size())
            return Fail("Number of columns to be added cannot be greater than the number of fields\n");
        if (!m_excel) m_totalColumns = std::max(m_totalColumns, static_cast<int>(cells.size()));
    }
    const std::vector<std::string>& text = cells;
    if (row < 0) return Fail("Desired row is greater than total number of rows in spreadsheet\n");
    if (row == 0) {
        m_rows.push_back(text);
        ++m_totalRows;
    } else if (row <= m_totalRows) {
        if (replace)
            m_rows[static_cast<size_t>(row - 1)] = text;
        else {
            // Inserting moves this row and those after it down by one; at row 1 the old header
            // becomes the first data row.
            m_rows.insert(m_rows.begin() + (row - 1), text);
            ++m_totalRows;
        }
    } else {
        // With 2 rows and row 5 asked for, rows 3 and 4 are filled in and the total becomes 5. A
        // workbook gets spaces because SaveWorkbook skips empty cells.
        std::vector<std::string> blank(static_cast<size_t>(m_totalColumns), m_excel ? " " : "");
        while (static_cast<int>(m_rows.size()) < row - 1) m_rows.push_back(blank);
        m_rows.push_back(text);
        m_totalRows = row;
        m_currentRow = row;
    }
    if (!m_deferred) SaveChanges();
    return true;
}

// Row 0 reads the row at the cursor. A successful read leaves the cursor on the next row, so
// repeated calls walk the table and return false after the last row, without setting a message. A
// failed read does not move the cursor.
bool CSpreadSheet::GetRow(std::vector<std::string>& cells, int row) {
    if (row > m_totalRows) return Fail("Desired row is greater than total number of rows in spreadsheet\n");
    if (row < 0) return false;
    if (row == 0) {
        if (m_currentRow > m_totalRows || m_currentRow < 1) return false;
        row = m_currentRow;
    }
    m_currentRow = row + 1;
    cells = m_rows[static_cast<size_t>(row - 1)];
    return true;
}

int CSpreadSheet::GetColumnIndex(const std::string& column, bool lettersAllowed) {
    // One or two letters are taken as a column position before the field names are looked at: "AB"
    // is 1 * 26 + 2 = 28, and "ID" is column 238 even when a field has that name. Pass false for
    // `lettersAllowed` to look up such a field.
    if (lettersAllowed && !column.empty() && column.size() <= 2 &&
        std::all_of(column.begin(), column.end(),
                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
        int first = std::toupper(static_cast<unsigned char>(column[0])) - 'A' + 1;
        if (column.size() == 1) return first;
        return first * 26 + std::toupper(static_cast<unsigned char>(column[1])) - 'A' + 1;
    }
    for (size_t i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i] == column) return static_cast<int>(i) + 1;
    m_lastError = "Invalid field name or column alphabet\n";
    // 0 is no valid column, so the overloads that take a column name fail in their numbered
    // counterparts.
    return 0;
}

// Row 0 means the cursor's row. The cursor is put back after the read, so several cells of one row
// can be fetched before GetRow moves on. A column outside the row empties `value` and returns
// false without a new message.
bool CSpreadSheet::GetCell(std::string& value, int column, int row) {
    if (column == 0) return Fail("Column cannot be zero\n");
    int saved = m_currentRow;
    std::vector<std::string> cells;
    if (!GetRow(cells, row)) return Fail("Error reading row\n");
    m_currentRow = saved;
    if (column > static_cast<int>(cells.size()) || column < 0) {
        value.clear();
        return false;
    }
    value = cells[static_cast<size_t>(column - 1)];
    return true;
}

bool CSpreadSheet::GetCell(std::string& value, const std::string& column, int row) {
    return GetCell(value, GetColumnIndex(column), row);
}

bool CSpreadSheet::GetColumn(std::vector<std::string>& values, int column) {
    if (column == 0) return Fail("Column cannot be zero\n");
    int saved = m_currentRow;
    values.clear();
    for (int r = 1; r <= m_totalRows; ++r) {
        std::vector<std::string> cells;
        if (!GetRow(cells, r)) {
            m_currentRow = saved;
            return Fail("Error reading row\n");
        }
        // A row too short for the column gives an empty text, so `values` has one entry per row,
        // with the header's at index 0.
        values.push_back(column > 0 && column <= static_cast<int>(cells.size())
                             ? cells[static_cast<size_t>(column - 1)]
                             : std::string());
    }
    m_currentRow = saved;
    return true;
}

bool CSpreadSheet::GetColumn(std::vector<std::string>& values, const std::string& column) {
    return GetColumn(values, GetColumnIndex(column));
}

bool CSpreadSheet::PutCell(const std::string& value, int column, int row) {
    if (column == 0) return Fail("Column cannot be zero\n");
    if (column < 0) return Fail("Column cannot be negative\n");
    if (m_excel && column > static_cast<int>(m_fieldNames.size()))
        return Fail("Cell column to be added cannot be greater than the number of fields\n");
    // An existing row is read, changed and put back whole, so PutRow's checks apply to a single
    // cell as well, such as the one for unique names in a workbook's header. The cursor stays
    // where it was.
    if (row >= 1 && row <= m_totalRows) {
        int saved = m_currentRow;
        std::vector<std::string> cells;
        GetRow(cells, row);
        m_currentRow = saved;
        if (static_cast<int>(cells.size()) < column) cells.resize(static_cast<size_t>(column));
        cells[static_cast<size_t>(column - 1)] = value;
        return PutRow(cells, row, true);
    }
    if (!m_excel) m_totalColumns = std::max(m_totalColumns, column);
    // Row 0 or a row past the end makes a new row of full width in which only this cell is set.
    std::vector<std::string> cells(static_cast<size_t>(std::max(m_totalColumns, column)), m_excel ? " " : "");
    cells[static_cast<size_t>(column - 1)] = value;
    return PutRow(cells, row, false);
}

bool CSpreadSheet::PutCell(const std::string& value, const std::string& column, int row) {
    return PutCell(value, GetColumnIndex(column), row);
}

// Values are compared and set by position, starting at the first column. Fewer old values compare
// only those first cells, so an empty list matches every data row; cells beyond the new values
// keep their content.
bool CSpreadSheet::ReplaceRow(const std::vector<std::string>& newValues,
                              const std::vector<std::string>& oldValues) {
    if (!m_excel) return Fail("Function not available for text delimited file\n");
    if (newValues.size() > m_fieldNames.size() || oldValues.size() > m_fieldNames.size())
        return Fail("Number of columns to be added cannot be greater than the number of fields\n");
    // Starts at 1 to leave the header out.
    for (size_t r = 1; r < m_rows.size(); ++r) {
        std::vector<std::string> cells = m_rows[r];
        // Makes every index below valid, as both lists were checked to be no longer than the field
        // list.
        cells.resize(m_fieldNames.size());
        bool match = true;
        for (size_t i = 0; i < oldValues.size() && match; ++i) match = cells[i] == oldValues[i];
        if (!match) continue;
        for (size_t i = 0; i < newValues.size(); ++i) cells[i] = newValues[i];
        m_rows[r] = std::move(cells);
    }
    return SaveChanges();
}

bool CSpreadSheet::DeleteSheet() {
    return DeleteSheet(m_sheet);
}

// Empties the sheet rather than removing it: the next save writes it without rows. Only the sheet
// that is open can be named; for a text file the name is ignored.
bool CSpreadSheet::DeleteSheet(const std::string& sheet) {
    if (m_excel && sheet != m_sheet) return Fail("Error deleting sheet\n");
    m_rows.clear();
    m_fieldNames.clear();
    m_totalRows = m_totalColumns = 0;
    bool ok = m_deferred || SaveChanges();
    // Has to follow the save, because SaveChanges sets m_append for a workbook and the next
    // SetHeaderRow would then try to extend a header that is gone.
    m_append = false;
    return ok;
}

bool CSpreadSheet::ConvertFormat(const std::string& separatorOrSheet) {
    std::string target = WithExtension(m_file, m_excel ? ".csv" : ".xlsx");
    CSpreadSheet other(target, separatorOrSheet, false);
    // A target that already holds columns is left untouched and the conversion fails.
    if (other.GetTotalColumns() != 0) return Fail("Error writing file\n");
    // Collects the rows so that the target is written once, at the end. An early return below
    // therefore writes nothing.
    other.BeginUpdate();
    if (m_excel) {
        for (int r = 1; r <= m_totalRows; ++r) {
            std::vector<std::string> cells;
            if (!GetRow(cells, r) || !other.PutRow(cells, r, false)) return Fail("Error reading row\n");
        }
    } else {
        // A workbook's header needs unique names. For a, b, a there are 2 unique names in 3
        // fields, so the header becomes 1, 2, 3 and the old header is copied as the first data
        // row, which is why the loop then starts at row 1.
        std::set<std::string> unique(m_fieldNames.begin(), m_fieldNames.end());
        bool duplicates = unique.size() != m_fieldNames.size();
        std::vector<std::string> header = m_fieldNames;
        if (duplicates)
            for (size_t i = 0; i < header.size(); ++i) header[i] = std::to_string(i + 1);
        if (!other.SetHeaderRow(header)) return Fail("Error writing file\n");
        for (int r = duplicates ? 1 : 2; r <= m_totalRows; ++r) {
            std::vector<std::string> cells;
            if (!GetRow(cells, r)) return Fail("Error reading row\n");
            // PutRow refuses a workbook row wider than the header, so every row is brought to the
            // header's width.
            cells.resize(header.size());
            if (!other.PutRow(cells, 0, false)) return Fail("Error writing file\n");
        }
    }
    if (!other.SaveChanges()) return Fail(other.GetLastError().c_str());
    return true;
}
