#pragma once
// The client's paths in their stored form: recordings (their layout is media/recording_layout.h) and
// snapshots, whose folders take a device's HOST as the recordings' do; only LocalPathOf turns one into a
// path of this machine.
#include <ctime>
#include <string>

#include "media/recording_layout.h"

// Snapshot file "<photoPath>Snap\YY_MM_DD\<host>-<port>-C<channel + 1>\SnapAt_YY_MM_DD_hh_mm_ss_NN.jpg|bmp";
// photoPath ends with a backslash. *folder (optional) receives the folder. Empty for a bad HOST
// (the host part is HostFolderName's).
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
