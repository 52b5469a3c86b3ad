#pragma once
// The client's paths in their stored form: recordings (their layout is media/recording_layout.h) and
// snapshots, whose folders take a device's HOST as the recordings' do; only LocalPathOf turns one into a
// path of this machine.
#include <ctime>
#include <functional>
#include <string>

#include "media/recording_layout.h"

// Snapshot file "<photoPath>Snap\YY_MM_DD\<host>-<port>-C<channel + 1>\SnapAt_YY_MM_DD_hh_mm_ss_NN.jpg|bmp";
// photoPath ends with a backslash. *folder (optional) receives the folder. Empty for a bad HOST
// (the host part is HostFolderName's).
std::string BuildSnapshotPath(const std::string& photoPath, const std::string& host, int port, int channel,
                              time_t when, int counter, bool bmp, std::string* folder = nullptr);

// What a snapshot gives when its folder cannot be had: the photo folder's drive is away or not this
// client's, an absolute photo folder is missing, or a folder cannot be made there.
inline constexpr int kSnapshotFolderRefused = -2;
// What the live view and the playback page say then.
inline constexpr const char* kSnapshotFolderText =
    "Snapshot failed: the photo folder or its drive is not available!";

// Playback snapshot file "<photoPath>\Snap\PB\<host>-<port>-C<channel + 1>\PIC_YY_MM_DD_hh_mm_ss_NN.jpg|bmp";
// a missing separator after photoPath is supplied. *folder (optional) receives the folder. Empty for a bad
// HOST.
std::string BuildPlaybackSnapshotPath(const std::string& photoPath, const std::string& host, int port,
                                      int channel, time_t when, int counter, bool bmp,
                                      std::string* folder = nullptr);

// A stored path ("X:\..." through the drive table, or an absolute "/..." path written with either
// separator) to a local path; false when it cannot be placed.
bool LocalPathOf(const std::string& stored, std::string* local);

// The folder `sub` ("a\\b" in the stored form; empty: `base` itself) below the stored folder `base`, opened
// a level at a time through descriptors and, with `make`, made where missing (OpenFolderBelow). A `base`
// on a drive letter ("X:\\", "X:\\Pictures\\") is made as well, inside the drive's folder alone and only
// while `held` says the drive is this client's (OpenHeldDriveFolder): nothing is made at or above a drive's
// folder, nor in a folder its disk left behind. Any other `base` (an absolute folder) must exist. A
// descriptor, or -1 with errno set (EACCES: the drive is not this client's now; EINVAL: a path that cannot
// be placed).
int MakeStoredFolder(const std::string& base, const std::string& sub, const std::function<bool(char)>& held,
                     bool make = true);
// The folder of the stored file `stored` opened that way, with `make` its folders below its drive's made
// where missing; the folder of a file on an absolute path must exist. *name receives the file's name.
int OpenFolderOfStoredFile(const std::string& stored, bool make, const std::function<bool(char)>& held,
                           std::string* name);
// A path to `name` inside the folder open on `folder` for calls that take a path (the player's snapshot):
// it leads into that very folder for as long as the descriptor is open, wherever its own path leads by now.
std::string PathInOpenFolder(int folder, const std::string& name);
