// The record scheduler (once a second) and the disk watcher (every 10 seconds).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <shared_mutex>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/engine/record_settings_guard.h"
#include "db/db_connection.h"
#include "media/avi_format.h"
#include "platform/disk_gate.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"
#include "platform/text_convert.h"

namespace {

using namespace std::chrono_literals;

// The thread that finishes files a passing failure left unfinished (their drives' calls may hang).
constexpr char kFinishingThread = '#';

// A writer inside one call on its disk for longer than this is passed over by the tick.
constexpr int64_t kBusyWriterMs = 250;

bool PlanWantsNow(const SYSTEM_SETTINGS& s, const CHANNEL_INFO& ch, const struct tm& t) {
    return s.PLANREC == 1 && ChannelPlanRecordsAt(ch, t.tm_wday, t.tm_hour, t.tm_min);
}

// Deletes everything inside the open folder (the descriptor is consumed). Entries are reached only by
// descriptor, never by path, and links are removed, never followed: a folder swapped for a link while the
// walk runs cannot lead it out of the tree.
void EmptyFolderAt(int folder, int depth) {
    PassDiskGate(folder);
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

// The day folder of a stored recording path ("X:\MediaRecord\<day>\..."), empty when it names none.
std::string DayOfStoredPath(const std::string& stored) {
    if (stored.empty()) return {};
    const std::vector<std::string> parts = SplitStoredPath(stored);
    return parts.size() > 2 && parts[1] == "MediaRecord" && IsDayFolder(parts[2]) ? parts[2] : std::string();
}

// Calls `each(channel folder descriptor, channel folder name, file name)` for every entry of every channel
// folder of the day folder `day`, reached by descriptor without following a link.
void ForEachDayFile(const std::string& day,
                    const std::function<void(int, const std::string&, const char*)>& each) {
    const int dayFolder = open(day.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dayFolder < 0) return;
    PassDiskGate(dayFolder);
    DIR* days = fdopendir(dayFolder);
    if (!days) {
        close(dayFolder);
        return;
    }
    while (dirent* c = readdir(days)) {
        if (c->d_name[0] == '.') continue;
        const int channel = openat(dirfd(days), c->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (channel < 0) continue;
        DIR* files = fdopendir(channel);
        if (!files) {
            close(channel);
            continue;
        }
        while (dirent* f = readdir(files))
            if (std::strcmp(f->d_name, ".") != 0 && std::strcmp(f->d_name, "..") != 0)
                each(dirfd(files), c->d_name, f->d_name);
        closedir(files);
    }
    closedir(days);
}

// Whether the day folder holds a recording a crash cut and nobody finished yet: an AVI file with its
// writer's journal beside it, which only a finish that succeeded removes.
bool DayHoldsUnfinishedFiles(const std::string& day) {
    bool found = false;
    ForEachDayFile(day, [&](int channel, const std::string&, const char* name) {
        const std::string n = name;
        if (found || n.size() <= 4 || n.compare(n.size() - 4, 4, ".avi") != 0) return;
        struct stat st {};
        found = fstatat(channel, AviJournalPath(n).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
    return found;
}

// The stored paths ("<stored>\<channel>\<file>") of the files left in the day folder `day`.
std::set<std::string> StoredFilesUnder(const std::string& day, const std::string& stored) {
    std::set<std::string> files;
    ForEachDayFile(day, [&](int, const std::string& channel, const char* name) {
        files.insert(stored + "\\" + channel + "\\" + name);
    });
    return files;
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
    bool recording = false;  // a channel had a recording at this tick

    for (int d = 0; d < kMaxDevices; ++d) {
        DEVICE_INFO& dev = g_DeviceTable[d];
        if (!IsSlotUsed(dev)) continue;
        for (int c = 0; c < kMaxChannels; ++c) {
            CHANNEL_INFO& ch = dev.channels[c];
            if (ch.loaded != 1) continue;
            recording = recording || ch.recordKind != 0;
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
    // The days written into now, by the time that really passes: recycling keeps them a while. Today's
    // is noted too while anything records, for a file that opens and closes between two ticks.
    std::vector<std::string> days = WritersDays();
    if (recording) days.push_back(DayFolderName(t));
    NoteRecentDays(days);
    return 0;
}

int CChannelManager::ChooseRecordDrive(int* noSpace) {
    CheckDrives();
    return PickDrive(noSpace);
}

void CChannelManager::NoteDriveHealth(int driveIndex, DriveHealth health, const std::string& why,
                                      bool noRoom) {
    const char letter = static_cast<char>('C' + driveIndex);
    // A folder made anew where the drive's was (cleared by the user, whose disk may well be there) has words
    // of its own that tell the way out.
    const bool madeAnew =
        health == DriveHealth::Away && DriveReports().Get(letter).away == AwayReason::MarkMissing;
    const int reason = noRoom                                ? 6
                       : madeAnew                            ? 7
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
        "This drive's disk has no room for recordings; it is not used",
        "Drive folder made anew; let its disk go on Record Management",
    };
    if (reason == 0 && was == 0) return;
    AddLog(1, 3, UiText(kTexts[reason]), UiText("Systerm"), L"", Utf8ToWide(about));
    // The claim has its own lines for a lock and a disk away.
    if (reason == 0 || reason == 4 || reason == 5 || reason == 6)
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
    bool noSpace = false, nothingToDelete = false;
    bool noneAnswers = false;
    for (int deletions = 0;;) {
        int ns = 0;
        const int r = ChooseRecordDrive(&ns);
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
        // The recording drive stays chosen while this runs (PickDrive), so its recordings go on.
        if (deletions++ >= 10 || DeleteOldestRecordDay(&nothingToDelete) != 0 || nothingToDelete) break;
    }
    // Nothing left to delete: a drive at its reserve is given up now, and the recording stops or moves on.
    m_nothingToRecycle = noSpace && nothingToDelete;
    if (m_nothingToRecycle) PickDrive(nullptr);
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

int64_t CChannelManager::RecyclingNowMs() const {
    return m_recyclingClock ? m_recyclingClock() : SteadyMs();
}

void CChannelManager::NoteRecentDays(const std::vector<std::string>& days) {
    if (days.empty()) return;
    const int64_t now = RecyclingNowMs();
    std::lock_guard<std::mutex> g(m_recentDaysLock);
    for (const std::string& day : days) m_recentDays[day] = now;
}

std::vector<std::string> CChannelManager::RecentDays() {
    const int64_t since =
        RecyclingNowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(kRecentDayHold).count();
    std::vector<std::string> days;
    std::lock_guard<std::mutex> g(m_recentDaysLock);
    std::erase_if(m_recentDays, [&](const auto& day) { return day.second <= since; });
    for (const auto& day : m_recentDays) days.push_back(day.first);
    return days;
}

std::vector<std::string> CChannelManager::WritersDays() {
    std::vector<std::string> days;
    auto add = [&](const std::string& path) {
        const std::string day = DayOfStoredPath(path);
        if (!day.empty() && std::find(days.begin(), days.end(), day) == days.end()) days.push_back(day);
    };
    for (int key = 0; key < kChannelKeys; ++key)
        if (const std::shared_ptr<CRecordWriter> writer = m_writers[key].Load()) add(writer->OpenFilePath());
    // A writer held by its disk still has its file open there; it is closed and listed once the disk
    // answers, into a folder that must still be there.
    for (const std::string& path : m_heldWriters.OpenFilePaths()) add(path);
    return days;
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
                PassDiskGatePath(folder.c_str());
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

    // Kept whatever their place: today's folder, which a recording may enter any second; every day a
    // record writer has a file open in, running or held by its disk (yesterday's until the split at the
    // first key frame after midnight, or any day at all after the clock was changed), since deleting it
    // would end that recording; and every day written within kRecentDayHold by the steady clock, which a
    // clock stepped ahead would show as old. The undeletable day keeps the rows of what is left of it.
    std::set<std::string> kept{DayFolderName(LocalTime(EngineNow()))};
    NoteRecentDays(WritersDays());
    for (const std::string& day : RecentDays()) kept.insert(day);
    if (!undeletable.empty()) kept.insert(undeletable);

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

    // A day that holds files a crash cut (not yet finished and listed) waits for them: recycling it now
    // would lose recordings the recovery is yet to list, so the next day goes instead. A drive that does
    // not answer the question ends this pass: a newer day is not taken for an older one that may be fine.
    enum class Cut { None, Found, NoAnswer };
    auto cutFilesIn = [&](const std::string& day) {
        for (int i = 0; i < 20; ++i) {
            if (!listedDrive[i]) continue;
            // Files the recovery found and has yet to finish first, without a call on the disk; then a
            // journal nobody has taken up yet (a drive whose recovery has not run).
            if (m_recovered[i] && m_unfinished.DayHasUnfinished(std::string(1, static_cast<char>('C' + i)) +
                                                                ":\\MediaRecord\\" + day))
                return Cut::Found;
            auto found = std::make_shared<std::atomic<bool>>(false);
            if (!RunOnDrive(
                    static_cast<char>('C' + i),
                    [i, day, found] {
                        const std::string folder = MediaRecordFolder(i);
                        if (!folder.empty()) *found = DayHoldsUnfinishedFiles(folder + "/" + day);
                    },
                    CDriveWorkers::kBound))
                return Cut::NoAnswer;
            if (*found) return Cut::Found;
        }
        return Cut::None;
    };
    std::string oldest;
    for (const std::string& day : order) {
        if (kept.contains(day)) continue;
        const Cut cut = cutFilesIn(day);
        if (cut == Cut::NoAnswer) {
            if (nothingToDelete) *nothingToDelete = false;
            return -1;
        }
        if (cut == Cut::Found) {
            kept.insert(day);
            continue;
        }
        oldest = day;
        break;
    }
    if (oldest.empty()) return -1;
    if (nothingToDelete) *nothingToDelete = false;

    // Each drive removes the day, and then its rows of it, on its own thread for long work; the
    // recycling waits for it a bound and otherwise goes on at the next check (a drive still busy
    // removing is not asked again meanwhile).
    std::vector<std::wstring> keep;
    for (const std::string& day : kept) keep.push_back(Utf8ToWide(day));
    bool removed = true, pending = false;
    auto removeOn = [&](int i) {
        const char bulk = static_cast<char>(std::tolower(static_cast<unsigned char>('C' + i)));
        if (!listedDrive[i]) return;
        // A removal that outlived its wait still runs: the drive is not asked again until it ends.
        if (m_removalOut[i].exchange(true)) {
            pending = true;
            return;
        }
        auto failed = std::make_shared<std::atomic<bool>>(false);
        bool queued = false;
        const bool ended = RunOnDrive(
            bulk,
            [this, i, oldest, keep, failed] {
                struct Ended {
                    std::atomic<bool>& out;
                    ~Ended() { out = false; }
                } ended{m_removalOut[i]};
                *failed = !RemoveDayOn(i, oldest, keep);
            },
            m_dayRemovalBound, &queued);
        if (!queued) m_removalOut[i] = false;
        if (!ended) {
            pending = true;
            return;
        }
        if (*failed) removed = false;
    };
    const int drive = g_RecordDrive;
    if (drive >= 0 && drive < 20) removeOn(drive);
    for (int i = 0; i < 20; ++i)
        if (settings.DISK[i] == 1 && i != drive) removeOn(i);
    // A removal still running goes on by itself, its rows with it; the next check sees the space it freed.
    if (pending) return -1;
    if (!removed) m_undeletableDay = oldest;
    return 0;
}

bool CChannelManager::RemoveDayOn(int index, const std::string& day, const std::vector<std::wstring>& keep) {
    const char letter = static_cast<char>('C' + index);
    if (!DriveIsOurs(letter)) return true;
    const std::string folder = MediaRecordFolder(index);
    if (folder.empty()) return true;
    const std::string path = folder + "/" + day;
    bool whole = true;
    PassDiskGatePath(folder.c_str());
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return true;
        // A file still open here (a playback pane, a recording) would keep its space after the delete.
        ReleaseFileHandles(path);
        whole = DeleteFolderTree(g_DriveTable.Folder(letter), "MediaRecord/" + day) == 0;
    } else if (errno != ENOENT) {
        return true;
    }
    // Asked again after the removal: a disk that went meanwhile was not the one removed from, and keeps
    // its rows with its folders.
    if (!DriveIsOurs(letter)) return whole;
    const std::string drives(1, letter);
    // The write guard or a busy database holds the rows back for a moment only: they are deleted as the
    // files went, never left pointing at nothing.
    auto retried = [](const std::function<int()>& erase) {
        int r = erase();
        for (int tries = 0; r == -2 && tries < 50; ++tries) {
            std::this_thread::sleep_for(100ms);
            r = erase();
        }
        return r;
    };
    if (whole) {
        // Nothing of the day is left on the drive: its rows go, and those of the days recorded before it
        // that are not kept (their folders went before, or the rows were left by an earlier removal).
        retried([&] { return DeleteFileInfoRecordedUpTo(Utf8ToWide(day), keep, drives); });
        return true;
    }
    // Part of the day is left: the rows of its files that are still there stay, so none is hidden.
    const std::set<std::string> left =
        StoredFilesUnder(path, std::string(1, letter) + ":\\MediaRecord\\" + day);
    retried([&] { return DeleteRowsOfMissingFiles(day, letter, left); });
    return false;
}

int CChannelManager::DeleteRowsOfMissingFiles(const std::string& day, char letter,
                                              const std::set<std::string>& left) {
    CDbConnection* db = GetDbConnection();
    if (!db) return 0;
    if (IsDatabaseBusy()) return -2;
    if (!TrySetWriteGuard()) return -2;
    bool ok = true;
    {
        auto held = db->Lock();
        std::vector<std::string> gone;
        CDbRecordset rs(db);
        const std::string prefix = std::string(1, letter) + ":\\";
        if (rs.Open("select [PATH] from FILEINFO where [DATE] = ? and substr([PATH], 1, 3) = ?", 1,
                    {Utf8ToWide(day), prefix}) != 1) {
            ok = false;
        } else {
            for (; !rs.IsEOF(); rs.MoveNext())
                if (const std::string p = rs.GetText("PATH"); !left.contains(p)) gone.push_back(p);
        }
        rs.Close();
        // A few hundred paths a statement.
        for (size_t at = 0; ok && at < gone.size(); at += 200) {
            const size_t n = std::min<size_t>(200, gone.size() - at);
            std::string sql = "delete from FILEINFO where [PATH] in (?";
            DbParams params{gone[at]};
            for (size_t k = 1; k < n; ++k) {
                sql += ",?";
                params.emplace_back(gone[at + k]);
            }
            sql += ")";
            ok = db->Execute(sql, params) == 1;
        }
    }
    if (ok) AddLog(1, 3, UiText("Delete folder"), UiText("Systerm"), L"", Utf8ToWide(day));
    ClearWriteGuard();
    return ok ? 0 : -1;
}

int CChannelManager::DeleteFolderTree(const std::string& driveFolder, const std::string& relative) {
    // From the drive's folder down, one part at a time, never through a link.
    int parent = open(driveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return -1;
    PassDiskGate(parent);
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
