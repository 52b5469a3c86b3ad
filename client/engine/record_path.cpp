/*
 * Builds the stored paths of snapshots and turns stored paths into local ones or into open
 * folders. A stored file is split into folder and name; the folder becomes a root opened first and
 * a list of names walked below its descriptor. The caller owns the descriptor it gets back, and
 * can join it with the name for calls that take only a path.
 */
#include "client/engine/record_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/drive_claims.h"
#include "platform/drive_table.h"
#include "platform/file_util.h"

std::string BuildSnapshotPath(const std::string& photoPath, const std::string& host, int port, int channel,
                              time_t when, int counter, bool bmp, std::string* folder) {
    const std::string folderHost = HostFolderName(host);
    if (folderHost.empty()) return {};
    const struct tm t = LocalTime(when);
    char name[64];
    std::snprintf(name, sizeof name, "SnapAt_%02d_%02d_%02d_%02d_%02d_%02d_%02d", t.tm_year % 100,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, counter);
    // Skipping the seven characters of "SnapAt_" leaves the date first, so SnapAt_24_03_09_...
    // goes into the day folder 24_03_09. The offset must follow any change of the prefix.
    const std::string dir = photoPath + "Snap\\" + std::string(name + 7, 8) + "\\" + folderHost + "-" +
                            std::to_string(port) + "-C" + std::to_string(channel + 1);
    if (folder) *folder = dir;
    return dir + "\\" + name + (bmp ? ".bmp" : ".jpg");
}

std::string BuildPlaybackSnapshotPath(const std::string& photoPath, const std::string& host, int port,
                                      int channel, time_t when, int counter, bool bmp, std::string* folder) {
    const std::string folderHost = HostFolderName(host);
    if (folderHost.empty()) return {};
    const struct tm t = LocalTime(when);
    char name[64];
    std::snprintf(name, sizeof name, "PIC_%02d_%02d_%02d_%02d_%02d_%02d_%02d", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, counter);
    std::string base = photoPath;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    // No day folder here, unlike the live snapshots: only the file name tells the date.
    const std::string dir =
        base + "Snap\\PB\\" + folderHost + "-" + std::to_string(port) + "-C" + std::to_string(channel + 1);
    if (folder) *folder = dir;
    return dir + "\\" + name + (bmp ? ".bmp" : ".jpg");
}

bool LocalPathOf(const std::string& stored, std::string* local) {
    if (stored.size() >= 3 && stored[1] == ':' && stored[2] == '\\')
        return g_DriveTable.ToLocalPath(stored, local);
    if (stored.empty() || (stored[0] != '/' && stored[0] != '\\')) return false;
    std::string out = stored;
    for (char& c : out)
        if (c == '\\') c = '/';
    // Tested after the separators are unified, so "\a\..\b" is refused too, while a name such as
    // "a..b" passes.
    if (out.find("/../") != std::string::npos || out.ends_with("/..")) return false;
    *local = out;
    return true;
}

namespace {

// The names of a stored folder path, in order; one trailing separator is allowed. False for a name that
// could not be a folder of its own here (a drive colon, a '/', a NUL).
bool AppendFolderNames(const std::string& stored, std::vector<std::string>* names) {
    if (stored.empty()) return true;
    std::vector<std::string> parts = SplitStoredPath(stored);
    if (parts.back().empty()) parts.pop_back();
    for (const std::string& part : parts) {
        // The explicit length keeps the NUL in the set; without it the string would end before the
        // NUL.
        if (part.find_first_of(std::string(":/\0", 3)) != std::string::npos) return false;
        names->push_back(part);
    }
    return true;
}

bool OnDriveLetter(const std::string& stored) {
    return stored.size() >= 3 && stored[1] == ':' && stored[2] == '\\';
}

}  // namespace

int MakeStoredFolder(const std::string& base, const std::string& sub, const std::function<bool(char)>& held,
                     bool make) {
    std::vector<std::string> names;
    int root = -1;
    if (OnDriveLetter(base)) {
        // The base's own folders join the list after "X:\" is cut off, so `make` covers them as
        // well. In the other branch only the names of `sub` are listed, and the base has to open
        // as it is.
        if (!AppendFolderNames(base.substr(3), &names) || !AppendFolderNames(sub, &names))
            return errno = EINVAL, -1;
        root = OpenHeldDriveFolder(base[0], held);
    } else {
        std::string local;
        if (!LocalPathOf(base, &local) || !AppendFolderNames(sub, &names)) return errno = EINVAL, -1;
        root = open(local.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (root < 0) return -1;
    const int folder = OpenFolderBelow(root, names, make);
    // close may change errno, and the caller needs the value the folder walk left.
    const int e = errno;
    close(root);
    errno = e;
    return folder;
}

int OpenFolderOfStoredFile(const std::string& stored, bool make, const std::function<bool(char)>& held,
                           std::string* name) {
    const bool onDrive = OnDriveLetter(stored);
    const size_t slash = stored.find_last_of(onDrive ? "\\" : "\\/");
    if (slash == std::string::npos || slash + 1 == stored.size()) return errno = EINVAL, -1;
    *name = stored.substr(slash + 1);
    // The separator stays on the folder, so a file directly below "/" gives "/" and not an empty
    // base.
    if (!onDrive) return MakeStoredFolder(stored.substr(0, slash + 1), {}, held, false);
    // "X:\Pictures\a.jpg" has its last separator at 11, which gives the base "X:\" and the eight
    // characters "Pictures". For a file at the drive's root it is at 2, and the test keeps slash -
    // 3 from wrapping.
    return MakeStoredFolder(stored.substr(0, 3), slash > 3 ? stored.substr(3, slash - 3) : std::string(),
                            held, make);
}

std::string PathInOpenFolder(int folder, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}
