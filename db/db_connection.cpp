/*
 * Runs SQL against an SQLCipher-encrypted SQLite file and presents results as record sets that can
 * be walked, searched and edited. The connection owns the database handle, a one-level transaction
 * flag and the last error text, and its methods nest, so the lock they take must be re-entrant. A
 * record set copies a whole result into memory under that lock and finalizes the statement at
 * once; moving, finding and reading then touch only the copy. Edits gather in a pending row until
 * Update or a move writes them through the connection by rowid. Open has to succeed before
 * anything else does useful work, and failures come back as return codes with the details kept on
 * the connection.
 */
#include "db/db_connection.h"

// The SQLCipher header declares sqlite3_key only when this macro is defined, so it must stand
// before the include.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/db_settings.h"
#include "platform/text_convert.h"

// Wide text is turned into UTF-8 on the way in, so a value holds just null, a 64-bit integer, a
// double or a UTF-8 string. Bind and the getters rely on those four cases.
DbValue::DbValue(const std::wstring& s) : v(WideToUtf8(s)) {}
DbValue::DbValue(std::wstring_view s) : v(WideToUtf8(s)) {}

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char matter: tolower is undefined for a negative char, which bytes of
    // UTF-8 text above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// CDbRecordset::OpenOn looks for "select" at the very first character; with leading blanks left
// in, a query would be taken for a table name.
std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

bool Bind(sqlite3_stmt* stmt, const DbParams& params) {
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers its parameters from 1, the vector from 0. A value beyond the statement's
        // last marker makes the bind fail, while markers without a value stay NULL.
        int index = static_cast<int>(i) + 1, rc = SQLITE_OK;
        const auto& v = params[i].v;
        if (v.index() == 0) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (auto* n = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else if (auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else {
            const std::string& s = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on
            // how long the caller's parameters live.
            rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

DbValue ColumnValue(sqlite3_stmt* stmt, int i) {
    // The storage type belongs to the cell, not to the column, so each row is asked anew. It has
    // to be read before a text call, which may convert the value.
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return DbValue(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return DbValue(sqlite3_column_double(stmt, i));
        case SQLITE_NULL:
            return DbValue();
        default: {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            // The byte count is asked for after the text, as it then counts the UTF-8 form just
            // produced. Using it keeps zero bytes inside the value. Blobs take this path too.
            int bytes = sqlite3_column_bytes(stmt, i);
            return DbValue(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)));
        }
    }
}

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

void SkipSpace(const std::string& s, size_t* i) {
    while (*i < s.size() && std::isspace(static_cast<unsigned char>(s[*i]))) ++*i;
}

// An identifier, optionally in square brackets; empty when there is none at *i.
std::string ReadIdentifier(const std::string& s, size_t* i) {
    // Works on a copy of the position, so *i moves only when a whole identifier was read. "[Port]"
    // gives Port and steps past the bracket; "[My Port]" stops at the blank, finds no closing
    // bracket and gives an empty name.
    size_t at = *i;
    bool bracket = at < s.size() && s[at] == '[';
    if (bracket) ++at;
    if (at >= s.size() || !IsIdentStart(s[at])) return std::string();
    size_t begin = at;
    while (at < s.size() && IsIdentChar(s[at])) ++at;
    std::string name = s.substr(begin, at - begin);
    if (bracket) {
        if (at >= s.size() || s[at] != ']') return std::string();
        ++at;
    }
    *i = at;
    return name;
}

// The word at *i (letters only), lower-cased, without moving.
std::string PeekWord(const std::string& s, size_t i) {
    // Stops at the first character that is not a letter, so "from2" also yields "from". A caller
    // that needs a whole word must check what follows, as ParseSingleTable does.
    std::string word;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
        word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++]))));
    return word;
}

// A statement that reads one table: "select <columns> from <table> [where ...|order by ...]". Gives
// the table and where the column list starts.
bool ParseSingleTable(const std::string& sql, std::string* table, size_t* columnsAt) {
    // The word is expected at position 0, so the text must come in without leading blanks.
    if (PeekWord(sql, 0) != "select") return false;
    size_t i = 6;
    SkipSpace(sql, &i);
    // With "select*" no blank follows the word and the statement is not taken as updatable.
    // "distinct" is left out because an added rowid would make every row different and undo it.
    if (i == 6 || PeekWord(sql, i) == "distinct") return false;
    *columnsAt = i;
    // The first "from" that stands as a word outside quotes and brackets.
    char quote = 0;
    // Depth keeps the "from" of a nested select out: in "select (select max(a) from b) x from c"
    // only the last "from" is met at depth 0, and the table is c.
    int depth = 0;
    for (; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            // A doubled quote inside a literal needs no case of its own: the first closes the
            // literal and the second opens it again at once.
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && std::isspace(static_cast<unsigned char>(sql[i - 1])) &&
                 PeekWord(sql, i) == "from" &&
                 (i + 4 >= sql.size() || std::isspace(static_cast<unsigned char>(sql[i + 4]))))
            break;
    }
    if (i >= sql.size()) return false;
    i += 4;
    SkipSpace(sql, &i);
    *table = ReadIdentifier(sql, &i);
    if (table->empty()) return false;
    // After the table name only the end of the text, "where" or "order" is accepted, set off by a
    // blank. A comma, a join, an alias or a closing semicolon makes the set read-only, since one
    // rowid could not be tied to the row by this simple reading.
    size_t rest = i;
    SkipSpace(sql, &rest);
    if (rest == sql.size()) return true;
    std::string word = PeekWord(sql, rest);
    return rest > i && (word == "where" || word == "order");
}

bool StartsWithNoCase(const std::string& text, std::string_view word) {
    return text.size() >= word.size() && EqualNoCase(std::string_view(text).substr(0, word.size()), word);
}

// Zero-padded fields make text order equal time order, as in "2024-03-05 07:08:09".
// CDbRecordset::GetDate reads the same layout back.
std::string FormatDate(const DbDateTime& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return buf;
}

}  // namespace

// "50%_a" becomes "50\%\_a". SQLite's LIKE has no escape character by default, so the statement
// using the result must add ESCAPE '\'.
std::string EscapeLike(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------- CDbConnection

CDbConnection::CDbConnection() = default;

CDbConnection::~CDbConnection() {
    Close();
}

// The error members can change in a const method because failures are also recorded from reading
// paths. A success does not clear them, so the text tells of the latest failure, not of the latest
// call.
void CDbConnection::SetError(int code, const std::string& description) const {
    char head[16];
    // The code is written as eight hexadecimal digits: SQLITE_CANTOPEN, 14, appears as 0000000e.
    std::snprintf(head, sizeof head, "%08x", static_cast<unsigned>(code));
    m_lastReason = sqlite3_errstr(code);
    m_lastError = "Connection String = " + GetMaskedConnectionString() + "\n" + head + "\n" + m_lastReason +
                  "\nSQLCipher\n" + description + "\n";
}

// Drops the current database first, so a failed open leaves the connection closed rather than on
// the old file. An empty argument opens again with the string kept from the last call, and that
// string is kept even if this open fails.
int CDbConnection::Open(const std::string& connectionString) {
    auto lock = Lock();
    Close();
    if (!connectionString.empty()) m_connectionString = connectionString;
    std::string path, password;
    if (!ParseConnectionString(m_connectionString, &path, &password)) {
        SetError(SQLITE_MISUSE, "no data source in the connection string");
        return 0;
    }
    // No program creates the schema: a missing file is an error, not a new database.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetError(SQLITE_CANTOPEN, "the database file does not exist");
        return 0;
    }
    sqlite3* db = nullptr;
    // READWRITE without CREATE backs the check above should the file vanish in between. FULLMUTEX
    // lets threads share the handle at SQLite's level; the connection's lock is still needed for
    // sequences of calls.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The wait for other connections' locks is set before the first read: that read holds the file
    // while it derives the key, and a write committed meanwhile must be waited for, not fail the open.
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The key must be set before the first read of the file. sqlite3_key does not test it, so a
    // wrong password shows up only at the read below.
    if (rc == SQLITE_OK && !password.empty())
        rc = sqlite3_key(db, password.data(), static_cast<int>(password.size()));
    // The first read proves the key; then relationships.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // SQLite keeps foreign key enforcement per connection, not in the file, so it has to be
    // switched on at every open.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    // A failed sqlite3_open_v2 usually still hands out a handle that must be closed. The message
    // belongs to that handle, so it is copied first; db is null only when memory ran out.
    if (rc != SQLITE_OK) {
        SetError(rc, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 0;
    }
    // The handle is published only after every step has passed, so IsOpen never reports a database
    // whose key was not proven.
    m_db = db;
    m_transDepth = 0;
    return 1;
}

int CDbConnection::IsOpen() const {
    auto lock = Lock();
    return m_db != nullptr ? 1 : 0;
}

void CDbConnection::Close() {
    auto lock = Lock();
    if (!m_db) return;
    // Statements never outlive the call that made them, so the close cannot be refused as busy.
    sqlite3_close(m_db);
    m_db = nullptr;
    // SQLite rolls back a transaction still open when its connection closes, so the flag goes back
    // to none.
    m_transDepth = 0;
}

// Prepares, binds, runs and finalizes one statement in a single locked call. Only the first
// statement of the text is run, because the tail that sqlite3_prepare_v2 could report is not asked
// for.
bool CDbConnection::TryExecute(const std::string& sql, const DbParams& params, int* changes) {
    auto lock = Lock();
    if (changes) *changes = 0;
    if (!m_db) {
        SetError(SQLITE_MISUSE, "the connection is not open");
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK && !Bind(stmt, params)) rc = SQLITE_RANGE;
    if (rc == SQLITE_OK) {
        // Rows are stepped over and dropped, so a statement that returns some still runs to its
        // end.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // The message is taken before the finalize and before any other call on the handle can replace
    // it.
    if (rc != SQLITE_OK) SetError(rc, sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    // SQLite keeps this count from the latest insert, update or delete, so it has meaning only
    // after one of those.
    if (rc == SQLITE_OK && changes) *changes = sqlite3_changes(m_db);
    return rc == SQLITE_OK;
}

int CDbConnection::Execute(const std::string& sql, const DbParams& params) {
    return TryExecute(sql, params) ? 1 : 0;
}

int64_t CDbConnection::InsertAndGetId(const std::string& sql, const DbParams& params) {
    // Held across both calls: another thread's insert between them would change the id that SQLite
    // reports for the connection.
    auto lock = Lock();
    if (!TryExecute(sql, params)) return -1;
    return sqlite3_last_insert_rowid(m_db);
}

// Lasts until the connection is closed; Open sets kBusyTimeoutMs again. It does nothing while
// closed.
void CDbConnection::SetBusyTimeout(int ms) {
    auto lock = Lock();
    if (m_db) sqlite3_busy_timeout(m_db, ms);
}

int CDbConnection::BeginTrans() {
    auto lock = Lock();
    // Transactions do not nest: a second begin gives -1 and leaves the first one running, so the
    // depth is only ever 0 or 1. Note that failure is -1 here but 0 in CommitTrans and
    // RollbackTrans.
    if (m_transDepth > 0 || !TryExecute("BEGIN")) return -1;
    m_transDepth = 1;
    return 1;
}

int CDbConnection::CommitTrans() {
    auto lock = Lock();
    if (m_transDepth == 0) return 0;
    // Cleared before the COMMIT is tried, since the transaction is given up whatever the result,
    // and a later BeginTrans must not be refused for it.
    m_transDepth = 0;
    if (TryExecute("COMMIT")) return 1;
    // A COMMIT refused (busy past the time-out, I/O error) leaves the transaction open: every later
    // write would join it and be lost at close. End it here so the caller's failure stays its own.
    std::string error = m_lastError;
    // Autocommit is off only while a transaction is open, so the ROLLBACK is sent just when the
    // failed COMMIT left one. The saved text is put back because a failing ROLLBACK would
    // overwrite the reason the caller needs.
    if (m_db && !sqlite3_get_autocommit(m_db)) TryExecute("ROLLBACK");
    m_lastError = error;
    return 0;
}

int CDbConnection::RollbackTrans() {
    auto lock = Lock();
    if (m_transDepth == 0) return 0;
    // The flag is cleared even when the ROLLBACK then fails, so a second call returns 0 without
    // touching the database.
    m_transDepth = 0;
    return TryExecute("ROLLBACK") ? 1 : 0;
}

std::string CDbConnection::GetConnectionString() const {
    auto lock = Lock();
    return m_connectionString;
}

std::string CDbConnection::GetMaskedConnectionString() const {
    auto lock = Lock();
    std::string path, password;
    if (!ParseConnectionString(m_connectionString, &path, &password)) return m_connectionString;
    // The stars stand in only when there is a password, so an empty one remains visible as empty.
    // SetError uses this form for its text.
    return MakeConnectionString(path, password.empty() ? std::string() : "****");
}

std::string CDbConnection::GetLastError() const {
    auto lock = Lock();
    return m_lastError;
}

std::string CDbConnection::GetLastReason() const {
    auto lock = Lock();
    return m_lastReason;
}

std::string CDbConnection::GetPath() const {
    auto lock = Lock();
    std::string path, password;
    return ParseConnectionString(m_connectionString, &path, &password) ? path : std::string();
}

// ---------------------------------------------------------------- CDbRecordset

CDbRecordset::CDbRecordset(CDbConnection* connection) : m_connection(connection) {}

CDbRecordset::~CDbRecordset() {
    Close();
}

int CDbRecordset::Open(const std::string& sql, int mode, const DbParams& params) {
    return OpenOn(m_connection, sql, mode, params);
}

// Every way of opening ends here. The old rows and any pending edit are dropped without being
// written, and the set stays on the given connection for later calls.
int CDbRecordset::OpenOn(CDbConnection* connection, const std::string& sql, int mode,
                         const DbParams& params) {
    Close();
    m_connection = connection;
    // Empty text means the previous statement with its previous parameters; parameters passed
    // along with it are ignored.
    if (!sql.empty()) {
        m_sql = TrimLeft(sql);
        m_params = params;
    }
    bool query = StartsWithNoCase(m_sql, "select");
    // The mode matters only for text that does not start with "select": modes 1 to 3 allow it as a
    // table name. A query is accepted with any mode.
    if (!query && (mode < 1 || mode > 3)) return 0;
    if (!m_connection) return 0;
    // A bare table name (the table modes) reads the whole table.
    std::string text = m_sql;
    if (!query) text = "select * from " + m_sql;
    return Run(text, m_params) ? 1 : 0;
}

bool CDbRecordset::Run(const std::string& text, const DbParams& params) {
    // Held until the last row is copied, so other threads using this connection cannot change the
    // data between rows or replace the error text.
    auto lock = m_connection->Lock();
    sqlite3* db = m_connection->Handle();
    if (!db) return false;
    // An updatable set also reads each row's rowid as a hidden first column.
    std::string table, sql = text;
    // "select name from cam where id = ?" is run as "select rowid as __rowid__, name from cam
    // where id = ?". No marker is added, so the caller's parameters keep their places.
    size_t columnsAt = 0;
    if (ParseSingleTable(text, &table, &columnsAt))
        sql = "select rowid as __rowid__, " + text.substr(columnsAt);
    else
        table.clear();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    // A table declared WITHOUT ROWID ends here, for example. The failed prepare left stmt null, so
    // nothing is leaked by using it again.
    if (rc != SQLITE_OK && !table.empty()) {  // not a plain table after all: open it read-only
        table.clear();
        sql = text;
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    }
    if (rc == SQLITE_OK && !Bind(stmt, params)) rc = SQLITE_RANGE;
    if (rc != SQLITE_OK) {
        m_connection->SetError(rc, sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return false;
    }
    // Skips the hidden rowid, so field numbers seen by callers start at 0 with their own first
    // column.
    int first = table.empty() ? 0 : 1;
    int count = sqlite3_column_count(stmt);
    // Appends to the column list, which relies on OpenOn having emptied the set first.
    for (int i = first; i < count; ++i) m_columns.emplace_back(sqlite3_column_name(stmt, i));
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<DbValue> row;
        row.reserve(static_cast<size_t>(count - first));
        for (int i = first; i < count; ++i) row.push_back(ColumnValue(stmt, i));
        m_rows.push_back(std::move(row));
        // m_rowids runs parallel to m_rows, one entry per row. In a read-only set the entries are
        // 0 and are not used.
        m_rowids.push_back(first ? sqlite3_column_int64(stmt, 0) : 0);
    }
    if (rc != SQLITE_DONE) m_connection->SetError(rc, sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    // A read that breaks off midway keeps none of its rows, so a caller cannot take a part for the
    // whole result.
    if (rc != SQLITE_DONE) {
        m_columns.clear();
        m_rows.clear();
        m_rowids.clear();
        return false;
    }
    // An empty table name marks the set as read-only: AddNew, SetValue and Update refuse it.
    m_table = table;
    m_open = true;
    m_pos = 0;
    return true;
}

// The statement text, its parameters and the connection are left in place, which is what lets
// Requery, or Open with empty text, run it again.
void CDbRecordset::Close() {
    m_open = false;
    m_table.clear();
    m_columns.clear();
    m_rows.clear();
    m_rowids.clear();
    m_pos = 0;
    m_bookmark = -1;
    m_adding = false;
    m_edit.clear();
    m_changed.clear();
}

int CDbRecordset::IsOpen() const {
    return m_open ? 1 : 0;
}

int CDbRecordset::IsEOF() const {
    // A closed set counts as at its end, so a loop that reads until EOF stops at once after a
    // failed open.
    if (!m_open) return 1;
    return m_pos >= static_cast<int>(m_rows.size()) ? 1 : 0;
}

int CDbRecordset::IsBOF() const {
    // True is -1 here, unlike the 1 of IsEOF, so test for non-zero. An empty set just opened
    // stands at 0 and is at EOF, not at BOF.
    return m_open && m_pos < 0 ? -1 : 0;
}

int CDbRecordset::GetRecordCount() const {
    return m_open ? static_cast<int>(m_rows.size()) : -1;
}

int CDbRecordset::GetFieldCount() const {
    return static_cast<int>(m_columns.size());
}

std::string CDbRecordset::GetFieldName(int ordinal) const {
    return ordinal >= 0 && ordinal < GetFieldCount() ? m_columns[static_cast<size_t>(ordinal)]
                                                     : std::string();
}

int CDbRecordset::FieldIndex(const std::string& name) const {
    // With duplicate names the first column wins. The -1 for an unknown name can be passed on as
    // it is: Current and SetValue refuse it.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (EqualNoCase(m_columns[i], name)) return static_cast<int>(i);
    return -1;
}

const DbValue* CDbRecordset::Current(int field) const {
    if (!m_open || field < 0 || field >= GetFieldCount()) return nullptr;
    // A pending edit hides the row beneath it, so getters see new values before they are written.
    // The pointer holds only until the edit or the rows change.
    if (!m_edit.empty()) return &m_edit[static_cast<size_t>(field)];
    if (m_pos < 0 || m_pos >= static_cast<int>(m_rows.size())) return nullptr;
    return &m_rows[static_cast<size_t>(m_pos)][static_cast<size_t>(field)];
}

int CDbRecordset::AddNew() {
    if (!m_open || m_table.empty()) return 0;
    // A non-empty m_edit is the sign of a pending edit. An earlier one is written first, and if
    // that is refused the new row is not begun, so the earlier values are not lost.
    if (!m_edit.empty() && !Update()) return 0;
    m_adding = true;
    m_edit.assign(m_columns.size(), DbValue());
    m_changed.assign(m_columns.size(), false);
    return 1;
}

int CDbRecordset::SetValue(int field, DbValue value) {
    if (!m_open || m_table.empty() || field < 0 || field >= GetFieldCount()) return 0;
    // The first change copies the current row, so unchanged fields still read correctly. m_changed
    // then limits the write to the fields that were set.
    if (m_edit.empty()) {
        if (m_pos < 0 || m_pos >= static_cast<int>(m_rows.size())) return 0;
        m_edit = m_rows[static_cast<size_t>(m_pos)];
        m_changed.assign(m_columns.size(), false);
    }
    m_edit[static_cast<size_t>(field)] = std::move(value);
    m_changed[static_cast<size_t>(field)] = true;
    return 1;
}

// Fetches the row as the database now holds it, with column defaults, type conversions and trigger
// effects that the pending values lack. A column whose name is not in the table, such as an
// expression, comes back null.
bool CDbRecordset::ReadRow(int64_t rowid, std::vector<DbValue>* row) {
    sqlite3* db = m_connection->Handle();
    std::string sql = "select * from [" + m_table + "] where rowid = ?";
    sqlite3_stmt* stmt = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_bind_int64(stmt, 1, rowid) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        // The set's columns are a subset of the table's: pick them by name.
        std::vector<DbValue> values(m_columns.size());
        int count = sqlite3_column_count(stmt);
        for (int i = 0; i < count; ++i) {
            int field = FieldIndex(sqlite3_column_name(stmt, i));
            if (field >= 0) values[static_cast<size_t>(field)] = ColumnValue(stmt, i);
        }
        *row = std::move(values);
        ok = true;
    }
    sqlite3_finalize(stmt);
    return ok;
}

int CDbRecordset::Update() {
    if (!m_open || m_table.empty()) return 0;
    if (m_edit.empty()) return 1;  // nothing pending
    std::string cols, marks, sets;
    DbParams params;
    // Builds the pieces of both statements in one pass. With name and port changed, cols is
    // "[name], [port]", marks is "?, ?" and sets is "[name] = ?, [port] = ?", with params in the
    // same order.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_changed[i]) continue;
        if (!cols.empty()) {
            cols += ", ";
            marks += ", ";
            sets += ", ";
        }
        cols += "[" + m_columns[i] + "]";
        marks += "?";
        sets += "[" + m_columns[i] + "] = ?";
        params.push_back(m_edit[i]);
    }
    auto lock = m_connection->Lock();
    bool ok;
    int64_t rowid;
    if (m_adding) {
        // With no field set, the insert takes the table's defaults for every column; an empty
        // column list would not be valid SQL.
        std::string sql = cols.empty()
                              ? "insert into [" + m_table + "] default values"
                              : "insert into [" + m_table + "] (" + cols + ") values (" + marks + ")";
        rowid = m_connection->InsertAndGetId(sql, params);
        ok = rowid >= 0;
    } else {
        rowid = m_rowids[static_cast<size_t>(m_pos)];
        // Goes in last because the marker in "where rowid = ?" comes after those of the set list.
        params.push_back(DbValue(rowid));
        ok = cols.empty() ||
             m_connection->TryExecute("update [" + m_table + "] set " + sets + " where rowid = ?", params);
    }
    // A refused write keeps the edit pending, as a provider would; the caller moves on or closes.
    if (!ok) return 0;
    std::vector<DbValue> row;
    // The write has succeeded even if the row cannot be read back, so the pending values stand in
    // for it.
    if (!ReadRow(rowid, &row)) row = m_edit;
    if (m_adding) {
        // A new row joins at the end whatever the query's order or condition says, and becomes the
        // current one. Requery puts it in its proper place.
        m_rows.push_back(std::move(row));
        m_rowids.push_back(rowid);
        m_pos = static_cast<int>(m_rows.size()) - 1;
    } else {
        m_rows[static_cast<size_t>(m_pos)] = std::move(row);
    }
    m_adding = false;
    m_edit.clear();
    m_changed.clear();
    return 1;
}

int CDbRecordset::Requery(int) {
    if (m_sql.empty() || !m_connection) return 0;
    std::string sql = m_sql;
    DbParams params = m_params;
    // Passes 1 so that a bare table name is accepted again; the caller's argument is ignored. The
    // set returns to its first row, and the bookmark is gone.
    return OpenOn(m_connection, sql, 1, params);
}

// Moving away from a row with a pending edit writes it first, as a provider does.
int CDbRecordset::MoveFirst() {
    if (!m_open) return 0;
    if (!m_edit.empty()) Update();
    // Cleared whatever Update returned: an edit that was refused is dropped by the move, with its
    // reason left in the connection's last error. Call Update directly to learn of a refusal. The
    // other moves do the same.
    m_edit.clear();
    m_adding = false;
    m_pos = 0;
    return 1;
}

int CDbRecordset::MoveNext() {
    if (!m_open) return 0;
    if (!m_edit.empty()) Update();
    m_edit.clear();
    m_adding = false;
    // With three rows the position runs from 0 to 3. The step from 2 to 3 returns 1 and reaches
    // EOF; only a further step returns 0. After a pending new row was written, the move starts
    // from that row.
    if (m_pos >= static_cast<int>(m_rows.size())) return 0;
    ++m_pos;
    return 1;
}

int CDbRecordset::MovePrevious() {
    if (!m_open) return 0;
    if (!m_edit.empty()) Update();
    m_edit.clear();
    m_adding = false;
    // Mirrors MoveNext: the step from the first row to -1 returns 1 and sets BOF, the next one
    // returns 0.
    if (m_pos < 0) return 0;
    --m_pos;
    return 1;
}

int CDbRecordset::MoveLast() {
    if (!m_open) return 0;
    if (!m_edit.empty()) Update();
    m_edit.clear();
    m_adding = false;
    m_pos = static_cast<int>(m_rows.size()) - 1;
    // In an empty set the position goes back to 0, keeping it at EOF as it was after Open.
    if (m_pos < 0) m_pos = 0;
    return 1;
}

// Takes one comparison of the form "field operator literal", such as "[Port] >= 80". The search
// includes the current row, so to find the next match the caller must move on by one first.
int CDbRecordset::Find(const std::string& criteria, int direction) {
    m_findCriteria = criteria;
    if (direction != 1 && direction != -1) {
        m_direction = 1;
        return 0;
    }
    m_direction = direction;
    if (!m_open) return 0;
    size_t i = 0;
    SkipSpace(criteria, &i);
    int field = FieldIndex(ReadIdentifier(criteria, &i));
    SkipSpace(criteria, &i);
    size_t opLength = 0;
    // The two-character operators come first; otherwise "<=" would be read as "<" and leave "=" in
    // the literal.
    for (const char* candidate : {"<>", "<=", ">=", "=", "<", ">"}) {
        if (criteria.compare(i, std::strlen(candidate), candidate) == 0) {
            opLength = std::strlen(candidate);
            break;
        }
    }
    // A criterion that cannot be read leaves the position alone, unlike a search without a match,
    // which moves it off the rows.
    if (field < 0 || opLength == 0) return 0;
    std::string op = criteria.substr(i, opLength);
    i += opLength;
    SkipSpace(criteria, &i);
    std::string literal = criteria.substr(i);
    while (!literal.empty() && std::isspace(static_cast<unsigned char>(literal.back()))) literal.pop_back();
    // The quotes decide how values are compared: as text with them, as numbers without.
    bool textual = literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'';
    std::string wanted;
    if (textual) {  // '' inside a quoted literal is one quote
        // 'O''Brien' gives O'Brien: the first of the two quotes is copied and the second skipped.
        // The bounds leave out the outer pair.
        for (size_t i = 1; i + 1 < literal.size(); ++i) {
            wanted.push_back(literal[i]);
            if (literal[i] == '\'' && literal[i + 1] == '\'') ++i;
        }
    }
    auto compare = [&](const DbValue& value) -> int {
        // Text is compared byte by byte, case included, so '10' comes before '9'. Integers are
        // written out in decimal first; null and floating-point cells compare as empty text.
        if (textual) {
            std::string s;
            if (auto* n = std::get_if<int64_t>(&value.v))
                s = std::to_string(*n);
            else if (auto* t = std::get_if<std::string>(&value.v))
                s = *t;
            return s.compare(wanted);
        }
        // Null cells count as 0, so "Port = 0" also finds rows without a port. Text cells give the
        // number they begin with, or 0.
        double want = std::strtod(literal.c_str(), nullptr), have = 0;
        if (auto* n = std::get_if<int64_t>(&value.v))
            have = static_cast<double>(*n);
        else if (auto* d = std::get_if<double>(&value.v))
            have = *d;
        else if (auto* t = std::get_if<std::string>(&value.v))
            have = std::strtod(t->c_str(), nullptr);
        return have < want ? -1 : have > want ? 1 : 0;
    };
    auto matches = [&](int c) {
        if (op == "=") return c == 0;
        if (op == "<>") return c != 0;
        if (op == "<") return c < 0;
        if (op == ">") return c > 0;
        if (op == "<=") return c <= 0;
        return c >= 0;
    };
    int n = static_cast<int>(m_rows.size());
    for (int i = std::max(m_pos, 0); i >= 0 && i < n; i += direction) {
        if (matches(compare(m_rows[static_cast<size_t>(i)][static_cast<size_t>(field)]))) {
            m_pos = i;
            // A hit also moves the bookmark, so GoToBookmark returns to the latest match unless
            // SaveBookmark has replaced it.
            m_bookmark = i;
            return 1;
        }
    }
    // No match ends at EOF when searching forward and at BOF when searching backward, which
    // callers can test with IsEOF and IsBOF.
    m_pos = direction == 1 ? n : -1;
    return 0;
}

int CDbRecordset::GetAbsolutePosition() const {
    if (!m_open || m_pos < 0 || m_pos >= static_cast<int>(m_rows.size())) return -1;
    // Positions are given from 1, while m_pos counts from 0; -1 means no current row.
    return m_pos + 1;
}

void CDbRecordset::SaveBookmark() {
    // The bookmark is a row index, good only until the set is closed or opened again. Rows are
    // added at the end only, so AddNew does not shift it.
    if (m_open && m_pos >= 0 && m_pos < static_cast<int>(m_rows.size())) m_bookmark = m_pos;
}

int CDbRecordset::GoToBookmark() {
    if (m_open && m_bookmark >= 0 && m_bookmark < static_cast<int>(m_rows.size())) m_pos = m_bookmark;
    // Returns 1 even without a usable bookmark; the position is then unchanged.
    return 1;
}

// ---- setters

int CDbRecordset::SetFieldValue(const std::string& name, const std::string& value) {
    return SetValue(FieldIndex(name), DbValue(value));
}
int CDbRecordset::SetFieldValue(const std::string& name, std::wstring_view value) {
    return SetValue(FieldIndex(name), DbValue(value));
}
int CDbRecordset::SetFieldValue(const std::string& name, int16_t value) {
    return SetValue(FieldIndex(name), DbValue(int{value}));
}
int CDbRecordset::SetFieldValue(const std::string& name, int32_t value) {
    return SetValue(FieldIndex(name), DbValue(value));
}
int CDbRecordset::SetFieldValue(const std::string& name, double value) {
    return SetValue(FieldIndex(name), DbValue(value));
}
int CDbRecordset::SetFieldValue(const std::string& name, const DbDateTime& value) {
    // Dates are stored as text in the layout of FormatDate, the one GetDate expects.
    return SetValue(FieldIndex(name), DbValue(FormatDate(value)));
}
int CDbRecordset::SetFieldValue(int16_t ordinal, const std::string& value) {
    return SetValue(ordinal, DbValue(value));
}
int CDbRecordset::SetFieldValue(int16_t ordinal, int32_t value) {
    return SetValue(ordinal, DbValue(value));
}
int CDbRecordset::SetFieldValue(int16_t ordinal, double value) {
    return SetValue(ordinal, DbValue(value));
}
int CDbRecordset::SetFieldValue(int16_t ordinal, const DbDateTime& value) {
    return SetValue(ordinal, DbValue(FormatDate(value)));
}

// ---- getters

int CDbRecordset::GetText(int field, std::string& value) const {
    // Emptied first, so null and failure both leave an empty string; the return value tells them
    // apart, 1 for null and 0 for failure.
    value.clear();
    const DbValue* cell = Current(field);
    if (!cell) return 0;
    if (cell->IsNull()) return 1;
    if (auto* n = std::get_if<int64_t>(&cell->v)) {
        value = std::to_string(*n);
        return 1;
    }
    if (auto* s = std::get_if<std::string>(&cell->v)) {
        value = *s;
        return 1;
    }
    return 0;  // a floating-point value has no text form here
}

int CDbRecordset::GetInt(int field, int32_t& value) const {
    const DbValue* cell = Current(field);
    if (!cell) {
        value = 0;
        return 0;
    }
    if (cell->IsNull()) {
        value = 0;
        return 1;
    }
    if (auto* n = std::get_if<int64_t>(&cell->v)) {
        // Keeps only the low 32 bits, so a larger integer must be read as text or as a double.
        value = static_cast<int32_t>(*n);
        return 1;
    }
    // Text and floating-point cells are refused with value left as the caller had it. GetInt by
    // name reads digits held as text.
    return 0;
}

int CDbRecordset::GetDouble(int field, double& value) const {
    value = 0.0;
    const DbValue* cell = Current(field);
    if (!cell) return 0;
    if (cell->IsNull()) return 1;
    if (auto* n = std::get_if<int64_t>(&cell->v))
        value = static_cast<double>(*n);
    else if (auto* d = std::get_if<double>(&cell->v))
        value = *d;
    else {
        const std::string& s = std::get<std::string>(cell->v);
        char* end = nullptr;
        value = std::strtod(s.c_str(), &end);
        // The whole text must be a number: "12.5" is taken, while "12.5x" stops before its end and
        // is refused with 0.
        if (s.empty() || *end != '\0') {
            value = 0.0;
            return 0;
        }
    }
    return 1;
}

int CDbRecordset::GetDate(int field, DbDateTime& value) const {
    const DbValue* cell = Current(field);
    if (!cell) return 0;
    // Null is a success that leaves value untouched, so the caller should pass in a fresh one.
    if (cell->IsNull()) return 1;
    auto* s = std::get_if<std::string>(&cell->v);
    DbDateTime d;
    // All six numbers are required: "2024-03-05" alone yields three and is refused. Parsing into a
    // local keeps a partial result out of the caller's value.
    if (!s || std::sscanf(s->c_str(), "%d-%d-%d %d:%d:%d", &d.year, &d.month, &d.day, &d.hour, &d.minute,
                          &d.second) != 6)
        return 0;
    d.valid = true;
    value = d;
    return 1;
}

int CDbRecordset::GetFieldValue(const std::string& name, std::string& value) const {
    return GetText(FieldIndex(name), value);
}
int CDbRecordset::GetFieldValue(const std::string& name, std::wstring& value) const {
    std::string text;
    int ok = GetText(FieldIndex(name), text);
    value = Utf8ToWide(text);
    return ok;
}
int CDbRecordset::GetFieldValue(const std::string& name, int32_t& value) const {
    return GetInt(FieldIndex(name), value);
}
int CDbRecordset::GetFieldValue(const std::string& name, double& value) const {
    return GetDouble(FieldIndex(name), value);
}
int CDbRecordset::GetFieldValue(const std::string& name, DbDateTime& value) const {
    return GetDate(FieldIndex(name), value);
}
// Ordinals count from 0 over the query's own columns, without the hidden rowid.
int CDbRecordset::GetFieldValue(int16_t ordinal, std::string& value) const {
    return GetText(ordinal, value);
}
int CDbRecordset::GetFieldValue(int16_t ordinal, int32_t& value) const {
    return GetInt(ordinal, value);
}
int CDbRecordset::GetFieldValue(int16_t ordinal, double& value) const {
    return GetDouble(ordinal, value);
}
int CDbRecordset::GetFieldValue(int16_t ordinal, DbDateTime& value) const {
    return GetDate(ordinal, value);
}

int CDbRecordset::GetInt(const std::string& name) const {
    std::string text;
    // Goes through text so that integers and digits stored as text both work: "12" gives 12. An
    // unknown field, a null or a floating-point cell leaves the text empty and gives 0.
    GetText(FieldIndex(name), text);
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

std::string CDbRecordset::GetText(const std::string& name) const {
    std::string text;
    // The result code is dropped, so a missing field and an empty one look alike; use
    // GetFieldValue where that matters.
    GetText(FieldIndex(name), text);
    return text;
}

std::wstring CDbRecordset::GetWideText(const std::string& name) const {
    return Utf8ToWide(GetText(name));
}
