#pragma once
// The client's engine object: connects camera channels through the network library, routes their frames
// to the display slots and record writers, follows device events and alarms, and carries recording
// control, the record scheduler and disk watcher, talk, snapshots, PTZ and alarm sounds. It reaches the
// live-view page only through the notify window. Its database methods come from CDataStore.
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/engine/engine_apis.h"
#include "client/engine/held_writers.h"
#include "client/engine/record_writer.h"
#include "client/engine/ring_buffer.h"
#include "client/engine/unfinished_recordings.h"
#include "client/store/data_store.h"
#include "platform/drive_reports.h"
#include "platform/named_lock.h"

class CTalkSender;
class CWaveInCapture;

inline constexpr int kChannelKeys = kMaxDevices * kMaxChannels;  // 16384
inline constexpr int kDisplaySlots = 18;
inline constexpr int kLiveSlots = 16;
// Days (today by the clock included) whose FILEINFO rows the recovery of a drive checks against their files.
inline constexpr int kRecoverDays = 7;

// Pending alarm sounds, in the order the sound loop plays them.
enum : int { kSoundMotion = 0, kSoundInput, kSoundVideoLoss, kSoundDiskFull, kSoundDiskError, kSoundCount };
extern std::atomic<int> g_PendingSound[kSoundCount];

// Drive index recordings go to ('C' + index); -1 until the disk watcher has chosen one.
extern std::atomic<int> g_RecordDrive;

struct DISPLAY_SLOT {
    std::atomic<PlayerHandle> player{0};  // changed under the lock; the frame path reads it without
    std::atomic<int> key{-1};
    std::atomic<int> playing{0};
    std::atomic<int> mainStream{0};
    PaneWindow window = nullptr;
    std::mutex lock;  // held while the player is started, stopped, rebound, closed or fed
};

// Everything the manager talks to; null members take the real libraries (microphone and sounds: none).
struct EngineDeps {
    INetApi* net = nullptr;
    IPlayerApi* player = nullptr;
    IPcmSource* microphone = nullptr;
    ISoundPlayer* sounds = nullptr;
    std::string databasePath;  // default: "data.mdb" in the program folder
    // Whether this client may record into, recover on and recycle a drive letter (Acquired), and else why
    // not: the program claims the drive's lock (another client may share the folder, the drive's disk may
    // be away); none: every mapped drive is this client's.
    std::function<CFolderLocks::Result(char letter)> claimDrive;
    // Lets go of a claimed drive that refuses writes, so that its disk can be unmounted for repair; called
    // on the drive's thread. None: nothing to let go.
    std::function<void(char letter)> letDriveGo;
};

class CChannelManager : public CDataStore, private IRecordWriterHost, private IFileReleaser {
  public:
    explicit CChannelManager(const EngineDeps& deps = {});
    ~CChannelManager() override;

    // --- channels ---
    // 0 when the channel is connected (also when it already was). A connect that a close of the channel
    // overtook, or whose device row went or was replaced meanwhile, closes what it opened and fails.
    int ConnectChannel(int device, int channel);
    // 0, or -1 when the channel was not connected; a connect of the channel in progress fails either way.
    int DisconnectChannel(int device, int channel);
    // The channel's database row ID, -1 when it has none: a free slot, or a channel beyond its device's
    // channel count. Read under the mirror lock: an edit or an import changes the table under it.
    int ChannelRow(int device, int channel) const;
    // A connect of the channel failed (a connect job's round). A channel has one outage, whichever path
    // sees it first: the network library's failed reconnect or this. It is logged once ("Connect
    // Failure!"), and its end once ("Connect Success!") when the channel next connects, through the
    // library's reconnect or ConnectChannel; a close alone does not end it. It is the outage of the
    // channel's row: a device put in the slot since ends none of the old one's.
    void ReportOutage(int device, int channel);
    // Whether a recording needs the channel open: its manual flag, a plan that records at some time of
    // the week while plan recording is on, or alarm recording armed (alarms arrive over the connection).
    bool RecordingNeeds(int device, int channel) const;
    void SetNotifyWindow(INotifyWindow* window);
    INotifyWindow* NotifyWindow() const { return m_notify; }
    void StopBackgroundLoops();
    int SetDeviceConfig(int device, int channel, int command, const void* data, int length);
    int GetDeviceConfig(int device, int channel, int command, void* buffer, int length);
    int UpdateAlarmPreRecord(int device, int channel);
    // The channel's OSD name: written by the connect thread and the parameter dialog, read by the live
    // overlay on player threads, so both go through one lock. Out-of-range indexes do nothing / give "".
    static void SetOsdName(int device, int channel, std::wstring_view name);
    static std::wstring OsdName(int device, int channel);
    // The channel's record writer, shared: a close that lets it go shuts it down first, so a holder
    // that outlives the close finds a writer that refuses frames and requests, never a freed one.
    std::shared_ptr<CRecordWriter> RecordWriter(int key) const;
    // Finishes and lists the recordings that a crash left unfinished or without a FILEINFO row, in every
    // day folder, and checks the rows of the last kRecoverDays days against their files (see
    // record_recovery.cpp), on every drive that answers within `bound`; returns how many were listed. The
    // constructor runs it, before any recording can start; a drive left out (its disk away, read-only or
    // not answering) is recovered once it answers and takes writes, and recorded into only then.
    int RecoverRecordings(std::chrono::milliseconds bound = kStartRecoveryBound);
    static constexpr std::chrono::milliseconds kStartRecoveryBound{5000};
    // How long a writer may be inside one call on its disk before its drive counts as not answering: the
    // channel then goes on with a new writer (the held one finishes its file once the disk answers).
    static constexpr std::chrono::milliseconds kWriterHeldBound{5000};
    // Record writers held by their disks that have not let go yet.
    int HeldWriters() const { return m_heldWriters.Count(); }
    // Waits up to `bound` for every call this engine left on a disk (held writers, drive jobs); true
    // when none is left. The program's exit asks it before it frees the engine.
    bool WaitForDisks(std::chrono::milliseconds bound);
    // At its end the engine waits `bound` for its disks to let go; past it `ended` runs (the program ends
    // the process there). Without it the engine waits as long as its disks take.
    void SetDisksHeldAtExit(std::chrono::milliseconds bound, std::function<void()> ended) {
        m_exitDiskBound = bound;
        m_disksHeldAtExit = std::move(ended);
    }
    // Finishes and lists the files a failed write or close left unfinished whose time to be tried has
    // come by `now` (the disk watcher calls it every second); returns how many remain.
    size_t FinishUnfinishedRecordings(CUnfinishedRecordings::Clock::time_point now = CUnfinishedRecordings::Clock::now());

    // Bodies of the network library's callbacks.
    void OnStreamData(NetHandle conn, int dataType, const uint8_t* data, int length, int key);
    void OnDeviceEvent(int code, int key);
    int OnDeviceAlarm(int key, int kind);
    int AlarmEntry(int key, int kind) const { return m_alarmTable[key * 2 + kind]; }

    // --- display slots ---
    int OpenSlot(int slot, PaneWindow window);
    int CloseSlot(int slot);
    int SetSlotWindow(int slot, PaneWindow window);
    int StartSlot(int slot, int key, int stopFirst);
    int PlaySlot(int slot, int key);
    int QV_ChnM_Stop(int slot);
    int SwapSlots(int slotA, int slotB, PaneWindow windowA, PaneWindow windowB);
    int GetSlotChannel(int slot) const { return m_slots[slot].key; }
    void SetSlotChannel(int slot, int key) { m_slots[slot].key = key; }
    int SetSplit(int layoutCode);
    int SetDecodeMode(int mode, int slot);
    int SetMainStreamFlags(int layoutCode, int slot);
    int SetSlotSound(int slot, int mute);
    int GetSlotMute(int slot, int audioChannel, int* mute);
    int SetSlotVolume(int slot, int audioChannel, int percent);
    int GetSlotVolume(int slot, int audioChannel, int* percent);
    int ApplyAutoAdjust(int slot);
    // Stream info of a channel as the player needs it (a consistent copy).
    static STREAM_INFO MainStreamOf(int key);
    int SetSlotZoom(int slot, int a, int b, int c, int d, int restore);
    int GetSlotPictureInfo(int slot, int* first, int* second);
    int VisiblePaneCount() const { return m_visiblePanes; }
    // The live view's overlay routine, called from the players' draw callbacks.
    void SetOverlayRoutine(PlayerDrawFn routine) { m_overlay = routine; }
    PlayerDrawFn OverlayRoutine() const { return m_overlay; }

    // --- recording ---
    int StartRecord(int device, int channel, int drive, bool start, bool split, int secondOfDay, int kind);
    int StartRecordNow(int device, int channel, int drive, int secondOfDay, int kind);
    int StopRecord(int device, int channel, int secondOfDay);
    int RecordSchedulerTick();
    int DiskWatchLoop();
    // One check of the disk watcher (what DiskWatchLoop runs every 10 seconds, and at once when a writer
    // finds its drive held or refusing): each drive is looked at on its own thread (drive_check.cpp).
    void DiskCheck();
    // Asks the disk watcher for a check now.
    void WakeDiskWatcher();
    // 0: a drive was chosen; 1: none qualified, *noSpace 1 when one was short of space and 0 when every
    // one was passed over for its lock or its disk being away; 2: no drive is selected.
    int ChooseRecordDrive(int* noSpace);
    // After the recording settings changed: the drive is chosen again from what the last check found
    // (no call on a disk: the settings page's thread calls it), and a check is asked for.
    int ResetRecordDrive();
    // Deletes the day recorded first (by its file rows, see the definition) that is neither today's, nor
    // one a recording has a file open in (a running or a held writer), nor one written within
    // kRecentDayHold of steady time, nor one that holds unfinished files. *nothingToDelete (optional): no
    // day was deleted because none but those is left. A day's file rows go with its files, as each drive
    // removes them, also when the removal outlives the wait.
    int DeleteOldestRecordDay(bool* nothingToDelete = nullptr);
    // A day this client wrote into within this much time that really passed (steady clock) is never
    // recycled, whatever the clock says: a clock stepped ahead would make the day just recorded look old.
    static constexpr std::chrono::hours kRecentDayHold{3};
    // Deletes the folder `relative` ("MediaRecord/<day>") under a drive's folder and everything in it,
    // walking by descriptor from the drive's folder down and removing links rather than following
    // them; -1 when the folder itself could not be removed.
    virtual int DeleteFolderTree(const std::string& driveFolder, const std::string& relative);
    // Tests: how long the recycling waits for a day's removal on a drive (a minute by default).
    void SetDayRemovalBound(std::chrono::milliseconds bound) { m_dayRemovalBound = bound; }
    // Tests: the steady clock (milliseconds) that ages the days written, for kRecentDayHold.
    void SetRecyclingClock(std::function<int64_t()> steadyMs) { m_recyclingClock = std::move(steadyMs); }
    // Free bytes of a drive letter; the drive table's file system by default (tests install their own).
    void SetFreeSpaceQuery(std::function<bool(char letter, uint64_t* freeBytes)> query) {
        m_freeSpace = std::move(query);
    }

    // --- talk ---
    int StartTalk(int slot);
    int StopTalk(int target);
    int ToggleTalk(int slot);
    int OpenTalk(int device, int channel, int codec);
    int SendTalkData(int device, int channel, const void* data, int length, int time);
    int StartBroadcast(int codec);
    int StopBroadcast();
    int IsBroadcast() const { return m_broadcastOn; }
    int GetTalkKey() const { return m_talkKey; }
    CRingBuffer& TalkRing() { return m_talkRing; }

    // --- snapshots, PTZ, sounds ---
    int TakeSnapshot(int slot);
    int SendPtzCommand(int device, int channel, int command, int parameter);
    int SendTransparentData(int device, int channel, const void* data, int length);
    void AlarmSoundLoop();

  private:
    friend int SingleTalkSink(const uint8_t* frame, int length, uint32_t timeLow, uint32_t timeHigh,
                              void* user);
    friend int BroadcastSink(const uint8_t* frame, int length, uint32_t timeLow, uint32_t timeHigh,
                             void* user);

    // IRecordWriterHost
    void OnRecordFileClosed(const RecordFileRow& row) override;
    void OnRecordFileUnfinished(const RecordFileRow& row) override { m_unfinished.Add(row); }
    void OnRecordFileCut(int device, int channel, const std::string& path) override;
    void OnRecordWriteError(int device, int channel) override;
    void OnRecordFramesDropped(int device, int channel, const std::string& path, uint64_t frames,
                               int seconds) override;
    void OnRecordStateChanged(int device, int channel) override;
    bool DriveIsClaimed(char letter) override { return DriveIsOurs(letter); }

    void Post(int message, intptr_t wparam, intptr_t lparam);
    // The channel is up: an outage of its row that was logged ends (see ReportOutage).
    void EndOutage(int device, int channel);
    bool ArmedFor(int device, int channel) const;
    bool IsLive(int device, int channel) const;
    std::string BuildPathFor(int device, int channel, int drive, int kind, int* format);
    void LogChannel(int type, int event, const char* text, int device, int channel, const std::wstring& about,
                    bool withUser);
    void LogAlarmRecording(int device, int channel, const std::string& path);
    void UnbindLocked(int slot);
    int ApplyAutoAdjustLocked(int slot);
    int StopRecordLocked(int device, int channel, CRecordWriter* writer);
    // The record writers' part of the file release: a recording whose file lies under `path` is stopped
    // (its file closed and listed); the scheduler starts the next one in a folder of its own.
    int ReleaseFilesUnder(const std::string& path) override;
    // Runs work that must not hold up a network callback (talk and microphone stops) on the engine's
    // own worker thread.
    void Defer(std::function<void()> work);
    void DeferLoop();
    int StopSingleTalk();
    int StopChannelTalk(int key);
    void FeedSlotVideo(int slot, const FRAME_HEADER& h, const uint8_t* payload, const STREAM_INFO& info);
    bool SoundStillActive(int sound) const;

    INetApi* m_net;
    IPlayerApi* m_player;
    IPcmSource* m_microphoneSource;
    ISoundPlayer* m_sounds;

    // One per channel key: the writer, and the lock that orders everything that starts, stops, creates
    // or deletes the channel's recording (connect, close, the scheduler, the live view's buttons).
    struct WriterSlot {
        std::mutex control;
        // The pointer itself has a lock of its own, held only to copy or swap it, so a frame callback
        // that takes the writer never waits behind a file being closed under the control lock.
        std::shared_ptr<CRecordWriter> Load() const {
            std::lock_guard<std::mutex> g(pointerLock);
            return writer;
        }
        std::shared_ptr<CRecordWriter> Exchange(std::shared_ptr<CRecordWriter> other) {
            std::lock_guard<std::mutex> g(pointerLock);
            writer.swap(other);
            return other;
        }

      private:
        mutable std::mutex pointerLock;
        std::shared_ptr<CRecordWriter> writer;
    };
    // Takes the channel's writer out of its slot under the control lock, so no start or stop of the
    // scheduler or the live view runs on it while it shuts down; its recording is stopped first.
    void RetireWriter(WriterSlot& slot, int device, int channel);
    std::unique_ptr<WriterSlot[]> m_writers;
    CUnfinishedRecordings m_unfinished;
    // One per channel key: orders a connect against a close of the same channel. A close counts itself
    // and takes the channel down under the lock; a connect publishes each handle under it, and only
    // while no close has come since it began, so what a connect opens after a close never stays open.
    struct ChannelGate {
        std::mutex lock;
        std::atomic<unsigned> closes{0};
    };
    std::unique_ptr<ChannelGate[]> m_gates;
    std::unique_ptr<std::atomic<CTalkSender*>[]> m_talkSenders;
    std::unique_ptr<std::atomic<int>[]> m_alarmTable;  // [key * 2 + kind]
    // Per channel key: the row whose outage was logged and has not ended, kNoOutage when none.
    std::unique_ptr<std::atomic<int>[]> m_outageRows;

    std::atomic<int> m_visiblePanes{16};
    std::atomic<int> m_broadcastOn{0};
    std::atomic<int> m_exiting{0};
    std::atomic<int> m_talkKey{-1};
    std::atomic<INotifyWindow*> m_notify{nullptr};
    std::atomic<int> m_diskWatchRunning{1};
    std::atomic<int> m_alarmSoundsRunning{1};
    std::atomic<PlayerDrawFn> m_overlay{nullptr};
    std::array<DISPLAY_SLOT, kDisplaySlots> m_slots;

    CRingBuffer m_talkRing;
    std::mutex m_talkLock;    // every microphone start and stop, single-channel talk, the pump thread
    std::mutex m_senderLock;  // the talk sender table, against the microphone's sink
    std::thread m_talkThread;
    std::atomic<bool> m_talkPumpRunning{false};
    std::unique_ptr<CWaveInCapture> m_microphone;
    std::atomic<int> m_snapshotCounter{0};
    std::function<bool(char, uint64_t*)> m_freeSpace;
    const std::function<CFolderLocks::Result(char)> m_claimDrive;
    const std::function<void(char)> m_letDriveGo;
    CFolderLocks::Result ClaimDrive(char letter) const {
        return m_claimDrive ? m_claimDrive(letter) : CFolderLocks::Result::Acquired;
    }
    bool DriveIsOurs(char letter) const { return ClaimDrive(letter) == CFolderLocks::Result::Acquired; }
    // Logs why a recording drive is passed over (its lock, its disk away, not answering, refusing
    // writes, a disk no larger than the free space kept on it: `noRoom`), and that it is used again, once
    // per change.
    void NoteDriveHealth(int driveIndex, DriveHealth health, const std::string& why = {},
                         bool noRoom = false);
    // Per drive index: the reason last logged by NoteDriveHealth (0 none, the drive is used).
    std::array<std::atomic<int>, 20> m_driveClaimLogged{};
    // --- drive_check.cpp ---
    // Looks at every mapped drive on its own thread (claim, space, a write), at most a bound each, and
    // publishes what it found in DriveReports(); recovers a drive not recovered yet once it answers.
    void CheckDrives();
    // Chooses the drive from the last reports and the free-space query, without calling on a disk.
    // Return and *noSpace as ChooseRecordDrive.
    int PickDrive(int* noSpace);
    // The drive of a held writer does not answer from now until a check finds it answering again.
    void NoteDriveHeld(int driveIndex);
    // Finishes and lists a drive's cut files and checks its rows (record_recovery.cpp), on the calling
    // thread; *listed: how many were listed. False when the drive could not be recovered now (it is not
    // there, not this client's, or refuses writes): it is to be recovered again once it takes writes.
    bool RecoverDrive(char letter, int* listed = nullptr);
    // The recovery of one day folder of the drive (the folder MediaRecord open as `media`); returns how
    // many files it listed, *refused set when the disk refused to let a file be finished.
    int RecoverDay(char letter, int media, const std::string& day, bool* refused);
    // Mends or drops the drive's rows of `day` whose files are missing, empty or shorter than the row.
    void CheckRowsOfDay(char letter, int media, const std::string& day);
    // Whether a recording is this client's to write or finish now (a writer has it open, or it waits to
    // be finished): the recovery leaves it alone.
    bool RecordingBusy(const std::string& stored) const;
    // m_recovered and what recycling asks (CUnfinishedRecordings::DayHasUnfinished), together.
    void SetDriveRecovered(int index, bool recovered);
    // Runs `job` on the thread of `key` (a drive letter; its lower case for long work on that drive) and
    // waits at most `bound`; the engine outlives the job (WaitForDisks, the destructor). *queued (optional):
    // whether the job was taken at all (false: the thread is held, and the job never runs).
    bool RunOnDrive(char key, std::function<void()> job, std::chrono::milliseconds bound, bool* queued = nullptr);
    bool PostOnDrive(char key, std::function<void()> job);
    std::function<void()> CountedJob(std::function<void()> job);
    // Replaces the channel's writer when it is held by its disk (kWriterHeldBound); true when it did.
    bool ReplaceHeldWriter(int device, int channel);
    CHeldWriters m_heldWriters;
    std::chrono::milliseconds m_exitDiskBound{10000};
    std::function<void()> m_disksHeldAtExit;
    std::array<std::atomic<bool>, 20> m_recovered{};  // the drive's recovery ran since its disk was last seen
    std::array<std::atomic<bool>, 20> m_recoveryOut{};   // a recovery of the drive is queued or runs
    std::array<std::atomic<bool>, 20> m_removalOut{};    // a day's removal on the drive is queued or runs
    std::array<std::atomic<int64_t>, 20> m_driveHeldAt{};  // steady ms a writer was found held there; 0 none
    std::atomic<bool> m_noDriveReported{false};  // "no drive takes the recordings" is on the screen
    std::atomic<int> m_driveJobsOut{0};
    std::mutex m_driveJobLock;  // with m_driveJobsDone: the jobs that use this engine
    std::condition_variable m_driveJobsDone;
    std::mutex m_diskWakeLock;
    std::condition_variable m_diskWake;
    bool m_diskCheckAsked = false;
    std::string m_undeletableDay;  // the oldest day that could not be removed; passed over from then on
    // The last recycling found nothing to delete on a drive short of space: until one is deleted or a
    // drive has room, a drive at its reserve stops the recording. Else it stays the recording drive while
    // recycling frees it, so no recording is ended for the recycling.
    std::atomic<bool> m_nothingToRecycle{false};
    // --- record_scheduler.cpp: days written by this client, by steady ms of the last tick that saw a
    // file of them open ---
    void NoteRecentDays(const std::vector<std::string>& days);
    std::vector<std::string> RecentDays();
    // The days of the files the running and the held writers have open.
    std::vector<std::string> WritersDays();
    // Removes `day` on drive `index` (on the drive's thread) and its file rows: all of that drive's rows
    // of the day when its folder went or was not there, else those of the files that went.
    // Returns false when the folder could not be removed whole.
    bool RemoveDayOn(int index, const std::string& day, const std::vector<std::wstring>& keep);
    // The rows of `day` on drive `letter` whose files are not among `left` (stored paths), under the
    // write guard; -2 while the guard or the database is busy, -1 when a statement failed, else 0.
    int DeleteRowsOfMissingFiles(const std::string& day, char letter, const std::set<std::string>& left);
    int64_t RecyclingNowMs() const;
    std::chrono::milliseconds m_dayRemovalBound{60000};
    std::function<int64_t()> m_recyclingClock;
    std::mutex m_recentDaysLock;
    std::map<std::string, int64_t> m_recentDays;
    bool m_noSpaceReported = false;  // the disk watcher's: a drive full past recycling was reported

    std::mutex m_deferLock;
    std::condition_variable m_deferWake;
    std::deque<std::function<void()>> m_deferred;
    bool m_deferStop = false;
    std::thread m_deferThread;
};

extern CChannelManager* g_ChannelManager;
