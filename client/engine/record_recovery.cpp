// Recordings cut by a crash: a file whose program was killed or lost power has no FILEINFO row (rows are
// written at close) and no index. At start, before anything records, the recordings of the last days that
// have no row are walked to find how far they really go, finished as the writer's close would have
// finished them (record_repair.h), and listed; a file that never got a frame is removed. A file a failed
// write or close left unfinished is finished and listed while the client runs (unfinished_recordings.h);
// what that could not finish before the client ended is found here the same way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/engine/record_repair.h"
#include "media/os_layer.h"
#include "platform/disk_gate.h"
#include "platform/drive_claims.h"
#include "platform/drive_table.h"
#include "platform/text_convert.h"

namespace {

// "Record<N|A|P>t_YY_MM_DD_hh_mm_ss.264|.avi": kind, second of the day the recording started, format.
bool ParseRecordName(const std::string& name, int* kind, int* start, bool* avi) {
    int yy, mo, dd, hh, mi, ss;
    char letter, ext[4] = {};
    if (name.size() != 30 || name.compare(0, 6, "Record") != 0 ||
        std::sscanf(name.c_str(), "Record%ct_%2d_%2d_%2d_%2d_%2d_%2d.%3s", &letter, &yy, &mo, &dd, &hh, &mi,
                    &ss, ext) != 8)
        return false;
    if (hh > 23 || mi > 59 || ss > 59) return false;
    *kind = letter == 'A' ? kRecordAlarm : letter == 'P' ? kRecordPlan : kRecordManual;
    *start = hh * 3600 + mi * 60 + ss;
    *avi = std::strcmp(ext, "avi") == 0;
    return *avi || std::strcmp(ext, "264") == 0;
}

// Entry names of a folder (links and dot entries left out) that are folders or regular files.
std::vector<std::string> ListFolder(int folder, bool folders) {
    std::vector<std::string> names;
    const int fd = dup(folder);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return names;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
}

}  // namespace

int CChannelManager::RecoverRecordings(std::chrono::milliseconds bound) {
    // Each drive is recovered on its own thread, all at once; a drive whose disk does not answer within
    // the bound is left to the disk watcher, which recovers it once it answers and records there only then.
    struct Outcome {
        std::mutex lock;
        std::condition_variable wake;
        int done = 0, listed = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    int asked = 0;
    for (char letter : g_DriveTable.Letters()) {
        const int index = DriveIndexOfLetter(letter);
        if (index < 0 || index >= 20 || m_recovered[index] || m_recoveryOut[index].exchange(true)) continue;
        const char bulk = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        if (!PostOnDrive(bulk, [this, letter, index, outcome] {
                const int listed = RecoverDrive(letter);
                m_recovered[index] = true;
                m_recoveryOut[index] = false;
                std::lock_guard<std::mutex> g(outcome->lock);
                ++outcome->done;
                outcome->listed += listed;
                outcome->wake.notify_all();
            })) {
            m_recoveryOut[index] = false;
            continue;
        }
        ++asked;
    }
    std::unique_lock<std::mutex> l(outcome->lock);
    if (!outcome->wake.wait_for(l, bound, [&] { return outcome->done == asked; }))
        std::fprintf(stderr, "Recording recovery: %d drive(s) did not answer at the start; they are recovered, "
                             "and recorded into, once they answer\n", asked - outcome->done);
    return outcome->listed;
}

int CChannelManager::RecoverDrive(char letter) {
    CDbConnection* db = GetDbConnection();
    if (!db) return 0;
    const time_t now = EngineNow();
    int listed = 0;
    for (int back = 0; back < kRecoverDays; ++back) {
        const struct tm dayTime = LocalTime(now - static_cast<time_t>(back) * 86400);
        const std::string day = DayFolderName(dayTime);
        std::set<std::string> known;
        CDbRecordset rs(db);
        if (rs.Open("select [PATH] from FILEINFO where [DATE] = ?", 1, {day}) != 1) continue;
        for (; !rs.IsEOF(); rs.MoveNext()) known.insert(rs.GetText("PATH"));
        rs.Close();
        {
            // Files on a drive another client holds may be its recordings still being written; a drive
            // whose disk is away leaves a folder that is not the drive.
            const int root = OpenHeldDriveFolder(letter, [this](char l) { return DriveIsOurs(l); });
            if (root < 0) continue;
            PassDiskGate(root);
            const int media = openat(root, "MediaRecord", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(root);
            if (media < 0) continue;
            const int dayFolder = openat(media, day.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(media);
            if (dayFolder < 0) continue;
            for (const std::string& channelName : ListFolder(dayFolder, true)) {
                const int channelFolder =
                    openat(dayFolder, channelName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (channelFolder < 0) continue;
                for (const std::string& name : ListFolder(channelFolder, false)) {
                    int kind = 0, start = 0;
                    bool avi = false;
                    if (!ParseRecordName(name, &kind, &start, &avi)) continue;
                    const std::string stored =
                        std::string(1, letter) + ":\\MediaRecord\\" + day + "\\" + channelName + "\\" + name;
                    if (stored.size() >= kPathChars) continue;
                    const bool hasRow = known.count(stored) != 0;
                    // A listed ".264" file was closed; a listed AVI file with its writer's journal beside
                    // it was never finished (a client before this one listed it at its failed close).
                    if (hasRow && !avi) continue;
                    const RepairedRecording r = RepairRecordingAt(channelFolder, name, stored, avi, hasRow);
                    if (!r.opened) continue;
                    const RecordingWalk& w = r.walk;
                    if (w.empty && !hasRow) {
                        // Created, then killed before a frame reached it: nothing to play or list.
                        if (unlinkat(channelFolder, name.c_str(), 0) == 0)
                            std::fprintf(stderr, "Recording recovery: removed %s, which holds no frame\n",
                                         stored.c_str());
                        continue;
                    }
                    // A listed file keeps its row; one that could not be finished waits for the next start.
                    if (hasRow || !w.playable || w.failed) continue;
                    // The end is when the last bytes reached the disk, on the recording's own day; a
                    // modification time of another day falls back to the length of the frames.
                    const struct tm modified = LocalTime(r.lastWrite);
                    int end = modified.tm_hour * 3600 + modified.tm_min * 60 + modified.tm_sec;
                    if (DayFolderName(modified) != day || end < start)
                        end = start + static_cast<int>((w.durationMs + 999) / 1000);
                    FILE_RECORD_INFO info;
                    AnsiToWide(stored.c_str(), info.path, kPathChars);
                    info.kind = kind;
                    info.start = start;
                    info.end = std::min(end, 86400);
                    info.size = static_cast<float>(static_cast<double>(r.size) / 1048576.0);
                    if (AddFileInfo(&info) == 0) ++listed;
                }
                close(channelFolder);
            }
            close(dayFolder);
        }
    }
    return listed;
}
