#pragma once
// The layout of the client's recordings, in one place for the engine that writes them, the playback
// search that finds them and the recording server that serves them. Paths are in their stored form,
// "X:\MediaRecord\<day>\<host>-<port>-<channel>\Record<kind>t_YY_MM_DD_hh_mm_ss.264" (or ".avi"), e.g.
// "D:\MediaRecord\2012_03_05\cam7-80-3\RecordNt_12_03_05_14_07_09.264", whose fixed character positions
// the database, the playback page and the recording server rely on.
#include <ctime>
#include <string>
#include <vector>

enum : int { kRecordFormatAvi = 0, kRecordFormatStream = 1 };

// A HOST may become a folder name only when it is not empty and holds no path separator, no "..", no
// drive colon, no wildcard and no control character.
bool IsSafeHost(const std::string& host);

// The HOST as it appears in folder names: a safe HOST as it is; an IPv6 literal (with or without its
// brackets), whose colons no folder name may hold, with each ':' written as '_'. Empty for any other HOST.
std::string HostFolderName(const std::string& host);

// "<host>-<port>-<channelNumber>" (the channel counted from 1), the host as HostFolderName writes it:
// the channel folder of a recording, for the writer and for every query that looks for its files.
// Empty for a bad HOST.
std::string ChannelFolderName(const std::string& host, int port, int channelNumber);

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

// The parts of a stored path between its backslashes.
std::vector<std::string> SplitStoredPath(const std::string& stored);

// "yyyy_mm_dd"
bool IsDayFolder(const std::string& name);
// "host-port-channel": a host without separators, then two decimal numbers.
bool IsDeviceFolder(const std::string& name);
// "Record?t_yy_mm_dd_hh_mm_ss.264" or ".avi"
bool IsRecordingName(const std::string& name);
// True when the stored path has the whole layout above (the extension already lower-cased).
bool IsRecordingPath(const std::string& stored);
