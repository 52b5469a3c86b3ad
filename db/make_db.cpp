// Build tool: makes the shipped database "data.mdb" and the export template "Data_Copy.dat" from the one
// schema script, keyed with the database password.
//   suite_mkdb <schema.sql> <data.mdb> <Data_Copy.dat> [<program folder>]
// The database password is read from "Config.ini" in the program folder (default: the folder of the
// data.mdb written).
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "db/db_settings.h"
#include "db/password_hash.h"
#include "db/user_login.h"
#include "platform/app_folder.h"

namespace {

// The first account of a new installation (kShippedAdminName, ShippedAdminPassword()); the README names
// it and asks to change the password.

bool Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "suite_mkdb: %s\n", error ? error : "error");
    sqlite3_free(error);
    return false;
}

bool AddAdmin(sqlite3* db) {
    std::string hash = HashPassword(ShippedAdminPassword());
    sqlite3_stmt* stmt = nullptr;
    bool ok =
        !hash.empty() &&
        sqlite3_prepare_v2(db, "INSERT INTO USERINFO ([USERNAME], [PASSWORD], [LEVEL]) VALUES (?, ?, 0)", -1,
                           &stmt, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, kShippedAdminName, -1, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 2, hash.c_str(), -1, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

// Writes a new database to `path` (through a temporary file, so a failed run leaves no half file).
bool MakeDatabase(const std::string& path, const std::string& schema, const std::string& rows,
                  bool withAdmin) {
    std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    sqlite3* db = nullptr;
    std::string password = DatabasePassword();
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                  SQLITE_OK &&
              sqlite3_key(db, password.data(), static_cast<int>(password.size())) == SQLITE_OK &&
              Exec(db, "BEGIN") && Exec(db, schema) && Exec(db, rows) && (!withAdmin || AddAdmin(db)) &&
              Exec(db, "COMMIT");
    sqlite3_close(db);
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "suite_mkdb: cannot make %s\n", path.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: suite_mkdb <schema.sql> <data.mdb> <Data_Copy.dat> [<program folder>]\n");
        return 2;
    }
    // The password setting is read from "Config.ini" of the program folder, as the programs will read it.
    std::string out = argv[2];
    size_t slash = out.rfind('/');
    g_AppFolder = argc == 5 ? argv[4] : slash == std::string::npos ? "." : out.substr(0, slash);

    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    size_t data = script.find("-- @data"), tmpl = script.find("-- @template");
    if (!in || data == std::string::npos || tmpl == std::string::npos || tmpl < data) {
        std::fprintf(stderr, "suite_mkdb: %s lacks its @data and @template sections\n", argv[1]);
        return 1;
    }
    std::string schema = script.substr(0, data);
    std::string dataRows = script.substr(data, tmpl - data), templateRows = script.substr(tmpl);
    bool ok =
        MakeDatabase(argv[2], schema, dataRows, true) && MakeDatabase(argv[3], schema, templateRows, false);
    return ok ? 0 : 1;
}
