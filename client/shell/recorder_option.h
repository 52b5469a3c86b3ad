#pragma once
// The recorder server option "RPB" of "Config.ini" (section "CONFIG"): {autostart, port} as two 32-bit
// little-endian integers in the profile-struct form. The main window reads it at start; the other-settings
// page writes it through the same pair.
#include <cstdint>
#include <string>

struct RECORDER_SERVER_OPTION {
    int32_t autostart = 0;  // 1: start Harbeck with the client
    int32_t port = 0;
};
static_assert(sizeof(RECORDER_SERVER_OPTION) == 8);

inline constexpr int kDefaultRecorderPort = 9000;

extern RECORDER_SERVER_OPTION g_RecorderServerOption;

// Reads the option from `configPath` into *option: a missing or damaged value leaves it as it was; a port
// of 0 then reads as 9000. True when the file held a valid value.
bool ReadRecorderServerOption(const std::string& configPath, RECORDER_SERVER_OPTION* option);
bool WriteRecorderServerOption(const std::string& configPath, const RECORDER_SERVER_OPTION& option);

// The help file named by "strHelpFile" of section "CONFIG", when it resolves inside `appFolder` (no "..",
// no link leading out) to an existing regular file; "" otherwise.
std::string ResolveHelpFile(const std::string& configPath, const std::string& appFolder);
