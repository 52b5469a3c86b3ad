#pragma once
// The one login check of client and host: user names match without regard to case, passwords exactly
// against the stored hash; of several rows with the name, the first (by ID) whose hash takes the
// password wins.
#include <string>
#include <string_view>

class CDbConnection;

// The user's ID, or -1 when no row takes the name and password (or the query fails). *storedName gets
// the name as the row spells it.
int FindLoginUser(CDbConnection* conn, std::string_view name, std::string_view password,
                  std::string* storedName = nullptr);

// The account every new database ships with, and whether a login is that account with the password it
// shipped with (which anyone can guess until it is changed).
inline constexpr const char* kShippedAdminName = "admin";
bool IsShippedAdminLogin(std::string_view storedName, std::string_view password);
