#pragma once
// One sheet of a workbook (".xlsx") or one delimited text file, held in memory as rows of cells. A text
// file's rows are stored as row texts (every cell between double quotes, cells joined by the separator)
// and split when loaded; a workbook keeps every cell as it is. Changes are saved at once, or collected
// from BeginUpdate() until SaveChanges(). Texts are UTF-8; text files are stored as UTF-16LE without
// a byte-order mark, rows ended by CR LF. Cells are data only: nothing is ever run as a statement.
//
// A workbook is rewritten whole at each save (the sheet, and the backup sheet when one was made);
// other sheets of an existing workbook are not kept.
#include <string>
#include <vector>

class CSpreadSheet {
  public:
    // `file` ending in ".xlsx" (any case) is a workbook and `sheetOrSeparator` its sheet name (the
    // separator is then ",;.?"); any other file is a text file with that separator. With `backup`, an
    // existing sheet's rows are kept in the sheet "CSpreadSheetBackup", a text file's in "<file>.bak".
    CSpreadSheet(const std::string& file, const std::string& sheetOrSeparator, bool backup = true);
    virtual ~CSpreadSheet();

    void BeginUpdate() { m_deferred = true; }
    bool SaveChanges();
    bool RevertChanges();

    bool SetHeaderRow(const std::vector<std::string>& cells, bool replace = false);
    // Row 0 appends; 1..total replaces (replace) or inserts before; beyond total pads with blank rows.
    bool PutRow(const std::vector<std::string>& cells, int row = 0, bool replace = false);
    bool PutCell(const std::string& value, int column, int row = 0);
    bool PutCell(const std::string& value, const std::string& column, int row = 0);
    bool GetRow(std::vector<std::string>& cells, int row = 0);
    bool GetCell(std::string& value, int column, int row = 0);
    bool GetCell(std::string& value, const std::string& column, int row = 0);
    bool GetColumn(std::vector<std::string>& values, int column);
    bool GetColumn(std::vector<std::string>& values, const std::string& column);
    // Letters (A = 1, AA = 27) when allowed and the text has one or two of them, else a field name.
    int GetColumnIndex(const std::string& column, bool lettersAllowed = true);
    // Workbook only: sets the named fields of every data row whose fields equal the old values.
    bool ReplaceRow(const std::vector<std::string>& newValues, const std::vector<std::string>& oldValues);
    bool DeleteSheet();
    bool DeleteSheet(const std::string& sheet);
    // Writes the rows into the same file name with the other kind's extension (".csv" or ".xlsx").
    bool ConvertFormat(const std::string& separatorOrSheet);

    int GetTotalRows() const { return m_totalRows; }
    int GetTotalColumns() const { return m_totalColumns; }
    int GetCurrentRow() const { return m_currentRow; }
    bool GetBackupStatus() const { return m_backup; }
    bool IsWorkbook() const { return m_excel; }
    const std::string& GetLastError() const { return m_lastError; }

    static constexpr const char* kWorkbookSeparator = ",;.?";

  private:
    bool Load();
    bool SaveWorkbook();
    using Rows = std::vector<std::vector<std::string>>;
    bool SaveText(const std::string& file, const Rows& rows);
    std::string RowText(const std::vector<std::string>& cells) const;
    std::vector<std::string> SplitRow(const std::string& text) const;
    bool Fail(const char* message);

    bool m_append = false;
    bool m_backup = false;
    bool m_excel = false;
    bool m_deferred = false;
    int m_currentRow = 1;
    int m_totalRows = 0;
    int m_totalColumns = 0;
    std::string m_sheet, m_file, m_separator, m_lastError;
    std::vector<std::string> m_fieldNames;
    Rows m_rows;        // m_rows[0] is the header
    Rows m_backupRows;  // the workbook's rows as loaded, written to the backup sheet
};
