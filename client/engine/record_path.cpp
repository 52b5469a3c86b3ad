#include "client/engine/record_path.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/drive_table.h"

std::string BuildSnapshotPath(const std::string& photoPath, const std::string& host, int port, int channel,
                              time_t when, int counter, bool bmp, std::string* folder) {
    const std::string folderHost = HostFolderName(host);
    if (folderHost.empty()) return {};
    const struct tm t = LocalTime(when);
    char name[64];
    std::snprintf(name, sizeof name, "SnapAt_%02d_%02d_%02d_%02d_%02d_%02d_%02d", t.tm_year % 100,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, counter);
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
    if (out.find("/../") != std::string::npos || out.ends_with("/..")) return false;
    *local = out;
    return true;
}
