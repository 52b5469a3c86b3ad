#pragma once
// What the last drive check found of each recording drive: whether it takes recordings and why not, and
// its space. Written by the engine's drive checks (which alone call on the disks); read by whoever shows
// or decides without calling on a disk that may not answer (the recording settings page). Thread safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// Why a drive is Away.
enum class AwayReason {
    NotMounted,     // its folder was a disk's mount point and is a plain folder now
    FolderMissing,  // its folder is not there
    MarkMissing,  // its folder lacks the drive's mark and is not on the drive's disk: made again in its place
};

enum class DriveHealth {
    Unknown,       // not checked yet
    Usable,        // this client's, answering and taking writes
    Away,          // its disk is not there (unmounted, unplugged, or its folder missing)
    NotAnswering,  // a call on it has been out past its bound (a hung disk, a share whose server is down)
    Refusing,      // it refuses writes (read-only, I/O errors)
    Held,          // another client records there
    Unusable,      // it cannot be locked (no right, not a folder)
};

struct DriveReport {
    DriveHealth health = DriveHealth::Unknown;
    bool spaceKnown = false;
    uint64_t freeBytes = 0, totalBytes = 0;
    std::string why;                           // the error, for a drive that refuses writes
    AwayReason away = AwayReason::NotMounted;  // why, for a drive that is away
};

class CDriveReports {
  public:
    void Set(char letter, const DriveReport& report);
    // Why the drive's claim (drive_claims.h) last found it away: Get says so of a drive reported away.
    void SetAwayReason(char letter, AwayReason why);
    // Unknown for a drive never checked.
    DriveReport Get(char letter) const;
    void Clear();

  private:
    mutable std::mutex m_lock;
    std::map<char, DriveReport> m_reports;
    std::map<char, AwayReason> m_awayReasons;
};

CDriveReports& DriveReports();
