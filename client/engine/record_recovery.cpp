// Recordings cut by a crash: a file whose program was killed or lost power has no FILEINFO row (rows are
// written at close) and no index. When a drive is first seen answering and taking writes (at the start,
// or later when its disk was away, read-only or not answering then, and again each time its disk comes
// back), the files of every day folder on it that have no row, and the AVI files whose writer's journal
// says they were never finished, are walked to find how far they really go, finished as the writer's
// close would have finished them (record_repair.h), and listed for their frames' length; a file that
// never got a frame is removed. The day folders are those on the disk, whatever day the clock that named
// them had. The rows of the last days are checked against their files too: a row is mended to what its
// file holds, or dropped when the file is gone or holds no whole frame. A file a failed write or close
// left unfinished is finished and listed while the client runs (unfinished_recordings.h); what that could
// not finish before the client ended is found here the same way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_length.h"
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

// A folder's folders or regular files (links and dot entries left out), and for files the AVI
// recordings whose writer's journal (".<name>.journal") lies beside them. One listing per folder; an
// entry's type is asked of the disk only when the listing does not give it.
struct FolderEntries {
    std::vector<std::string> names;
    std::set<std::string> journaled;
};

FolderEntries ListFolder(int folder, bool folders) {
    FolderEntries out;
    const int fd = dup(folder);
    if (fd < 0) return out;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return out;
    }
    static constexpr std::string_view kJournal = ".journal";
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (name[0] == '.') {
            if (!folders && type == DT_REG && name.size() > kJournal.size() + 1 && name.ends_with(kJournal))
                out.journaled.insert(name.substr(1, name.size() - kJournal.size() - 1));
            continue;
        }
        if (type == (folders ? DT_DIR : DT_REG)) out.names.push_back(name);
    }
    closedir(dir);
    return out;
}

int OpenFolderAt(int parent, const std::string& name) {
    if (parent < 0) return errno = ENOENT, -1;
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// "%0.6f" megabytes, whatever the process locale, as the store writes FSIZE.
std::string SizeText(uint64_t bytes) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(bytes) / 1048576.0,
                                 std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

bool HasRow(CDbConnection* db, const std::string& stored) {
    CDbRecordset rs(db);
    return rs.Open("select count(*) as [N] from FILEINFO where [PATH] = ?", 1, {stored}) == 1 &&
           !rs.IsEOF() && rs.GetInt("N") > 0;
}

// The latest end of the rows of the camera's day (`rowFolder`: "\MediaRecord\<day>\<camera>\", on any
// drive) that start no later than `start`.
int PreviousRowEnd(CDbConnection* db, const std::string& day, const std::string& rowFolder, int start) {
    CDbRecordset rs(db);
    if (rs.Open(
            "select max([ETIME]) as [LAST] from FILEINFO where [DATE] = ? and substr([PATH], 3, ?) = ? and "
            "[STIME] <= ?",
            1, {day, static_cast<int>(rowFolder.size()), rowFolder, start}) != 1 ||
        rs.IsEOF())
        return 0;
    return rs.GetInt("LAST");
}

}  // namespace

void CChannelManager::SetDriveRecovered(int index, bool recovered) {
    m_recovered[index] = recovered;
    m_unfinished.SetDriveChecked(static_cast<char>('C' + index), recovered);
}

bool CChannelManager::RecordingBusy(const std::string& stored) const {
    if (m_unfinished.Holds(stored)) return true;
    for (int key = 0; key < kChannelKeys; ++key)
        if (const std::shared_ptr<CRecordWriter> w = m_writers[key].Load(); w && w->OpenFilePath() == stored)
            return true;
    return false;
}

int CChannelManager::RecoverRecordings(std::chrono::milliseconds bound) {
    // Each drive is recovered on its own thread, all at once; a drive whose disk does not answer within
    // the bound is left to its job, and one that is away or refuses writes to the disk watcher, which
    // recovers it once it answers and takes writes, and records there only then.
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
                int listed = 0;
                if (RecoverDrive(letter, &listed)) SetDriveRecovered(index, true);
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
        std::fprintf(stderr,
                     "Recording recovery: %d drive(s) did not answer at the start; they are recovered, "
                     "and recorded into, once they answer\n",
                     asked - outcome->done);
    return outcome->listed;
}

bool CChannelManager::RecoverDrive(char letter, int* listed) {
    // Without a database nothing can be listed: a later start that has one finds the files.
    if (!GetDbConnection()) return true;
    // Files on a drive another client holds may be its recordings still being written; a drive whose
    // disk is away leaves a folder that is not the drive.
    const int root = OpenHeldDriveFolder(letter, [this](char l) { return DriveIsOurs(l); });
    if (root < 0) return false;
    PassDiskGate(root);
    const int media = openat(root, "MediaRecord", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int mediaError = errno;
    close(root);
    if (media < 0 && mediaError != ENOENT) return false;
    // The rows first: a row dropped for a file with no frame leaves the file to the pass below, which
    // removes it.
    const time_t now = EngineNow();
    for (int back = 0; back < kRecoverDays; ++back)
        CheckRowsOfDay(letter, media, DayFolderName(LocalTime(now - static_cast<time_t>(back) * 86400)));
    bool refused = false;
    int count = 0;
    if (media >= 0) {
        for (const std::string& day : ListFolder(media, true).names)
            if (IsDayFolder(day)) count += RecoverDay(letter, media, day, &refused);
        close(media);
    }
    if (listed) *listed = count;
    return !refused;
}

int CChannelManager::RecoverDay(char letter, int media, const std::string& day, bool* refused) {
    CDbConnection* db = GetDbConnection();
    const int dayFolder = OpenFolderAt(media, day);
    if (dayFolder < 0) return 0;
    PassDiskGate(dayFolder);
    std::set<std::string> known;
    bool knownRead = false;
    int listed = 0;
    for (const std::string& channelName : ListFolder(dayFolder, true).names) {
        const int channelFolder = OpenFolderAt(dayFolder, channelName);
        if (channelFolder < 0) continue;
        const FolderEntries entries = ListFolder(channelFolder, false);
        struct Candidate {
            std::string name;
            int kind = 0, start = 0;
            bool avi = false;
        };
        std::vector<Candidate> files;
        for (const std::string& name : entries.names) {
            Candidate c{name};
            if (ParseRecordName(name, &c.kind, &c.start, &c.avi)) files.push_back(c);
        }
        // In the order they were recorded, so each row starts no earlier than the one before it ends.
        std::sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
            return a.start != b.start ? a.start < b.start : a.name < b.name;
        });
        const std::string folder =
            std::string(1, letter) + ":\\MediaRecord\\" + day + "\\" + channelName + "\\";
        const std::string rowFolder = folder.substr(2);
        int lastEnd = 0;  // the last row this pass listed here (it may still wait for the database)
        for (const Candidate& f : files) {
            const std::string stored = folder + f.name;
            if (stored.size() >= kPathChars) continue;
            if (!knownRead) {
                CDbRecordset rs(db);
                if (rs.Open("select [PATH] from FILEINFO where [DATE] = ?", 1, {day}) == 1)
                    for (; !rs.IsEOF(); rs.MoveNext()) known.insert(rs.GetText("PATH"));
                knownRead = true;
            }
            const bool hasRow = known.count(stored) != 0;
            // A listed file was closed, unless its writer's journal is still beside it (a client before
            // this one listed it at its failed close).
            if (hasRow && (!f.avi || entries.journaled.count(f.name) == 0)) continue;
            // Files this client writes or finishes itself (a drive seen again while the client runs).
            if (RecordingBusy(stored)) continue;
            const RepairedRecording r = RepairRecordingAt(channelFolder, f.name, stored, f.avi, hasRow);
            if (!r.opened) {
                // A disk that refuses writes: the drive is recovered once it takes them.
                if (errno == EROFS) *refused = true;
                continue;
            }
            const RecordingWalk& w = r.walk;
            if (w.empty && !hasRow) {
                // Created, then killed before a frame reached it: nothing to play or list.
                if (unlinkat(channelFolder, f.name.c_str(), 0) == 0)
                    std::fprintf(stderr, "Recording recovery: removed %s, which holds no frame\n",
                                 stored.c_str());
                continue;
            }
            if (hasRow || !w.playable) continue;
            // Listed for its frames' length from the second its name gives, as its writer would have listed
            // it, and never before the camera's row before it ends.
            RecordFileRow row;
            row.path = stored;
            row.kind = f.kind;
            const int previous = std::max(lastEnd, PreviousRowEnd(db, day, rowFolder, f.start));
            row.start = std::max(f.start, std::min(previous, 86399));
            row.end = RowEndSecond(int64_t{f.start} * 1000,
                                   static_cast<int64_t>(w.lengthMs) + w.frameIntervalMs, row.start);
            row.sizeMb = static_cast<float>(static_cast<double>(r.size) / 1048576.0);
            lastEnd = row.end;
            // One that could not be finished now (a write failed) is tried again as the client runs.
            if (w.failed) {
                m_unfinished.Add(row);
                continue;
            }
            // The running client's finisher may have listed it since the rows were read.
            if (HasRow(db, stored)) continue;
            FILE_RECORD_INFO info;
            AnsiToWide(stored.c_str(), info.path, kPathChars);
            info.kind = row.kind;
            info.start = row.start;
            info.end = row.end;
            info.size = row.sizeMb;
            if (AddFileInfo(&info) == 0) ++listed;
        }
        close(channelFolder);
    }
    close(dayFolder);
    return listed;
}

void CChannelManager::CheckRowsOfDay(char letter, int media, const std::string& day) {
    CDbConnection* db = GetDbConnection();
    struct Row {
        int64_t id = 0;
        std::string path;
        int start = 0, end = 0;
        double sizeMb = 0;
    };
    std::vector<Row> rows;
    {
        CDbRecordset rs(db);
        if (rs.Open("select [ID], [PATH], [STIME], [ETIME], [FSIZE] from FILEINFO where [DATE] = ? and "
                    "substr([PATH], 1, 2) = ?",
                    1, {day, std::string(1, letter) + ":"}) != 1)
            return;
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back({rs.GetInt("ID"), rs.GetText("PATH"), rs.GetInt("STIME"), rs.GetInt("ETIME"),
                            std::strtod(rs.GetText("FSIZE").c_str(), nullptr)});
    }
    if (rows.empty()) return;
    const int dayFolder = OpenFolderAt(media, day);
    const int dayError = errno;
    if (dayFolder < 0 && dayError != ENOENT) return;
    if (dayFolder >= 0) PassDiskGate(dayFolder);
    std::map<std::string, int> channels;  // channel folder name -> descriptor, -1 when missing
    auto log = [this](const char* text, const std::string& path) {
        std::fprintf(stderr, "Recording recovery: %s: %s\n", path.c_str(), text);
        AddLog(1, 3, UiText(text), UiText("Systerm"), L"", Utf8ToWide(path));
    };
    auto drop = [&](const Row& row, const char* why) {
        if (db->Execute("delete from FILEINFO where [ID] = ?", {row.id}) == 1) log(why, row.path);
    };
    for (const Row& row : rows) {
        if (!IsRecordingPath(row.path)) continue;
        const std::vector<std::string> parts = SplitStoredPath(row.path);
        // A listed file is closed: no writer has it open, and none waits to be finished.
        if (parts[2] != day) continue;
        auto it = channels.find(parts[3]);
        if (it == channels.end()) {
            int fd = OpenFolderAt(dayFolder, parts[3]);
            if (fd < 0 && errno != ENOENT) fd = -2;  // cannot tell: its rows are kept
            it = channels.emplace(parts[3], fd).first;
        }
        if (it->second == -2) continue;
        const std::string& name = parts[4];
        struct stat st {};
        if (it->second < 0 || fstatat(it->second, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (it->second < 0 || errno == ENOENT)
                drop(row, "The recording file is missing; its row is removed");
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        if (st.st_size == 0) {
            drop(row, "The recording file is empty; its row is removed");
            continue;
        }
        // Shorter than the row says (the size is kept to a millionth of a megabyte).
        if (static_cast<double>(st.st_size) + 16 >= row.sizeMb * 1048576.0) continue;
        const bool avi = name.ends_with(".avi");
        const RepairedRecording r = RepairRecordingAt(it->second, name, row.path, avi, false);
        if (!r.opened) continue;
        if (!r.walk.playable) {
            drop(row, "The recording file holds no whole frame; its row is removed");
            continue;
        }
        const int end =
            RowEndSecond(int64_t{row.start} * 1000,
                         static_cast<int64_t>(r.walk.lengthMs) + r.walk.frameIntervalMs, row.start);
        if (db->Execute("update FILEINFO set [ETIME] = ?, [FSIZE] = ? where [ID] = ?",
                        {std::min(end, std::max(row.end, row.start + 1)), SizeText(r.size), row.id}) == 1)
            log("The recording file is shorter than its row; its row is mended", row.path);
    }
    for (const auto& [name, fd] : channels)
        if (fd >= 0) close(fd);
    if (dayFolder >= 0) close(dayFolder);
}
