#pragma once
// Small helpers shared by the store's table files.
#include <wchar.h>
#include <string>
#include <string_view>

#include "db/db_connection.h"
#include "platform/text_convert.h"

namespace store {

inline std::string U8(std::wstring_view text) {
    return WideToUtf8(text);
}
// A fixed field up to its first NUL, never past its size.
template <size_t N>
std::wstring_view FieldView(const wchar_t (&field)[N]) {
    return std::wstring_view(field, ::wcsnlen(field, N));
}
template <size_t N>
std::string U8(const wchar_t (&field)[N]) {
    return WideToUtf8(FieldView(field));
}
inline std::wstring Wide(std::string_view text) {
    return Utf8ToWide(text);
}
inline std::wstring Num(int value) {
    return std::to_wstring(value);
}

// Keeps a group of statements together on a shared connection: holds its lock and one transaction.
// Commit() says whether everything was written; a transaction not committed is rolled back.
class CTransaction {
  public:
    explicit CTransaction(CDbConnection* conn) : m_conn(conn), m_lock(conn->Lock()) {
        m_active = m_conn->BeginTrans() > 0;
    }
    ~CTransaction() { Abandon(); }
    // False when the COMMIT failed (the connection then rolled everything back).
    bool Commit() {
        bool ok = !m_active || m_conn->CommitTrans() == 1;
        m_active = false;
        return ok;
    }
    void Abandon() {
        if (m_active) m_conn->RollbackTrans();
        m_active = false;
    }

  private:
    CDbConnection* m_conn;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_active = false;
};

}  // namespace store
