#pragma once
// The only way into the client's database: CDbConnection wraps one SQLCipher connection, CDbRecordset
// one query's rows on it. Errors never escape as exceptions; they become return values, and the
// connection keeps a diagnostic text (which never contains the database password).
//
// A record set materialises its rows when it opens. When the statement reads one table ("select ...
// from TABLE [where ...] [order by ...]"), AddNew/SetFieldValue/Update turn into an INSERT or an UPDATE
// of that row (by rowid) with bound values, and the row is read back, so a new AutoNumber ID can be read
// right after Update.
//
// The connection is shared by several threads: every statement runs under the connection's own lock,
// and Lock() lets a caller keep several statements together.
#include <wchar.h>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;

// One value bound to a statement or read from a row.
struct DbValue {
    std::variant<std::monostate, int64_t, double, std::string> v;

    DbValue() = default;
    DbValue(int x) : v(int64_t{x}) {}
    DbValue(int64_t x) : v(x) {}
    DbValue(double x) : v(x) {}
    DbValue(const char* s) : v(std::string(s ? s : "")) {}
    DbValue(const std::string& s) : v(s) {}
    DbValue(std::string&& s) : v(std::move(s)) {}
    DbValue(std::string_view s) : v(std::string(s)) {}
    // A fixed text field (wchar_t NAME[32]) binds up to its first NUL and never past its size; a
    // pointer binds up to its NUL.
    template <size_t N>
    DbValue(const wchar_t (&field)[N]) : DbValue(std::wstring_view(field, ::wcsnlen(field, N))) {}
    template <typename P,
              std::enable_if_t<std::is_same_v<P, const wchar_t*> || std::is_same_v<P, wchar_t*>, int> = 0>
    DbValue(P s) : DbValue(s ? std::wstring_view(s) : std::wstring_view()) {}
    DbValue(const std::wstring& s);
    DbValue(std::wstring_view s);

    bool IsNull() const { return v.index() == 0; }
};
using DbParams = std::vector<DbValue>;

// A date and time as the date setters and getters carry it.
struct DbDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool valid = false;
};

class CDbConnection {
  public:
    CDbConnection();
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // Opens the database a connection string names (see MakeConnectionString in db_settings.h). An
    // empty argument reuses the kept string. Closes first when open. The file must exist and open with
    // the string's password. 1 on success, 0 on failure (the reason is in GetLastError()).
    int Open(const std::string& connectionString);
    int IsOpen() const;
    void Close();

    // Runs a statement without rows. 1 when it succeeded, 0 when it failed (the reason is in the last
    // error).
    int Execute(const std::string& sql, const DbParams& params = {});
    // The same, telling whether it succeeded; *changes gets the rows changed.
    bool TryExecute(const std::string& sql, const DbParams& params = {}, int* changes = nullptr);
    // Runs an INSERT and reads back the new row's ID (rowid) under one lock. -1 on failure.
    int64_t InsertAndGetId(const std::string& sql, const DbParams& params = {});

    int BeginTrans();  // nesting level 1, or -1
    // 1, or 0 when the COMMIT failed: the transaction is then rolled back and a new one may begin.
    int CommitTrans();
    int RollbackTrans();

    // How long a statement waits for another process's lock (the host copying the file) before it
    // fails as busy.
    static constexpr int kBusyTimeoutMs = 5000;
    void SetBusyTimeout(int ms);

    std::string GetConnectionString() const;
    // The connection string with the password replaced by "****".
    std::string GetMaskedConnectionString() const;
    std::string GetLastError() const;
    // Why the last statement failed, in the database's own words ("database is locked"): no connection
    // string and no value, so it may be logged.
    std::string GetLastReason() const;
    // The database file this connection was opened on ("" when none).
    std::string GetPath() const;

    // Holds the connection's statement lock for a sequence of statements (re-entrant).
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_lock); }

    // For the record sets of this connection; callers hold Lock().
    sqlite3* Handle() const { return m_db; }
    void SetError(int code, const std::string& description) const;

  private:
    mutable std::recursive_mutex m_lock;
    sqlite3* m_db = nullptr;
    std::string m_connectionString;
    mutable std::string m_lastError;
    mutable std::string m_lastReason;
    int m_transDepth = 0;
};

class CDbRecordset {
  public:
    explicit CDbRecordset(CDbConnection* connection);
    ~CDbRecordset();
    CDbRecordset(const CDbRecordset&) = delete;
    CDbRecordset& operator=(const CDbRecordset&) = delete;

    // Runs a query and keeps its rows. Every statement opens the same way whatever the mode (a static,
    // client-side set); modes other than 1, 2 and 3 open nothing unless the statement is a select.
    // An empty sql re-opens the kept statement. 1 or 0.
    int Open(const std::string& sql, int mode = 1, const DbParams& params = {});
    int OpenOn(CDbConnection* connection, const std::string& sql, int mode, const DbParams& params = {});
    void Close();
    int IsOpen() const;
    // 1 at the end, and whenever the set is not open (so reader loops always end).
    int IsEOF() const;
    int IsBOF() const;           // -1 before the first row, else 0
    int GetRecordCount() const;  // -1 when not open
    int GetFieldCount() const;

    int AddNew();
    int Update();
    int Requery(int options = 0);
    int MoveFirst();
    int MoveNext();
    int MovePrevious();
    int MoveLast();
    // Criteria "FIELD op value" with op one of = <> < > <= >= and value a number or a quoted text;
    // direction 1 forward, -1 backward, from the current row. 1 on a hit.
    int Find(const std::string& criteria, int direction = 1);
    int GetAbsolutePosition() const;  // 1-based, -1 when there is no current row
    void SaveBookmark();
    int GoToBookmark();

    // Setters by field name or 0-based ordinal. 1 or 0 (no such field, no current row).
    int SetFieldValue(const std::string& name, const std::string& value);
    int SetFieldValue(const std::string& name, const char* value) {
        return SetFieldValue(name, std::string(value));
    }
    int SetFieldValue(const std::string& name, std::wstring_view value);
    int SetFieldValue(const std::string& name, const wchar_t* value) {
        return SetFieldValue(name, std::wstring_view(value));
    }
    int SetFieldValue(const std::string& name, int16_t value);
    int SetFieldValue(const std::string& name, int32_t value);
    int SetFieldValue(const std::string& name, double value);
    int SetFieldValue(const std::string& name, const DbDateTime& value);
    int SetFieldValue(int16_t ordinal, const std::string& value);
    int SetFieldValue(int16_t ordinal, int32_t value);
    int SetFieldValue(int16_t ordinal, double value);
    int SetFieldValue(int16_t ordinal, const DbDateTime& value);

    // Text: NULL reads as "" (1); integers as their full decimal value (1); text as stored (1); a
    // floating-point value reads as "" (0). No field or no row: "" and 0.
    int GetFieldValue(const std::string& name, std::string& value) const;
    int GetFieldValue(const std::string& name, std::wstring& value) const;
    // Integer: an integer value (1); NULL gives 0 (1); other types leave value unchanged (0).
    int GetFieldValue(const std::string& name, int32_t& value) const;
    // Double: a number (1); NULL 0.0 (1); a text holding a number gives it (1), else 0.0 (0).
    int GetFieldValue(const std::string& name, double& value) const;
    // Date: a text in "%Y-%m-%d %H:%M:%S" form (1); NULL leaves value unchanged (1); else unchanged (0).
    int GetFieldValue(const std::string& name, DbDateTime& value) const;
    int GetFieldValue(int16_t ordinal, std::string& value) const;
    int GetFieldValue(int16_t ordinal, int32_t& value) const;
    int GetFieldValue(int16_t ordinal, double& value) const;
    int GetFieldValue(int16_t ordinal, DbDateTime& value) const;

    // Convenience readers: the field as an integer (decimal text parsed, 0 when not a number) or text.
    int GetInt(const std::string& name) const;
    std::string GetText(const std::string& name) const;
    std::wstring GetWideText(const std::string& name) const;
    // The name of a field (result column).
    std::string GetFieldName(int ordinal) const;

  private:
    int FieldIndex(const std::string& name) const;
    const DbValue* Current(int field) const;
    int SetValue(int field, DbValue value);
    int GetText(int field, std::string& value) const;
    int GetInt(int field, int32_t& value) const;
    int GetDouble(int field, double& value) const;
    int GetDate(int field, DbDateTime& value) const;
    bool Run(const std::string& sql, const DbParams& params);
    bool ReadRow(int64_t rowid, std::vector<DbValue>* row);

    CDbConnection* m_connection;
    std::string m_sql;
    DbParams m_params;
    bool m_open = false;
    std::string m_table;                 // the one table of an updatable set, else empty
    std::vector<std::string> m_columns;  // result columns (without the hidden rowid)
    std::vector<std::vector<DbValue>> m_rows;
    std::vector<int64_t> m_rowids;
    int m_pos = 0;  // current row; m_rows.size() = EOF, -1 = BOF
    int m_bookmark = -1;
    int m_direction = 1;
    std::string m_findCriteria;
    // Pending edit of the current row (or of a new row after AddNew).
    bool m_adding = false;
    std::vector<DbValue> m_edit;
    std::vector<bool> m_changed;
};

// SQL string literal quoting is never used: every outside value is a bound parameter. For LIKE patterns
// built from outside text: escapes %, _ and the escape character '\' itself (use with ESCAPE '\').
std::string EscapeLike(std::string_view text);
