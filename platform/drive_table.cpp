/*
 * Turns stored drive-letter paths into local ones and back through one map from letter to folder.
 * Load builds a new map from the settings and swaps it in whole, while Set changes a single entry.
 * Both keep letters in upper case and folders without trailing slashes, which the conversions
 * count on when they join or cut paths. ToLocalPath lets go of the lock before it calls on the
 * disk, so a slow drive does not hold up other users of the table.
 */
#include "platform/drive_table.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "platform/profile.h"

CDriveTable g_DriveTable;

namespace {

char Upper(char c) {
    return static_cast<char>(toupper(static_cast<unsigned char>(c)));
}
bool ValidLetter(char c) {
    return DriveIndexOfLetter(c) >= 0;
}

std::string NoTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> CDriveTable::Load(const std::string& configIni, const std::string& appFolder) {
    CProfileFile ini(configIni);
    std::vector<std::string> problems;
    std::map<char, std::string> folders;
    for (const std::string& key : ini.Keys("DRIVES")) {
        // A key longer than one character becomes NUL, which fails the letter check and is
        // reported like any wrong letter.
        char letter = key.size() == 1 ? Upper(key[0]) : '\0';
        if (!ValidLetter(letter)) {
            problems.push_back("[DRIVES] " + key +
                               ": not a recording drive (the letters are D to V); ignored");
            continue;
        }
        std::string folder = ini.GetString("DRIVES", key, "", 4096);
        if (folder.empty()) continue;
        if (folder[0] != '/') {
            // The program folder, not whatever folder the program was started from.
            problems.push_back("[DRIVES] " + key + "=" + folder + ": a relative folder, taken as " +
                               appFolder + "/" + folder);
            folder = appFolder + "/" + folder;
        }
        // Whether the folder is there is the drive's own claim to find, on its thread: a look from here
        // would wait as long as a disk that does not answer.
        folders[letter] = NoTrailingSlash(folder);
    }
    if (folders.empty()) {
        folders['D'] = appFolder + "/Drives/D";
        // Without the section this is the plain default; with it, whoever wrote it expects their drives.
        if (!ini.Keys("DRIVES").empty())
            problems.push_back(
                "[DRIVES] maps no usable drive (the letters are D to V): recordings go to D: at " +
                folders['D']);
    }
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s: %s\n", configIni.c_str(), problem.c_str());
    // Taken only once the settings are read and the problems printed, so readers wait for no file
    // work and see either the old map or the new one.
    std::lock_guard<std::mutex> g(m_lock);
    m_folders = std::move(folders);
    return problems;
}

void CDriveTable::Set(char letter, const std::string& folder) {
    letter = Upper(letter);
    if (!ValidLetter(letter)) return;
    std::lock_guard<std::mutex> g(m_lock);
    m_folders[letter] = NoTrailingSlash(folder);
}

void CDriveTable::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_folders.clear();
}

std::vector<char> CDriveTable::Letters() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<char> letters;
    for (const auto& [c, f] : m_folders) letters.push_back(c);
    return letters;
}

std::string CDriveTable::Folder(char letter) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_folders.find(Upper(letter));
    return it == m_folders.end() ? std::string() : it->second;
}

bool CDriveTable::ToLocalPath(const std::string& stored, std::string* local) const {
    if (stored.size() < 3 || stored[1] != ':' || stored[2] != '\\') return false;
    std::string root = Folder(stored[0]);
    if (root.empty()) return false;
    std::string out = root;
    // With E: at /mnt/usb, "E:\a\b" starts at 3: "a" ends at 4, "b" at the text's end, giving
    // /mnt/usb/a/b.
    size_t pos = 3;
    while (pos < stored.size()) {
        size_t next = stored.find('\\', pos);
        if (next == std::string::npos) next = stored.size();
        std::string part = stored.substr(pos, next - pos);
        bool last = next == stored.size();
        // An empty part is only allowed as a trailing separator.
        if (part.empty() && !last) return false;
        // A slash inside a part would add folders that the link check below never sees one by one,
        // and a NUL would cut the path short in lstat.
        if (part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\0') != std::string::npos || part.find(':') != std::string::npos)
            return false;
        if (!part.empty()) {
            out += "/" + part;
            struct stat st {};
            // Each level is looked at as it is added. One that does not exist yet passes, so paths
            // still to be created can be converted.
            if (lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
        }
        pos = next + 1;
    }
    *local = out;
    return true;
}

bool CDriveTable::ToStoredPath(const std::string& local, std::string* stored) const {
    std::lock_guard<std::mutex> g(m_lock);
    // Letters are tried in order, so of two mapped to the same folder the first one names the
    // path.
    for (const auto& [c, folder] : m_folders) {
        if (local.compare(0, folder.size(), folder) != 0) continue;
        // The match must end at a whole folder name: /srv/rec2/x does not lie under /srv/rec.
        if (local.size() > folder.size() && local[folder.size()] != '/') continue;
        std::string rest = local.substr(folder.size());
        if (rest.find("/../") != std::string::npos || rest.ends_with("/..")) return false;
        std::string out = std::string(1, c) + ":\\";
        // Skips the slash that "X:\" already stands for; the drive's folder itself gives just
        // "X:\".
        size_t start = rest.empty() ? 0 : 1;
        for (size_t i = start; i < rest.size(); ++i) out += rest[i] == '/' ? '\\' : rest[i];
        *stored = out;
        return true;
    }
    return false;
}
