#include "server/lib/rec_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>

#include "platform/drive_table.h"
#include "platform/text_convert.h"

namespace {

constexpr size_t kMaxPath = 260;
constexpr size_t kGrowBy = 100;

// A folder inside an open folder, never reached through a link; -1 when there is none.
int OpenSubFolder(int parent, const std::string& name) {
    if (parent < 0) return -1;
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The MediaRecord folder of a drive, walked from the drive's folder as the open of a recording walks.
int OpenMediaRecord(const std::string& driveFolder) {
    int root = open(driveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int media = OpenSubFolder(root, "MediaRecord");
    if (root >= 0) close(root);
    return media;
}

// Calls fn(name, isDir) for each entry of the open folder `dir` in the order the file system gives
// them; names beginning with '.' and links are skipped. fn returns false to stop.
void ForEachEntry(int dir, const std::function<bool(const std::string&, bool)>& fn) {
    if (dir < 0) return;
    int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);  // the listing closes its own descriptor
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) close(copy);
        return;
    }
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        if (!fn(e->d_name, S_ISDIR(st.st_mode))) break;
    }
    closedir(d);
}

// Closes a folder descriptor at the end of a scope.
struct FolderFd {
    int fd;
    ~FolderFd() {
        if (fd >= 0) close(fd);
    }
};

// Room for 100 more records each time the count reaches a multiple of 100.
template <class T>
bool Append(std::vector<T>* out, const T& item) {
    try {
        if (out->size() % kGrowBy == 0) out->reserve(out->size() + kGrowBy);
        out->push_back(item);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Writes year, month, day, hour, minute, second of the local time t into six packed fields.
void SetTime(time_t t, void* fields) {
    struct tm tm {};
    localtime_r(&t, &tm);
    int32_t v[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    memcpy(fields, v, sizeof(v));
}

// Creation time where the file system keeps one, else the last change of the data.
time_t CreationTime(int dir, const std::string& name, time_t fallback) {
    struct statx sx {};
    if (statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return static_cast<time_t>(sx.stx_btime.tv_sec);
    return fallback;
}

struct DriveFolder {
    char letter;
    std::string folder;  // the drive's folder
    std::string stored;  // X:\MediaRecord
};

std::vector<DriveFolder> RecordingDrives(const CDriveTable& drives) {
    std::vector<DriveFolder> out;
    for (char c : drives.Letters())
        out.push_back({c, drives.Folder(c), std::string(1, c) + ":\\MediaRecord"});
    return out;
}

}  // namespace

int RecScan_NameType(const std::string& name) {
    if (name.size() < 7) return 0;
    switch (name[6]) {
        case 'P':
            return 3;
        case 'A':
            return 2;
        case 'N':
            return 1;
        default:
            return 0;
    }
}

bool RecScan_NameInTimeRange(const std::string& name, const char* start, const char* end) {
    size_t pos = std::string::npos;
    for (int i = 0; i < 4; ++i) {
        pos = name.find('_', pos == std::string::npos ? 0 : pos + 1);
        if (pos == std::string::npos) return false;
    }
    const char* time = name.c_str() + pos + 1;
    return strncmp(start, time, 8) <= 0 && strncmp(time, end, 8) <= 0;
}

std::vector<DEVICE_ENTRY> RecScan_ListDevices(const CDriveTable& drives) {
    std::vector<DEVICE_ENTRY> out;
    bool full = false;
    for (const DriveFolder& drive : RecordingDrives(drives)) {
        // MediaRecord\<any day folder>\<device folder>
        FolderFd media{OpenMediaRecord(drive.folder)};
        ForEachEntry(media.fd, [&](const std::string& day, bool isDir) {
            if (!isDir) return true;
            FolderFd dayFolder{OpenSubFolder(media.fd, day)};
            ForEachEntry(dayFolder.fd, [&](const std::string& device, bool isDevDir) {
                if (!isDevDir) return true;
                DEVICE_ENTRY e{};
                CopyUtf8(e.name, sizeof(e.name), device.substr(0, sizeof(e.name) - 1));
                for (const DEVICE_ENTRY& have : out)
                    if (strncmp(have.name, e.name, sizeof(e.name)) == 0) return true;
                full = !Append(&out, e);
                return !full;
            });
            return !full;
        });
        if (full) break;
    }
    return out;
}

std::vector<REC_ENTRY> RecScan_FindRecords(const CDriveTable& drives, const REC_QUERY& q) {
    std::vector<REC_ENTRY> out;
    if (q.type < 0 || q.type > 3) return out;  // an unknown type takes no file
    char day[64], start[32], end[32];
    snprintf(day, sizeof(day), "%d_%02d_%02d", q.year, q.month, q.day);
    snprintf(start, sizeof(start), "%02d_%02d_%02d", q.start / 3600, q.start % 3600 / 60, q.start % 60);
    snprintf(end, sizeof(end), "%02d_%02d_%02d", q.end / 3600, q.end % 3600 / 60, q.end % 60);
    std::string device = FieldText(q.device, sizeof(q.device));
    if (device.empty() || device.find('/') != std::string::npos || device == "." || device == "..")
        return out;
    bool full = false;
    for (const DriveFolder& drive : RecordingDrives(drives)) {
        FolderFd media{OpenMediaRecord(drive.folder)};
        FolderFd dayFolder{OpenSubFolder(media.fd, day)};
        FolderFd deviceFolder{OpenSubFolder(dayFolder.fd, device)};
        std::string stored = drive.stored + "\\" + day + "\\" + device;
        ForEachEntry(deviceFolder.fd, [&](const std::string& name, bool isDir) {
            if (isDir) return true;
            if (q.type != 0 && RecScan_NameType(name) != q.type) return true;
            if (!RecScan_NameInTimeRange(name, start, end)) return true;
            std::string path = stored + "\\" + name;
            if (path.size() >= kMaxPath) return true;
            struct stat st {};
            if (fstatat(deviceFolder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
            REC_ENTRY e{};
            e.channel = 0;
            e.type = RecScan_NameType(name);
            e.size = static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
            SetTime(CreationTime(deviceFolder.fd, name, st.st_mtime),
                    reinterpret_cast<char*>(&e) + offsetof(REC_ENTRY, startYear));
            SetTime(st.st_mtime, reinterpret_cast<char*>(&e) + offsetof(REC_ENTRY, endYear));
            CopyUtf8(e.path, sizeof(e.path), path);
            full = !Append(&out, e);
            return !full;
        });
        if (full) break;
    }
    return out;
}
