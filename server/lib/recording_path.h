#pragma once
// Which files a viewer may open: recordings of the client's layout on a recording drive,
// "X:\MediaRecord\yyyy_mm_dd\host-port-channel\Record?t_yy_mm_dd_hh_mm_ss.264" (or ".avi").
#include <string>

class CDriveTable;

// True when the stored path has the layout above (the extension already lower-cased).
bool IsRecordingPath(const std::string& stored);

// Opens the recording read-only, walking from the drive's folder one part at a time without
// following a link at any part, and only when it is a regular file. -1 when refused.
int OpenRecording(const CDriveTable& drives, const std::string& stored);
