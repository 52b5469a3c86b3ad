/*
 * Holds the rules behind a settings page as free functions without widgets: checking typed values,
 * mapping stored values to combo items and back, naming the export file, and managing the
 * start-at-login entry. Most only compute from their arguments. MonitorOptions also corrects the
 * caller's array, and the autostart functions read the environment or change the disk.
 * WriteAutostartEntry gets its text from AutostartEntryText and treats an empty text as a refusal.
 */
#include "client/settings/other_settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/settings/dialog_checks.h"

bool ParsePlaybackPort(const std::string& text, int* port) {
    // Five digits reach at most 99999, so the sum cannot overflow; on any failure the caller's
    // port stays untouched.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value != 80 && (value < 1024 || value > 49151)) return false;
    *port = value;
    return true;
}

std::array<MonitorCombo, 3> MonitorOptions(int (&screen)[3], const std::array<bool, 3>& exists) {
    std::array<MonitorCombo, 3> combos;
    // Must finish before the combos are built, or a missing monitor would still block its page for
    // the others.
    for (int m = 0; m < 3; ++m)
        if (!exists[m]) screen[m] = 0;
    for (int m = 0; m < 3; ++m) {
        MonitorCombo& c = combos[m];
        if (!exists[m]) continue;
        c.enabled = true;
        c.pages.push_back(0);
        for (int page = 1; page <= 3; ++page) {
            bool takenElsewhere = false;
            for (int other = 0; other < 3; ++other) takenElsewhere |= other != m && screen[other] == page;
            // With all three present and pages 1, 2 and 0, the first monitor offers 0, 1, 3, the
            // second 0, 2, 3 and the third 0, 3. If two monitors hold the same page, both keep it
            // on offer.
            if (!takenElsewhere || screen[m] == page) c.pages.push_back(page);
        }
        c.selected = 0;
        for (size_t i = 0; i < c.pages.size(); ++i)
            if (c.pages[i] == screen[m]) c.selected = static_cast<int>(i);
    }
    return combos;
}

int LogMonthItem(int logMonth) {
    if (logMonth < 1 || logMonth > 6) logMonth = 1;
    if (logMonth == 6) return 3;
    const int item = logMonth - 1;
    // 5 gives item 4, beyond the list, hence -1; LogMonthOfItem then returns the stored 5
    // unchanged.
    return item <= 3 ? item : -1;
}

int LogMonthOfItem(int item, int stored) {
    switch (item) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 6;
        default: return stored;
    }
}

bool FitsPhotoPath(const std::wstring& path) {
    return path.size() <= 127;
}

std::string ConfigExportName(const std::string& folder, const struct tm& t) {
    char name[64];
    // tm counts years from 1900 and months from 0, so year 100 and month 0 print as 2000-01.
    std::snprintf(name, sizeof name, "%d-%02d-%02d-%02d-%02d-%02d.dat", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return (std::filesystem::path(folder) / name).string();
}

bool AnyChannelOpen(const DEVICE_INFO* table) {
    // Reads kMaxDevices entries, so the table must have at least that many.
    for (int d = 0; d < kMaxDevices; ++d)
        if (DeviceHasOpenChannel(table[d])) return true;
    return false;
}

std::string AutostartEntryPath() {
    std::string config;
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME; with neither usable the path is
    // empty, which WriteAutostartEntry refuses.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') config = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0]) config = std::string(home) + "/.config";
    else return {};
    return config + "/autostart/Vistrel.desktop";
}

std::string AutostartEntryText(const std::string& program) {
    // Inside double quotes '"', '`', '$' and '\' take a backslash; the string escape then doubles every
    // backslash, and '%' is doubled for the field-code rule.
    std::string exec = "\"";
    for (unsigned char c : program) {
        if (c < 0x20 || c == 0x7f) return {};
        // Adds two backslashes before the character, so a$b becomes a\\$b in the file; a backslash
        // itself ends up as four.
        if (c == '"' || c == '`' || c == '$') exec += "\\\\";
        if (c == '\\') exec += "\\\\\\";
        if (c == '%') exec += '%';
        exec += static_cast<char>(c);
    }
    exec += '"';
    return "[Desktop Entry]\nType=Application\nName=Vistrel\nExec=" + exec + "\nTerminal=false\n";
}

bool WriteAutostartEntry(const std::string& path, const std::string& program) {
    namespace fs = std::filesystem;
    const std::string text = AutostartEntryText(program);
    if (text.empty() || path.empty()) return false;
    std::error_code ec;
    // The error is not checked here, since a missing folder makes opening the temporary file fail.
    fs::create_directories(fs::path(path).parent_path(), ec);
    // In the target's own folder, so the rename stays on one file system; the process id keeps two
    // running instances apart.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // Flushing first brings out write errors such as a full disk before the old entry is
        // replaced.
        if (!out) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (!ec) return true;
    fs::remove(temp, ec);
    return false;
}

bool RemoveAutostartEntry(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // An entry that was already gone counts as removed, because remove reports no error for a
    // missing file.
    return !ec && !std::filesystem::exists(path);
}
