#pragma once
// The one place that turns a device's HOST into folder names: recordings and snapshots. Paths are built
// in their stored form ("D:\MediaRecord\2012_03_05\cam7-80-3\RecordNt_12_03_05_14_07_09.264"), whose
// fixed character positions the database, the playback page and the recording server rely on; only
// LocalPathOf turns one into a path of this machine.
#include <ctime>
#include <string>

enum : int { kRecordFormatAvi = 0, kRecordFormatStream = 1 };

// A HOST may become a folder name only when it is not empty and holds no path separator, no "..", no
// drive colon, no wildcard and no control character.
bool IsSafeHost(const std::string& host);

// "%04d_%02d_%02d" of a local time.
std::string DayFolderName(const struct tm& t);

// "X:\MediaRecord\<day>\<host>-<port>-<channel + 1>" for drive index 0 = C:. Empty for a bad HOST or drive.
std::string BuildRecordFolder(int driveIndex, const std::string& host, int port, int channel, time_t when);

// "Record<letter>t_YY_MM_DD_hh_mm_ss.264" or ".avi"; the letter is 'A' for kind 2 (alarm), 'P' for 3 (plan)
// and 'N' for any other kind.
std::string BuildRecordFileName(int kind, time_t when, int format);

// Folder and file joined; empty for a bad HOST or drive.
std::string BuildRecordPath(int driveIndex, const std::string& host, int port, int channel, int kind,
                            time_t when, int format);

// Snapshot file "<photoPath>Snap\YY_MM_DD\<host>-<port>-C<channel + 1>\SnapAt_YY_MM_DD_hh_mm_ss_NN.jpg|bmp";
// photoPath ends with a backslash. *folder (optional) receives the folder. Empty for a bad HOST.
std::string BuildSnapshotPath(const std::string& photoPath, const std::string& host, int port, int channel,
                              time_t when, int counter, bool bmp, std::string* folder = nullptr);

// Playback snapshot file "<photoPath>\Snap\PB\<host>-<port>-C<channel + 1>\PIC_YY_MM_DD_hh_mm_ss_NN.jpg|bmp";
// a missing separator after photoPath is supplied. *folder (optional) receives the folder. Empty for a bad
// HOST.
std::string BuildPlaybackSnapshotPath(const std::string& photoPath, const std::string& host, int port,
                                      int channel, time_t when, int counter, bool bmp,
                                      std::string* folder = nullptr);

// A stored path ("X:\..." through the drive table, or an absolute "/..." path written with either
// separator) to a local path; false when it cannot be placed.
bool LocalPathOf(const std::string& stored, std::string* local);
