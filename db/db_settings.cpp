/*
 * Looks up the two password settings and converts between a path with its password and a
 * connection string. Building and parsing share the two key constants, so changing either key
 * alters both directions.
 */
#include "db/db_settings.h"

#include "platform/app_folder.h"
#include "platform/profile.h"

namespace {
constexpr const char* kSourceKey = "Data Source=";
constexpr const char* kPasswordKey = ";Database Password=";
}  // namespace

std::string DatabasePassword() {
    // Until g_AppFolder is set, a configured password is ignored and the default returned.
    if (g_AppFolder.empty()) return kDefaultDatabasePassword;
    return GetProfileText(AppFile("Config.ini"), "DATABASE", "Password", kDefaultDatabasePassword);
}

std::string ShippedAdminPassword() {
    if (g_AppFolder.empty()) return kDefaultShippedAdminPassword;
    return GetProfileText(AppFile("Config.ini"), "DATABASE", "ShippedAdminPassword",
                          kDefaultShippedAdminPassword);
}

std::string MakeConnectionString(const std::string& path) {
    return MakeConnectionString(path, DatabasePassword());
}

std::string MakeConnectionString(const std::string& path, const std::string& password) {
    return kSourceKey + path + kPasswordKey + password;
}

bool ParseConnectionString(const std::string& text, std::string* path, std::string* password) {
    // The match is case-sensitive, and a mismatch leaves both outputs untouched.
    if (text.compare(0, std::string(kSourceKey).size(), kSourceKey) != 0) return false;
    size_t begin = std::string(kSourceKey).size();
    // The password key is searched from the end, so a path may itself contain ';'.
    size_t at = text.rfind(kPasswordKey);
    // "Data Source=a;b.mdb;Database Password=x" gives begin 12 and at 19, so the path is
    // "a;b.mdb".
    if (at == std::string::npos || at < begin) {
        *path = text.substr(begin);
        password->clear();
    } else {
        *path = text.substr(begin, at - begin);
        *password = text.substr(at + std::string(kPasswordKey).size());
    }
    // An empty path also fails, but by now both outputs have been overwritten.
    return !path->empty();
}
