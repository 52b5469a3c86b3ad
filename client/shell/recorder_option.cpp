/*
 * Reads and writes the recorder option as one encoded struct in a profile file, and turns the
 * configured help file name into a path that must stay inside the program folder.
 */
#include "client/shell/recorder_option.h"

#include <filesystem>

#include "platform/profile.h"

RECORDER_SERVER_OPTION g_RecorderServerOption;

namespace {
constexpr const char* kSection = "CONFIG";
}

bool ReadRecorderServerOption(const std::string& configPath, RECORDER_SERVER_OPTION* option) {
    std::string text = GetProfileText(configPath, kSection, "RPB", "");
    bool ok = DecodeProfileStruct(text, option, sizeof *option);
    // This also runs after a failed decode: an option still at its zero defaults returns with port
    // 9000 and a false result.
    if (option->port == 0) option->port = kDefaultRecorderPort;
    return ok;
}

bool WriteRecorderServerOption(const std::string& configPath, const RECORDER_SERVER_OPTION& option) {
    return WriteProfileText(configPath, kSection, "RPB", EncodeProfileStruct(&option, sizeof option));
}

std::string ResolveHelpFile(const std::string& configPath, const std::string& appFolder) {
    namespace fs = std::filesystem;
    std::string name = GetProfileText(configPath, kSection, "strHelpFile", "", 64);
    if (name.empty() || appFolder.empty()) return {};
    fs::path rel(name);
    if (rel.is_absolute()) return {};
    for (const auto& part : rel)
        if (part == "..") return {};
    std::error_code ec;
    fs::path root = fs::weakly_canonical(appFolder, ec);
    if (ec) return {};
    fs::path full = fs::weakly_canonical(root / rel, ec);
    if (ec || !fs::is_regular_file(full, ec)) return {};
    // A link may not lead out of the folder.
    auto [end, unused] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    (void)unused;
    // Whole path components are compared, and root must be used up: with root /opt/app, the path
    // /opt/app2/help.txt differs at app2 and is refused.
    if (end != root.end()) return {};
    return full.string();
}
