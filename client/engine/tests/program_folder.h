#pragma once
// A client program folder for the tests of recordings cut by a crash: a copy of the shipped database and
// a D: drive, a channel manager started on them (whose start-up lists what a crash left), and the
// FILEINFO rows read back.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "engine_fakes.h"
#include "file_rows.h"
#include "platform/app_folder.h"
#include "platform/clock.h"
#include "platform/drive_table.h"

class ProgramFolder {
  public:
    ProgramFolder() {
        folder = dir.Path() + "/app";
        std::filesystem::create_directories(folder + "/D");
        std::filesystem::copy_file(std::filesystem::path(SUITE_APP_DIR) / "data.mdb", folder + "/data.mdb");
        g_AppFolder = folder;
        g_DriveTable.Clear();
        g_DriveTable.Set('D', folder + "/D");
    }
    ~ProgramFolder() {
        g_DriveTable.Clear();
        g_AppFolder.clear();
    }
    std::unique_ptr<CChannelManager> Start(FakeNet* net = nullptr, FakePlayer* player = nullptr) {
        EngineDeps deps;
        deps.net = net;
        deps.player = player;
        deps.databasePath = folder + "/data.mdb";
        return std::make_unique<CChannelManager>(deps);
    }
    std::vector<FileRow> Rows() const { return ReadFileRows(folder + "/data.mdb"); }
    std::string Local(const std::string& stored) const {
        std::string l;
        LocalPathOf(stored, &l);
        return l;
    }

    CTempDir dir;
    std::string folder;
};

inline int SecondOfDayOf(time_t t) {
    const struct tm lt = LocalTime(t);
    return lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
}

// Now, or the last second of yesterday in the first quarter hour after midnight: the quarter hour
// before it lies on its own day, so files named for those times belong in its day's folder.
inline time_t SameDayNow() {
    const time_t now = Now();
    const int intoDay = SecondOfDayOf(now);
    return intoDay < 900 ? now - intoDay - 1 : now;
}

inline void SetModified(const std::string& path, time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Writes a file, making its folders.
inline void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
