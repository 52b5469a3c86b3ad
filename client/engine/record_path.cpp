#include "client/engine/record_path.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/drive_table.h"

bool IsSafeHost(const std::string& host) {
    if (host.empty() || host.find("..") != std::string::npos) return false;
    for (unsigned char c : host) {
        if (c < 0x20 || c == 0x7f) return false;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '<':
            case '>':
            case '|':
            case '"':
                return false;
            default:
                break;
        }
    }
    return true;
}

namespace {
char KindLetter(int kind) {
    return kind == 2 ? 'A' : kind == 3 ? 'P' : 'N';
}
}  // namespace

std::string DayFolderName(const struct tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::string BuildRecordFolder(int driveIndex, const std::string& host, int port, int channel, time_t when) {
    if (!IsSafeHost(host) || driveIndex < 0 || driveIndex > 23) return {};
    const struct tm t = LocalTime(when);
    return std::string(1, static_cast<char>('C' + driveIndex)) + ":\\MediaRecord\\" + DayFolderName(t) +
           "\\" + host + "-" + std::to_string(port) + "-" + std::to_string(channel + 1);
}

std::string BuildRecordFileName(int kind, time_t when, int format) {
    const struct tm t = LocalTime(when);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Record%ct_%02d_%02d_%02d_%02d_%02d_%02d.%s", KindLetter(kind),
                  t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  format == kRecordFormatAvi ? "avi" : "264");
    return buf;
}

std::string BuildRecordPath(int driveIndex, const std::string& host, int port, int channel, int kind,
                            time_t when, int format) {
    std::string folder = BuildRecordFolder(driveIndex, host, port, channel, when);
    if (folder.empty()) return {};
    return folder + "\\" + BuildRecordFileName(kind, when, format);
}

std::string BuildSnapshotPath(const std::string& photoPath, const std::string& host, int port, int channel,
                              time_t when, int counter, bool bmp, std::string* folder) {
    if (!IsSafeHost(host)) return {};
    const struct tm t = LocalTime(when);
    char name[64];
    std::snprintf(name, sizeof name, "SnapAt_%02d_%02d_%02d_%02d_%02d_%02d_%02d", t.tm_year % 100,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, counter);
    const std::string dir = photoPath + "Snap\\" + std::string(name + 7, 8) + "\\" + host + "-" +
                            std::to_string(port) + "-C" + std::to_string(channel + 1);
    if (folder) *folder = dir;
    return dir + "\\" + name + (bmp ? ".bmp" : ".jpg");
}

std::string BuildPlaybackSnapshotPath(const std::string& photoPath, const std::string& host, int port,
                                      int channel, time_t when, int counter, bool bmp, std::string* folder) {
    if (!IsSafeHost(host)) return {};
    const struct tm t = LocalTime(when);
    char name[64];
    std::snprintf(name, sizeof name, "PIC_%02d_%02d_%02d_%02d_%02d_%02d_%02d", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, counter);
    std::string base = photoPath;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    const std::string dir =
        base + "Snap\\PB\\" + host + "-" + std::to_string(port) + "-C" + std::to_string(channel + 1);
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
