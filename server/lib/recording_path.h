#pragma once
// Which files a viewer may open: recordings of the client's layout (media/recording_layout.h) on a
// recording drive.
#include <chrono>
#include <string>

class CDriveTable;

// Opens the recording read-only, walking from the drive's folder one part at a time without
// following a link at any part, and only when it is a regular file. -1 when refused.
int OpenRecording(const CDriveTable& drives, const std::string& stored);

// OpenRecordingWithin's result when the drive's disk did not answer within the bound.
inline constexpr int kRecordingDiskSilent = -2;

// OpenRecording on the drive's own thread, with the file's first bytes read there too, waited for at most
// `bound`: a disk that does not answer holds that thread, never the viewer's. -1 when refused,
// kRecordingDiskSilent when the disk did not answer (or is known not to).
int OpenRecordingWithin(const CDriveTable& drives, const std::string& stored,
                        std::chrono::milliseconds bound);
