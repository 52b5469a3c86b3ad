#pragma once
// Small helpers shared by the store's table files.
#include <string>
#include <string_view>

#include "db/db_connection.h"
#include "platform/text_convert.h"

namespace store {

inline std::string U8(std::wstring_view text) {
    return WideToUtf8(text);
}
inline std::wstring Wide(std::string_view text) {
    return Utf8ToWide(text);
}
inline std::wstring Num(int value) {
    return std::to_wstring(value);
}

// Keeps a group of statements together on a shared connection: holds its lock and one transaction,
// committed at the end (or rolled back with Abandon()).
class CTransaction {
  public:
    explicit CTransaction(CDbConnection* conn) : m_conn(conn), m_lock(conn->Lock()) {
        m_active = m_conn->BeginTrans() > 0;
    }
    ~CTransaction() { Commit(); }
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
