// The record scheduler (once a second) and the disk watcher (every 10 seconds).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <set>
#include <shared_mutex>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/engine/record_settings_guard.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"
#include "platform/text_convert.h"

namespace {

using namespace std::chrono_literals;

// The thread that finishes files a passing failure left unfinished (their drives' calls may hang).
constexpr char kFinishingThread = '#';
// How long the recycling waits for a drive's listing of its days, and for the removal of a day folder
// (many files) before it goes on without it.
constexpr auto kDayRemovalBound = 60s;

// A writer inside one call on its disk for longer than this is passed over by the tick.
constexpr int64_t kBusyWriterMs = 250;

bool PlanWantsNow(const SYSTEM_SETTINGS& s, const CHANNEL_INFO& ch, const struct tm& t) {
    return s.PLANREC == 1 && ChannelPlanRecordsAt(ch, t.tm_wday, t.tm_hour, t.tm_min);
}

// Deletes everything inside the open folder (the descriptor is consumed). Entries are reached only by
// descriptor, never by path, and links are removed, never followed: a folder swapped for a link while the
// walk runs cannot lead it out of the tree.
void EmptyFolderAt(int folder, int depth) {
    DIR* dir = fdopendir(folder);
    if (!dir) {
        close(folder);
        return;
    }
    const int fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(fd, e->d_name, 0);
            continue;
        }
        if (depth < 32) {
            const int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) EmptyFolderAt(sub, depth + 1);
        }
        unlinkat(fd, e->d_name, AT_REMOVEDIR);
    }
    closedir(dir);
}

std::string MediaRecordFolder(int driveIndex) {
    std::string local;
    const std::string stored = std::string(1, static_cast<char>('C' + driveIndex)) + ":\\MediaRecord";
    return LocalPathOf(stored, &local) ? local : std::string();
}

}  // namespace

int CChannelManager::RecordSchedulerTick() {
    g_CurrentTime.Refresh();
    if (m_notify.load() == nullptr) return 0;
    const time_t nowTime = g_CurrentTime.Get();
    const struct tm t = LocalTime(nowTime);
    const int now = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    // One copy per tick: the settings page may replace the record while the tick runs.
    const SYSTEM_SETTINGS settings = RecordSettingsCopy();
    const int reclen = settings.RECLEN > 0 ? settings.RECLEN : 5;
    int drive = g_RecordDrive;
    // A configuration import does not clear and reload the device table under the walk.
    std::shared_lock mirrors(MirrorLock());

    for (int d = 0; d < kMaxDevices; ++d) {
        DEVICE_INFO& dev = g_DeviceTable[d];
        if (!IsSlotUsed(dev)) continue;
        for (int c = 0; c < kMaxChannels; ++c) {
            CHANNEL_INFO& ch = dev.channels[c];
            if (ch.loaded != 1) continue;
            const int key = MakeChannelKey(d, c);
            for (int kind = 0; kind < 2; ++kind) {
                std::atomic<int>& entry = m_alarmTable[key * 2 + kind];
                int e = entry;
                if (e == -1) continue;
                if (e > now) entry = e = now;
                if (e + settings.ALARMLEN < now || ch.state != kChannelConnected) {
                    entry = -1;
                    Post(WM_DEVICE_EVENT, kind == 0 ? kEventMotionStop : kEventInputStop, key);
                }
            }
            if (ch.alarmMark != 0 && m_alarmTable[key * 2] == -1 && m_alarmTable[key * 2 + 1] == -1) {
                ch.alarmMark = 0;
                Post(WM_CHANNEL_STATE, d, c);
            }
            std::shared_ptr<CRecordWriter> writer = RecordWriter(key);
            // A writer held inside a call on its disk for long: that drive does not answer. The channel
            // goes on with a new writer on a drive that does, chosen at once from the last look at the
            // drives (no call on a disk here); the disk watcher looks again now.
            if (writer && writer->DiskCallMs() > kWriterHeldBound.count()) {
                NoteDriveHeld(writer->DriveIndex());
                if (ReplaceHeldWriter(d, c)) {
                    PickDrive(nullptr);
                    drive = g_RecordDrive;
                    WakeDiskWatcher();
                }
                writer = RecordWriter(key);
            }
            // A writer inside a call on its disk now is asked nothing this tick: a request would wait for
            // the call, and the next tick comes in a second.
            if (writer && writer->DiskCallMs() > kBusyWriterMs) continue;
            if (writer) writer->SetDriveIndexIfNone(drive);

            const bool alarmOn = LoadShared(dev.SETALARM) != 0;
            const bool alarmDue = ch.alarmMark != 0 && alarmOn &&
                                  ((LoadShared(ch.ALARMMD) | LoadShared(ch.ALARMINPUT)) & kAlarmRecord);
            bool restart = false;
            if (ch.scheduled == 1) {
                if (ch.recordKind == kRecordPlan && alarmDue) restart = true;
                if (ch.recordKind == kRecordAlarm && ch.alarmMark == 0) restart = true;
                // A manual recording whose flag was cleared ends (or becomes an alarm or plan one) now,
                // not at the next RECLEN split.
                if (ch.recordKind == kRecordManual && ch.manualRecord != 1) restart = true;
                if (ch.recordKind == kRecordPlan && !PlanWantsNow(settings, ch, t)) restart = true;
                if (now - ch.recordStart >= reclen * 60 || now < ch.recordStart || now == 0) restart = true;
                if (writer && writer->SetDriveIndex(drive) != 0) restart = true;
                if (ch.state != kChannelConnected) {
                    if (StopRecord(d, c, now) == 0) Post(WM_CHANNEL_STATE, d, c);
                    ch.scheduled = 0;
                } else if (restart) {
                    ch.scheduled = 0;
                }
            }
            // A recording whose drive became unusable (full with overwriting off, or no drive chosen) is
            // closed and listed now; its stop needs no drive. A manual start of the live view is ended too.
            if (drive == -1 && ch.recordKind != 0) {
                if (StopRecord(d, c, now) == 0) Post(WM_CHANNEL_STATE, d, c);
                ch.scheduled = 0;
            }
            if (drive == -1) {
                if (g_PendingSound[kSoundDiskFull] == 0 && alarmOn &&
                    (LoadShared(ch.ALARMDISKFULL) & kAlarmSound))
                    g_PendingSound[kSoundDiskFull] = 1;
            } else if (g_PendingSound[kSoundDiskFull] != 0) {
                g_PendingSound[kSoundDiskFull] = 0;
            }
            if (ch.scheduled == 1) continue;
            int wanted = 0;
            if (drive != -1 && (ch.state == kChannelConnected || ch.mainConnection != 0)) {
                if (ch.manualRecord == 1)
                    wanted = kRecordManual;
                else if (alarmDue)
                    wanted = kRecordAlarm;
                else if (PlanWantsNow(settings, ch, t))
                    wanted = kRecordPlan;
            }
            if (wanted != 0) {
                // The channel stays scheduled while a file of it still runs, even when the split to
                // the new file failed (its path could not be made): the next tick then tries the split
                // again or closes the file when nothing wants it any more. A first start that failed
                // leaves it unscheduled and is tried again at the next tick.
                if (StartRecord(d, c, drive, true, restart, now, wanted) == 0 || ch.recordKind != 0)
                    ch.scheduled = 1;
            } else if (restart) {
                StartRecord(d, c, drive, false, true, now, 0);
            }
        }
    }
    return 0;
}

int CChannelManager::ChooseRecordDrive(int* noSpace) {
    CheckDrives();
    return PickDrive(noSpace);
}

void CChannelManager::NoteDriveHealth(int driveIndex, DriveHealth health, const std::string& why) {
    const char letter = static_cast<char>('C' + driveIndex);
    // A folder made anew where the drive's was (cleared by the user, whose disk may well be there) has words
    // of its own that tell the way out.
    const bool madeAnew =
        health == DriveHealth::Away && DriveReports().Get(letter).away == AwayReason::MarkMissing;
    const int reason = madeAnew                              ? 6
                       : health == DriveHealth::Held         ? 1
                       : health == DriveHealth::Unusable     ? 2
                       : health == DriveHealth::Away         ? 3
                       : health == DriveHealth::NotAnswering ? 4
                       : health == DriveHealth::Refusing     ? 5
                                                             : 0;
    // Both the disk watcher and the scheduler choose drives: one of them logs each change. A drive used
    // from the start has nothing to say.
    const int was = m_driveClaimLogged[driveIndex].exchange(reason);
    if (was == reason) return;
    const std::string folder = g_DriveTable.Folder(letter);
    std::string about = std::string(1, letter) + ": (" + folder + ")";
    if (reason == 5 && !why.empty()) about += " " + why;
    const std::string drive = std::string(1, letter) + ": (" + folder + ")";
    static const char* const kTexts[] = {
        "This drive is used again",
        "Another client records on this drive; it is not used",
        "This drive cannot be locked; it is not used",
        "This drive's disk is not mounted; it is not used",
        "This drive's disk does not answer; it is not used",
        "This drive's disk refuses writes; it is not used",
        "Drive folder made anew; let its disk go on Record Management",
    };
    if (reason == 0 && was == 0) return;
    AddLog(1, 3, UiText(kTexts[reason]), UiText("Systerm"), L"", Utf8ToWide(about));
    // The claim has its own lines for a lock and a disk away.
    if (reason == 0 || reason == 4 || reason == 5)
        std::fprintf(stderr, "Vistrel: drive %s: %s%s%s\n", drive.c_str(), kTexts[reason],
                     reason == 5 && !why.empty() ? " - " : "", reason == 5 ? why.c_str() : "");
}

int CChannelManager::ResetRecordDrive() {
    int noSpace = 0;
    PickDrive(&noSpace);
    WakeDiskWatcher();
    return 0;
}

void CChannelManager::DiskCheck() {
    bool noDrive = false, noSpace = false, nothingToDelete = false;
    bool noneAnswers = false;
    for (int deletions = 0;;) {
        int ns = 0;
        const int r = ChooseRecordDrive(&ns);
        noDrive = r == 1;
        noSpace = ns == 1;
        if (r == 0) break;
        if (r == 2) {
            Post(WM_DEVICE_EVENT, kEventNoDisk, -1);
            break;
        }
        // Every drive was passed over for its state (logged with its reason): no disk is full, and
        // deleting recordings would free nothing that helps.
        if (!noSpace) {
            noneAnswers = true;
            break;
        }
        if (RecordSettingsCopy().COVER != 1) {
            Post(WM_DEVICE_EVENT, kEventDiskNoSpace, -1);
            break;
        }
        if (deletions++ >= 10 || DeleteOldestRecordDay(&nothingToDelete) != 0 || nothingToDelete) break;
    }
    if (noDrive) g_RecordDrive = -1;
    // With overwriting on, a drive that deleting cannot free (only today's recordings are left) stops the
    // recording all the same: the user is told why once per such outage, not at every check.
    if (noSpace && nothingToDelete && !m_noSpaceReported) Post(WM_DEVICE_EVENT, kEventDiskNoSpace, -1);
    m_noSpaceReported = noSpace && nothingToDelete;
    // No ticked drive takes recordings (away, not answering, refusing, another client's): the user is
    // told once per such outage.
    if (noneAnswers && !m_noDriveReported.exchange(true)) Post(WM_DEVICE_EVENT, kEventNoDriveTakes, -1);
    if (!noneAnswers) m_noDriveReported = false;
}

int CChannelManager::DiskWatchLoop() {
    if (m_notify.load() == nullptr) return -1;
    auto last = std::chrono::steady_clock::now() - 10s;
    while (m_diskWatchRunning == 1) {
        // File and log rows the database refused are written once it takes writes again, also when no
        // new row comes to push them. Off the scheduler's tick: a locked database holds this thread up.
        RetryHeldRows();
        // Files a passing failure left unfinished are finished as soon as their drive takes writes again,
        // on a thread of their own: the finishing calls on the disks.
        if (m_unfinished.Count() != 0 && DriveWorkers().BusyMs(kFinishingThread) == 0)
            PostOnDrive(kFinishingThread, [this] { FinishUnfinishedRecordings(); });
        const auto now = std::chrono::steady_clock::now();
        bool asked;
        {
            std::lock_guard<std::mutex> g(m_diskWakeLock);
            asked = m_diskCheckAsked;
            m_diskCheckAsked = false;
        }
        if (asked || now - last >= 10s) {
            last = now;
            DiskCheck();
        }
        std::unique_lock<std::mutex> l(m_diskWakeLock);
        m_diskWake.wait_for(l, 1000ms, [this] { return m_diskCheckAsked || m_diskWatchRunning != 1; });
    }
    return 0;
}

int CChannelManager::DeleteOldestRecordDay(bool* nothingToDelete) {
    if (nothingToDelete) *nothingToDelete = true;
    // Only folders named like a recording day count; a day that could not be removed before is passed
    // over, so one stuck folder does not stop the recycling of the days after it.
    const SYSTEM_SETTINGS settings = RecordSettingsCopy();
    // Each drive lists its days on its own thread; one that does not answer is left out this time.
    std::set<std::string> onDisk;
    std::array<bool, 20> listedDrive{};
    const std::string undeletable = m_undeletableDay;
    for (int i = 0; i < 20; ++i) {
        const char letter = static_cast<char>('C' + i);
        if (settings.DISK[i] != 1 || DriveReports().Get(letter).health == DriveHealth::NotAnswering) continue;
        auto days = std::make_shared<std::set<std::string>>();
        const bool answered = RunOnDrive(
            letter,
            [this, i, letter, days, undeletable] {
                if (!DriveIsOurs(letter)) return;
                const std::string folder = MediaRecordFolder(i);
                if (folder.empty()) return;
                DIR* dir = opendir(folder.c_str());
                if (!dir) return;
                while (dirent* e = readdir(dir))
                    if (IsDayFolder(e->d_name) && e->d_name != undeletable) days->insert(e->d_name);
                closedir(dir);
            },
            CDriveWorkers::kBound);
        if (!answered) continue;
        listedDrive[i] = true;
        onDisk.insert(days->begin(), days->end());
    }
    if (onDisk.empty()) return 0;

    // Kept whatever their place: today's folder, which a recording may enter any second, and every day a
    // record writer has a file open in (yesterday's until the split at the first key frame after midnight,
    // or any day at all after the clock was changed), since deleting it would end that recording.
    std::set<std::string> kept{DayFolderName(LocalTime(EngineNow()))};
    for (int key = 0; key < kChannelKeys; ++key) {
        const std::shared_ptr<CRecordWriter> writer = m_writers[key].Load();
        if (!writer) continue;
        const std::vector<std::string> parts = SplitStoredPath(writer->OpenFilePath());
        if (parts.size() > 2 && parts[1] == "MediaRecord" && IsDayFolder(parts[2])) kept.insert(parts[2]);
    }

    // Days go in the order they were recorded, which the file rows keep, not in the order of their
    // names: a folder named under a clock set back is not old once the clock is right again. Without a
    // database there is no such order and the names give it. With one that cannot be read now (writes
    // blocked for a moment, or the read failed) nothing is deleted: a guess could take the newest
    // recordings, and the next check tries again.
    std::vector<std::wstring> recorded;
    if (GetDbConnection() != nullptr) {
        int read = RecordedDays(&recorded);
        for (int tries = 0; read != 0 && tries < 20; ++tries) {
            std::this_thread::sleep_for(100ms);
            read = RecordedDays(&recorded);
        }
        if (read != 0) {
            if (nothingToDelete) *nothingToDelete = false;
            return -1;
        }
    }
    // Days on disk without any row come first, by name: nothing lists them (neither playback's time mode
    // nor the recording server finds them), so they are leftovers of rows already deleted or of another
    // database, and after a restart without a database they are all there is.
    std::vector<std::string> order;
    std::set<std::string> listed;
    for (const std::wstring& day : recorded) listed.insert(WideToUtf8(day));
    for (const std::string& day : onDisk)
        if (!listed.contains(day)) order.push_back(day);
    for (const std::wstring& day : recorded)
        if (onDisk.contains(WideToUtf8(day))) order.push_back(WideToUtf8(day));
    const auto chosen =
        std::find_if(order.begin(), order.end(), [&](const std::string& day) { return !kept.contains(day); });
    if (chosen == order.end()) return -1;
    const std::string oldest = *chosen;
    if (nothingToDelete) *nothingToDelete = false;

    // Each drive removes the day on its own thread for long work; the recycling waits for it a bound and
    // otherwise goes on at the next check (a drive still busy removing is not asked again meanwhile).
    bool removed = true, pending = false;
    std::string emptied;  // the drives that hold no folder of that day any more: their rows of it go
    auto removeOn = [&](int i) {
        const char letter = static_cast<char>('C' + i);
        const char bulk = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        if (!listedDrive[i]) return;
        // A removal that outlived its wait still runs: the drive is not asked again until it ends.
        if (m_removalOut[i].exchange(true)) {
            pending = true;
            return;
        }
        auto failed = std::make_shared<std::atomic<bool>>(false);
        auto gone = std::make_shared<std::atomic<bool>>(false);
        bool queued = false;
        const bool ended = RunOnDrive(
            bulk,
            [this, i, letter, oldest, failed, gone] {
                struct Ended {
                    std::atomic<bool>& out;
                    ~Ended() { out = false; }
                } ended{m_removalOut[i]};
                if (!DriveIsOurs(letter)) return;
                const std::string folder = MediaRecordFolder(i);
                if (folder.empty()) return;
                const std::string day = folder + "/" + oldest;
                struct stat st {};
                if (lstat(day.c_str(), &st) == 0) {
                    if (!S_ISDIR(st.st_mode)) return;
                    // A file still open here (a playback pane, a recording) would keep its space after
                    // the delete.
                    ReleaseFileHandles(day);
                    if (DeleteFolderTree(g_DriveTable.Folder(letter), "MediaRecord/" + oldest) != 0)
                        *failed = true;
                } else if (errno != ENOENT) {
                    return;
                }
                // Asked again after the look: a disk that went meanwhile was not the one looked at.
                if (DriveIsOurs(letter)) *gone = true;
            },
            kDayRemovalBound, &queued);
        if (!queued) m_removalOut[i] = false;
        if (!ended) {
            pending = true;
            return;
        }
        if (*failed) removed = false;
        if (*gone) emptied += letter;
    };
    const int drive = g_RecordDrive;
    if (drive != -1) removeOn(drive);
    for (int i = 0; i < 20; ++i)
        if (settings.DISK[i] == 1 && i != drive) removeOn(i);
    // A removal still running goes on by itself; the next check sees the space it freed.
    if (pending) return -1;
    if (!removed) m_undeletableDay = oldest;
    // The rows of the days recorded before it go too (their folders are gone already, or kept only as
    // undeletable); those of the kept days stay, whatever their place.
    std::vector<std::wstring> keep;
    for (const std::string& day : kept) keep.push_back(Utf8ToWide(day));
    // Only on the drives looked at: a drive whose disk is away keeps its rows with its folders.
    if (!emptied.empty()) DeleteFileInfoRecordedUpTo(Utf8ToWide(oldest), keep, emptied);
    return 0;
}

int CChannelManager::DeleteFolderTree(const std::string& driveFolder, const std::string& relative) {
    // From the drive's folder down, one part at a time, never through a link.
    int parent = open(driveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return -1;
    std::string rest = relative;
    for (size_t slash; (slash = rest.find('/')) != std::string::npos;) {
        const std::string part = rest.substr(0, slash);
        rest.erase(0, slash + 1);
        if (part.empty() || part == "." || part == "..") continue;
        const int next = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(parent);
        if (next < 0) return -1;
        parent = next;
    }
    int result = -1;
    if (!rest.empty() && rest != "." && rest != "..") {
        const int folder = openat(parent, rest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) {
            EmptyFolderAt(folder, 0);
            result = unlinkat(parent, rest.c_str(), AT_REMOVEDIR) == 0 ? 0 : -1;
        }
    }
    close(parent);
    return result;
}
