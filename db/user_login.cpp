/*
 * Finds the rows with the given name and lets the stored hash of each decide, so a row whose hash
 * does not fit cannot hide a later one that does.
 */
#include "db/user_login.h"

#include <strings.h>

#include "db/db_connection.h"
#include "db/db_settings.h"
#include "db/password_hash.h"

int FindLoginUser(CDbConnection* conn, std::string_view name, std::string_view password,
                  std::string* storedName) {
    if (!conn) return -1;
    CDbRecordset rs(conn);
    rs.Open(
        "select [ID], [USERNAME], [PASSWORD] from USERINFO where [USERNAME] = ? collate nocase order by [ID]",
        1, {name});
    // A failed open leaves the recordset at its end, so the loop is skipped.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (!VerifyPassword(password, rs.GetText("PASSWORD"))) continue;
        if (storedName) *storedName = rs.GetText("USERNAME");
        return rs.GetInt("ID");
    }
    return -1;
}

bool IsShippedAdminLogin(std::string_view storedName, std::string_view password) {
    // The equal sizes checked first keep strncasecmp within both texts, as a string_view need not
    // end in a NUL.
    return storedName.size() == std::string_view(kShippedAdminName).size() &&
           strncasecmp(storedName.data(), kShippedAdminName, storedName.size()) == 0 &&
           password == ShippedAdminPassword();
}
