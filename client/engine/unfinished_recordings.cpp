#include "client/engine/unfinished_recordings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "client/engine/record_repair.h"
#include "media/recording_layout.h"
#include "platform/drive_claims.h"
#include "platform/file_util.h"

void CUnfinishedRecordings::Add(const RecordFileRow& row, Clock::time_point now) {
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.push_back({row, now + kFirstRetryWait, kFirstRetryWait});
}

size_t CUnfinishedRecordings::Count() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_entries.size();
}

bool CUnfinishedRecordings::Holds(const std::string& path) const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_trying.count(path) != 0 || std::any_of(m_entries.begin(), m_entries.end(),
                                                    [&](const Entry& e) { return e.row.path == path; });
}

void CUnfinishedRecordings::SetDriveChecked(char letter, bool checked) {
    if (letter < 'A' || letter > 'Z') return;
    const uint32_t bit = 1u << (letter - 'A');
    std::lock_guard<std::mutex> g(m_lock);
    m_checkedDrives = checked ? m_checkedDrives | bit : m_checkedDrives & ~bit;
}

bool CUnfinishedRecordings::DayHasUnfinished(const std::string& dayFolder) const {
    if (dayFolder.size() < 3 || dayFolder[1] != ':' || dayFolder[0] < 'A' || dayFolder[0] > 'Z') return true;
    const std::string below = dayFolder.back() == '\\' ? dayFolder : dayFolder + '\\';
    auto inDay = [&below](const std::string& path) { return path.compare(0, below.size(), below) == 0; };
    std::lock_guard<std::mutex> g(m_lock);
    if ((m_checkedDrives & (1u << (dayFolder[0] - 'A'))) == 0) return true;
    return std::any_of(m_trying.begin(), m_trying.end(), inDay) ||
           std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return inDay(e.row.path); });
}

size_t CUnfinishedRecordings::FinishDue(const std::function<bool(char)>& mayWrite,
                                        const std::function<void(const RecordFileRow&)>& list,
                                        Clock::time_point now) {
    // The files due are taken out, so a second caller (the end of the client beside the disk watcher)
    // never works on the same file; those still unfinished go back.
    std::vector<Entry> due;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto notDue = std::stable_partition(m_entries.begin(), m_entries.end(),
                                                  [&](const Entry& e) { return e.due > now; });
        due.assign(notDue, m_entries.end());
        m_entries.erase(notDue, m_entries.end());
        for (const Entry& e : due) m_trying.insert(e.row.path);
    }
    std::vector<Entry> again;
    for (Entry& e : due) {
        bool listIt = false;
        const std::string& path = e.row.path;
        if (path.size() > 2 && path[1] == ':' && !mayWrite(path[0])) {
            again.push_back(e);
            continue;
        }
        if (!TryToFinish(&e.row, mayWrite, e.wait == kFirstRetryWait, &listIt)) {
            e.wait = std::min(e.wait * 2, kMaxRetryWait);
            e.due = now + e.wait;
            again.push_back(e);
            continue;
        }
        if (listIt) list(e.row);
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.insert(m_entries.end(), again.begin(), again.end());
    for (const Entry& e : due) m_trying.erase(m_trying.find(e.row.path));
    return m_entries.size();
}

namespace {

// The folder of a recording ("X:\MediaRecord\<day>\<channel>\<name>"), opened from its drive's folder
// down without following a link, as the start's recovery walks it; -1 when it cannot be, with errno
// ENOENT when a folder below the drive's is gone, EAGAIN when the drive is not there now (its folder
// missing, its disk away, not this client's to write): a folder missing below a disk's plain mount point
// is not the recording gone.
int OpenRecordingFolder(const std::string& stored, const std::function<bool(char)>& mayWrite,
                        std::string* name) {
    if (!IsRecordingPath(stored)) return errno = EINVAL, -1;
    const std::vector<std::string> parts = SplitStoredPath(stored);
    const int drive = OpenHeldDriveFolder(stored[0], mayWrite);
    if (drive < 0) return errno = EAGAIN, -1;
    const int folder = OpenFolderBelow(drive, {parts.begin() + 1, parts.end() - 1}, false);
    const int e = errno;
    close(drive);
    errno = e;
    *name = parts.back();
    return folder;
}

}  // namespace

bool CUnfinishedRecordings::TryToFinish(RecordFileRow* row, const std::function<bool(char)>& mayWrite,
                                        bool firstTry, bool* listIt) const {
    std::string name;
    const int folder = OpenRecordingFolder(row->path, mayWrite, &name);
    if (folder < 0) {
        // Its day was recycled meanwhile; anything else (a disk away now) is tried again.
        if (errno != ENOENT) return false;
        std::fprintf(stderr, "Recording: %s was removed before it could be finished\n", row->path.c_str());
        return true;
    }
    const bool avi = name.size() > 4 && name.compare(name.size() - 4, 4, ".avi") == 0;
    const RepairedRecording r = RepairRecordingAt(folder, name, row->path, avi, false, firstTry);
    const int openError = errno;
    bool done = true;
    if (!r.opened) {
        done = openError == ENOENT;
        if (done)
            std::fprintf(stderr, "Recording: %s was removed before it could be finished\n",
                         row->path.c_str());
    } else if (r.walk.failed) {
        done = false;
    } else if (r.walk.empty) {
        // No frame reached it after all: removed, as a file left without a frame is.
        unlinkat(folder, name.c_str(), 0);
    } else {
        row->sizeMb = static_cast<float>(static_cast<double>(r.size) / 1048576.0);
        *listIt = true;
    }
    close(folder);
    return done;
}
