#pragma once
// The database password and the connection strings built from it. The password is a setting: key
// "Password" of section "DATABASE" in "Config.ini" in the program folder, with the default that every
// shipped file and export uses. Client, host, template and exports must agree on it: a file keyed
// otherwise cannot be opened or imported.
#include <string>

inline constexpr const char* kDefaultDatabasePassword = "varnel7319";

// The configured password ("Config.ini" [DATABASE] Password), or the default.
std::string DatabasePassword();

// The password the administrator account of a new "data.mdb" is made with ("Config.ini" [DATABASE]
// ShippedAdminPassword). The host refuses remote logins with it until it is changed.
inline constexpr const char* kDefaultShippedAdminPassword = "admin";
std::string ShippedAdminPassword();

// "Data Source=<path>;Database Password=<password>", with the configured password.
std::string MakeConnectionString(const std::string& path);
std::string MakeConnectionString(const std::string& path, const std::string& password);

// The parts of a connection string; false when it names no data source.
bool ParseConnectionString(const std::string& text, std::string* path, std::string* password);
