#include "client/playback/file_mode_search.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "media/recording_layout.h"
#include "platform/disk_gate.h"
#include "platform/drive_table.h"

std::vector<FoundRecordFile> ListDriveRecordFiles(char letter, const FileModeQuery& query) {
    std::string filter = "Record";
    if (query.kindEntry >= 1 && query.kindEntry <= 3) filter += "NAP"[query.kindEntry - 1];
    const int channel = query.key % 128;
    std::vector<FoundRecordFile> found;
    // The builder refuses a HOST that could leave the recording folder.
    const std::string folder = BuildRecordFolder(letter - 'C', query.host, query.port, channel, query.day);
    std::string local;
    if (folder.empty() || !g_DriveTable.ToLocalPath(folder, &local)) return found;
    PassDiskGatePath(local.c_str());
    std::error_code ec;
    for (std::filesystem::directory_iterator it(local, ec), last; !ec && it != last; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.front() == '.') continue;  // the AVI writer's journal of a file being written
        // The time of day and extension start at index 18; a name ending on the end time goes on after
        // it, so it compares above and is left out.
        if (name.size() <= 26 || name.find(filter) == std::string::npos) continue;
        const char* when = name.c_str() + 18;
        if (std::strncmp(when, query.start.c_str(), 26) < 0 || std::strncmp(when, query.end.c_str(), 26) > 0)
            continue;
        found.push_back({folder + "\\" + name, name});
    }
    return found;
}

FileModeResult fileModeSearch(const FileModeQuery& query, const FileModeDriveRunner& run,
                              std::chrono::milliseconds bound) {
    // Shared with the drives' jobs: one held by its disk may end long after this returned.
    struct Gather {
        std::mutex lock;
        std::condition_variable done;
        std::map<char, std::vector<FoundRecordFile>> answered;
    };
    auto gather = std::make_shared<Gather>();
    std::vector<char> asked;
    FileModeResult result;
    for (char letter : g_DriveTable.Letters()) {
        const bool queued = run(letter, [gather, letter, query] {
            std::vector<FoundRecordFile> files = ListDriveRecordFiles(letter, query);
            std::lock_guard<std::mutex> g(gather->lock);
            gather->answered[letter] = std::move(files);
            gather->done.notify_all();
        });
        if (queued) {
            asked.push_back(letter);
        } else {
            result.silent.push_back(letter);
        }
    }
    std::unique_lock<std::mutex> l(gather->lock);
    gather->done.wait_for(l, bound, [&] { return gather->answered.size() == asked.size(); });
    for (char letter : asked) {
        const auto it = gather->answered.find(letter);
        if (it == gather->answered.end()) {
            result.silent.push_back(letter);
            continue;
        }
        result.files.insert(result.files.end(), it->second.begin(), it->second.end());
    }
    l.unlock();
    std::sort(result.silent.begin(), result.silent.end());
    std::sort(result.files.begin(), result.files.end(),
              [](const FoundRecordFile& a, const FoundRecordFile& b) { return a.name < b.name; });
    return result;
}
