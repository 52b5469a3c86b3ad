// The disk watcher's look at the recording drives. A disk is a peer that can hang (a frozen file system,
// a network share whose server is down), turn read-only (a failing disk the kernel protects) or go away:
// every call on a drive runs on that drive's own thread (platform/drive_workers.h) and is waited for at
// most a bound, so the threads that decide (the scheduler, the disk watcher, the start, the exit) and the
// window never wait on a disk. The drive is chosen from what the last look found.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_settings_guard.h"
#include "media/os_layer.h"
#include "platform/disk_gate.h"
#include "platform/drive_claims.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"
#include "platform/text_convert.h"

namespace {

using namespace std::chrono_literals;

// The file a look writes and removes in the drive's folder: a drive takes recordings only while a write
// there works.
constexpr const char* kProbeName = ".vistrel.probe";

// Errors of a write that mean the disk takes none now (as opposed to a full disk, which recycling frees).
bool RefusesWrites(int error) {
    return error != 0 && error != ENOSPC && error != EDQUOT;
}

// The look itself, on the drive's thread: the claim (lock, mount, mark), then the space and a write
// through the drive's folder as the claim saw it.
DriveReport LookAt(char letter, const std::function<CFolderLocks::Result(char)>& claim,
                   const std::function<void(char)>& letGo) {
    DriveReport report;
    switch (claim(letter)) {
        case CFolderLocks::Result::Held:
            report.health = DriveHealth::Held;
            return report;
        case CFolderLocks::Result::Unusable:
            report.health = DriveHealth::Unusable;
            return report;
        case CFolderLocks::Result::Away:
            report.health = DriveHealth::Away;
            return report;
        case CFolderLocks::Result::Acquired:
            break;
    }
    const int folder = OpenHeldDriveFolder(letter, [&claim](char l) {
        return claim(l) == CFolderLocks::Result::Acquired;
    });
    if (folder < 0) {
        report.health = DriveHealth::Away;
        return report;
    }
    PassDiskGate(folder);
    struct statvfs vfs {};
    if (fstatvfs(folder, &vfs) == 0) {
        report.spaceKnown = true;
        report.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        report.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    }
    int error = 0;
    const int fd = openat(folder, kProbeName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
    } else {
        static const char kWord[8] = {'v', 'i', 's', 't', 'r', 'e', 'l', '\n'};
        PassDiskGate(fd);
        if (write(fd, kWord, sizeof kWord) != static_cast<ssize_t>(sizeof kWord)) error = errno != 0 ? errno : EIO;
        if (close(fd) != 0 && error == 0) error = errno;
        unlinkat(folder, kProbeName, 0);
    }
    close(folder);
    if (RefusesWrites(error)) {
        report.health = DriveHealth::Refusing;
        report.why = std::strerror(error);
        // Not used: its lock goes too, so the disk can be unmounted for repair (the next look claims it).
        if (letGo) letGo(letter);
        return report;
    }
    report.health = DriveHealth::Usable;
    return report;
}

}  // namespace

std::function<void()> CChannelManager::CountedJob(std::function<void()> job) {
    ++m_driveJobsOut;
    return [this, job = std::move(job)]() mutable {
        job();
        job = nullptr;
        std::lock_guard<std::mutex> g(m_driveJobLock);
        --m_driveJobsOut;
        m_driveJobsDone.notify_all();
    };
}

bool CChannelManager::RunOnDrive(char key, std::function<void()> job, std::chrono::milliseconds bound,
                                 bool* queued) {
    struct Done {
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    if (!PostOnDrive(key, [job = std::move(job), done] {
            job();
            std::lock_guard<std::mutex> g(done->lock);
            done->done = true;
            done->wake.notify_all();
        })) {
        if (queued) *queued = false;
        return false;
    }
    if (queued) *queued = true;
    std::unique_lock<std::mutex> l(done->lock);
    return done->wake.wait_for(l, bound, [&] { return done->done; });
}

bool CChannelManager::PostOnDrive(char key, std::function<void()> job) {
    std::function<void()> counted = CountedJob(std::move(job));
    if (DriveWorkers().Post(key, counted)) return true;
    std::lock_guard<std::mutex> g(m_driveJobLock);
    --m_driveJobsOut;
    m_driveJobsDone.notify_all();
    return false;
}

bool CChannelManager::WaitForDisks(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (!m_heldWriters.Wait(bound)) return false;
    std::unique_lock<std::mutex> l(m_driveJobLock);
    return m_driveJobsDone.wait_until(l, deadline, [this] { return m_driveJobsOut == 0; });
}

void CChannelManager::WakeDiskWatcher() {
    std::lock_guard<std::mutex> g(m_diskWakeLock);
    m_diskCheckAsked = true;
    m_diskWake.notify_all();
}

void CChannelManager::NoteDriveHeld(int driveIndex) {
    if (driveIndex < 0 || driveIndex >= 20) return;
    int64_t none = 0;
    if (!m_driveHeldAt[driveIndex].compare_exchange_strong(none, SteadyMs())) return;
    // Shown at once (the record page), not only after the next look at the drives.
    const char letter = static_cast<char>('C' + driveIndex);
    DriveReport report = DriveReports().Get(letter);
    report.health = DriveHealth::NotAnswering;
    report.why.clear();
    DriveReports().Set(letter, report);
}

void CChannelManager::CheckDrives() {
    // The looks' outcomes, owned by the looks too: one that outlives its bound writes into it later.
    struct Looks {
        std::mutex lock;
        std::condition_variable wake;
        std::map<char, DriveReport> found;
    };
    auto looks = std::make_shared<Looks>();
    const auto claim = m_claimDrive ? m_claimDrive
                                    : std::function<CFolderLocks::Result(char)>(
                                          [](char) { return CFolderLocks::Result::Acquired; });
    const int64_t startedAt = SteadyMs();
    // Every drive is looked at at once, each on its own thread: one that hangs costs the others nothing.
    std::vector<char> asked;
    for (char letter : g_DriveTable.Letters())
        if (PostOnDrive(letter, [letter, claim, letGo = m_letDriveGo, looks] {
                const DriveReport report = LookAt(letter, claim, letGo);
                std::lock_guard<std::mutex> g(looks->lock);
                looks->found[letter] = report;
                looks->wake.notify_all();
            }))
            asked.push_back(letter);
    std::map<char, DriveReport> found;
    {
        std::unique_lock<std::mutex> l(looks->lock);
        looks->wake.wait_for(l, CDriveWorkers::kBound, [&] { return looks->found.size() == asked.size(); });
        found = looks->found;
    }
    for (char letter : g_DriveTable.Letters()) {
        DriveReport report;
        if (const auto it = found.find(letter); it != found.end()) {
            report = it->second;
        } else {
            // Out past its bound, or refused while an earlier call is out: the space last known stays.
            report = DriveReports().Get(letter);
            report.health = DriveHealth::NotAnswering;
            report.why.clear();
        }
        const int index = DriveIndexOfLetter(letter);
        const bool indexed = index >= 0 && index < 20;
        if (indexed && report.health == DriveHealth::Usable) {
            // A look that began after a writer was found held there and answered clears it.
            int64_t heldAt = m_driveHeldAt[index];
            if (heldAt != 0 && heldAt < startedAt) m_driveHeldAt[index].compare_exchange_strong(heldAt, 0);
            if (m_driveHeldAt[index] != 0) report.health = DriveHealth::NotAnswering;
        }
        DriveReports().Set(letter, report);
        // A disk that went may come back with cut files, or another disk in its place with its own.
        if (indexed && report.health == DriveHealth::Away && m_recovered[index] && !m_recoveryOut[index])
            SetDriveRecovered(index, false);
        // A drive answering and taking writes, not recovered since its disk was last seen, is recovered
        // before anything records there: the check waits for that a bound, and the recovery goes on by
        // itself past it.
        if (indexed && report.health == DriveHealth::Usable && !m_recovered[index] &&
            !m_recoveryOut[index].exchange(true)) {
            const char bulk = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
            auto done = std::make_shared<std::atomic<bool>>(false);
            if (!PostOnDrive(bulk, [this, letter, index, done] {
                    if (RecoverDrive(letter)) SetDriveRecovered(index, true);
                    m_recoveryOut[index] = false;
                    *done = true;
                    WakeDiskWatcher();
                })) {
                m_recoveryOut[index] = false;
                continue;
            }
            const auto until = std::chrono::steady_clock::now() + CDriveWorkers::kBound;
            while (!*done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
        }
    }
}

int CChannelManager::PickDrive(int* noSpace) {
    if (noSpace) *noSpace = 0;
    const SYSTEM_SETTINGS settings = RecordSettingsCopy();
    bool any = false;
    for (int flag : settings.DISK) any = any || flag == 1;
    if (!any) {
        g_RecordDrive = -1;
        return 2;
    }
    // A stored value outside 1..10 is used clamped and kept as stored. The free space must exceed it, by
    // the byte: a whole count of gigabytes would pass over a drive with up to a gigabyte more than that.
    const uint64_t reserve = static_cast<uint64_t>(std::clamp(settings.DISKREMAIN, 1, 10)) << 30;
    // The drive recordings go to now stays theirs while it is at its reserve and recycling frees it: its
    // recordings go on in their files meanwhile. Only with nothing left to delete, or overwriting off,
    // does a full drive stop them.
    const int current = g_RecordDrive;
    const bool recyclable = settings.COVER == 1 && !m_nothingToRecycle;
    bool keepCurrent = false;
    bool spaceLacking = false;  // a drive was passed over for its space, not for its state
    for (int i = 0; i < 20; ++i) {
        if (settings.DISK[i] != 1) continue;
        const char letter = static_cast<char>('C' + i);
        DriveReport report = DriveReports().Get(letter);
        if (report.health == DriveHealth::Usable && m_driveHeldAt[i] != 0)
            report.health = DriveHealth::NotAnswering;
        // Not yet looked at (the first look of the start is out): no reason to log yet.
        if (report.health == DriveHealth::Unknown) continue;
        const bool answers = report.health == DriveHealth::Usable && m_recovered[i];
        uint64_t freeBytes = report.freeBytes;
        const bool known = answers && (m_freeSpace ? m_freeSpace(letter, &freeBytes) : report.spaceKnown);
        // A disk no larger than the reserve never has room, whatever recycling deletes: said once, and
        // passed over as a drive in another state is.
        const bool noRoom = known && freeBytes <= reserve && report.spaceKnown && report.totalBytes != 0 &&
                            report.totalBytes <= reserve;
        NoteDriveHealth(i, report.health, report.why, noRoom);
        if (!answers || noRoom) continue;
        spaceLacking = true;
        if (!known) continue;
        if (freeBytes > reserve) {
            g_RecordDrive = i;
            m_nothingToRecycle = false;
            return 0;
        }
        if (i == current && recyclable) keepCurrent = true;
    }
    // Drives passed over for their state have their own log rows: no disk is short of space.
    if (noSpace) *noSpace = spaceLacking ? 1 : 0;
    if (!keepCurrent) g_RecordDrive = -1;
    return 1;
}
