#include "client/playback/file_mode_search.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "media/recording_layout.h"
#include "platform/drive_table.h"

std::vector<FoundRecordFile> fileModeSearch(const std::string& host, int port, int key, time_t day,
                                            const std::string& start, const std::string& end, int kindEntry) {
    std::string filter = "Record";
    if (kindEntry >= 1 && kindEntry <= 3) filter += "NAP"[kindEntry - 1];
    const int channel = key % 128;
    std::vector<FoundRecordFile> found;
    for (char letter : g_DriveTable.Letters()) {
        // The builder refuses a HOST that could leave the recording folder.
        const std::string folder = BuildRecordFolder(letter - 'C', host, port, channel, day);
        std::string local;
        if (folder.empty() || !g_DriveTable.ToLocalPath(folder, &local)) continue;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(local, ec), last; !ec && it != last; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
            const std::string name = it->path().filename().string();
            if (name.front() == '.') continue;  // the AVI writer's journal of a file being written
            // The time of day and extension start at index 18; a name ending on the end time goes on
            // after it, so it compares above and is left out.
            if (name.size() <= 26 || name.find(filter) == std::string::npos) continue;
            const char* when = name.c_str() + 18;
            if (std::strncmp(when, start.c_str(), 26) < 0 || std::strncmp(when, end.c_str(), 26) > 0)
                continue;
            found.push_back({folder + "\\" + name, name});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const FoundRecordFile& a, const FoundRecordFile& b) { return a.name < b.name; });
    return found;
}
