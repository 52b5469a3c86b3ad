#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The drive letters recordings may go to. The record-drive flags of the settings (DISK, kept as a text
// of 20 characters) hold one flag per letter from C: on, so C: to V:; C: holds the system and is never
// mapped. Every list of drives (the table, the record settings page, the server's scan) uses these.
inline constexpr char kFirstDriveLetter = 'D';
inline constexpr char kLastDriveLetter = 'V';
inline constexpr int kDriveFlagCount = 20;
// The index of a letter in the record-drive flags (C: = 0), or -1 for a letter recordings cannot use.
inline int DriveIndexOfLetter(char letter) {
    return letter >= kFirstDriveLetter && letter <= kLastDriveLetter ? letter - 'C' : -1;
}

// Drive letters of stored paths. Paths kept in the database and sent on the wire keep the form
// "X:\MediaRecord\..." (every fixed character position still holds); only the file layer turns them
// into local paths. Each letter D..V may be mapped to a folder in "Config.ini", section DRIVES
// ("D=/srv/recordings"); with no mapping at all, D: is <program folder>/Drives/D.
class CDriveTable {
  public:
    // Reads section DRIVES of `configIni`; falls back to the default when it maps nothing. A relative
    // folder is taken inside `appFolder`. Keys that are no drive letter D..V, relative folders, and a
    // section that maps no usable letter (so the default D: is used) are reported on stderr; the texts are
    // also returned. Nothing is asked of the drives' folders: a folder that is missing is the drive's
    // claim to report (drive_claims.h), on the drive's own thread.
    std::vector<std::string> Load(const std::string& configIni, const std::string& appFolder);
    void Set(char letter, const std::string& folder);
    void Clear();

    // Mapped letters, in order.
    std::vector<char> Letters() const;
    // The folder of a letter, or "" when it is not mapped.
    std::string Folder(char letter) const;

    // "X:\a\b" to "<folder of X>/a/b". Refuses (false) an unmapped letter, a path without "X:\",
    // "." or ".." parts, empty parts, and any part that exists as a symbolic link.
    bool ToLocalPath(const std::string& stored, std::string* local) const;
    // The reverse: a local path under a drive's folder to "X:\a\b"; false when it lies under none.
    bool ToStoredPath(const std::string& local, std::string* stored) const;
    // A drive's space is its check's to find, on its own thread, and is read from DriveReports().

  private:
    mutable std::mutex m_lock;
    std::map<char, std::string> m_folders;
};

extern CDriveTable g_DriveTable;
