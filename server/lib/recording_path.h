#pragma once
// Which files a viewer may open: recordings of the client's layout (media/recording_layout.h) on a
// recording drive.
#include <string>

class CDriveTable;

// Opens the recording read-only, walking from the drive's folder one part at a time without
// following a link at any part, and only when it is a regular file. -1 when refused.
int OpenRecording(const CDriveTable& drives, const std::string& stored);
