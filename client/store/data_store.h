#pragma once
// The client's database methods: every table's reads and writes, kept in step with the in-memory
// mirrors (g_DeviceTable, g_AreaList, g_GroupList, g_MapList, g_MapChannelList, g_SystemSettings,
// g_RecordFileLists). The channel manager derives from this class.
//
// Results: 0 success; -1 no connection, an argument out of range, a missing row or entry, a full table;
// -2 while writes are blocked (old rows being purged or a configuration being imported), for a device
// whose HOST and PORT another device has, and for a user name that exists.
//
// Threads: the connection serialises its own statements. The database lock guards only the write
// guard and the held-back rows, and is never held while a statement runs. The mirrors belong to the UI
// thread, except that the engine reads and writes channel fields in place; threads that read them
// hold the mirror lock (below) shared, which a configuration import holds while it replaces them.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/store/file_release.h"
#include "client/store/purge_clock.h"
#include "client/store/store_types.h"
#include "db/db_connection.h"

// Held exclusively while the store replaces its mirrors as a whole: a configuration import clears
// and reloads the device table, frees and rebuilds the area and group lists and reloads the settings.
// A thread other than the UI thread (the record scheduler, the disk watcher, the device time sync)
// holds it shared while it reads them, never twice at once, and without waiting for the UI thread.
// Taken before the connection's lock.
std::shared_mutex& MirrorLock();

class CDataStore {
  public:
    // Clears the mirrors (device table and settings to zero bytes, a new root area and group head).
    CDataStore();
    // Writes out rows still held back, frees the mirrors and closes the database.
    virtual ~CDataStore();
    CDataStore(const CDataStore&) = delete;
    CDataStore& operator=(const CDataStore&) = delete;

    // Translation of the English texts the store puts into log rows (default: the English text) and
    // the name of the logged-in user for their USER column (default: empty).
    void SetTextSource(std::function<std::wstring(const char* english)> source);
    void SetUserSource(std::function<std::wstring()> source);

    // --- database file and connection ---
    int OpenDatabase(const std::string& path);
    int CloseDatabase();
    // Opens a database and loads settings, areas, devices and groups from it. 0, or -1 when it did
    // not open (everything then stays empty).
    int OpenAndLoad(const std::string& path);
    CDbConnection* GetDbConnection() const { return m_conn.get(); }
    int IsDatabaseBusy() const;

    // --- devices, channels, areas ---
    int LoadDevices();
    // The last load of the device table failed: the database did not open (OpenAndLoad) or its DEVICE
    // table could not be read. The table is then empty and says nothing of which devices exist.
    bool DeviceTableUnread() const { return m_devicesUnread.load(); }
    int AddDevice(DEVICE_INFO* device, int* slot);
    // The record gets the device's ID, its HOST and the IDs of channels added; the const form leaves
    // the caller's record as it is.
    int ModifyDevice(int slot, DEVICE_INFO* device);
    int ModifyDevice(int slot, const DEVICE_INFO* device);
    int UpdateDeviceAddress(int slot, std::wstring_view host, int port);
    int DeleteDevice(int slot);
    int SetChannelOption(int device, int channel, int option, int value);
    int SaveChannelAlarms(int device, int channel, const CHANNEL_INFO* source);
    int SaveChannelCruise(int device, int channel, int c1, int c2, int c3, int c4);
    int SaveChannelScan(int device, int channel, int scanS, int scanL, int scanR);
    // The rows alone, by the channel row's ID, for a window's worker: the records in memory are the
    // caller's to update on the UI thread.
    int WriteChannelCruise(int channelId, int c1, int c2, int c3, int c4);
    int WriteChannelScan(int channelId, int scanS, int scanL, int scanR);
    int SaveChannelName(int device, int channel, std::wstring_view name);
    int SetDeviceAlarmEnable(int target, int option, int value, bool byArea);
    int SaveRecordPlan(int device, int channel, const RECORD_PLAN* plan);
    // Several plans, each with its log row, in one transaction: 0; -1 when any write failed (nothing is
    // stored); -2 while writes are blocked. The records in memory are the caller's to update.
    int SaveRecordPlans(const std::vector<PLAN_WRITE>& plans);
    int SetChannelState(int device, int channel, int state);

    int LoadAreas();
    int FreeAreas();
    int AddArea(int parentID, std::wstring_view name, int* id);
    int ModifyArea(int id, int parentID, std::wstring_view name);
    int DeleteArea(int id);
    int DeleteAreaTree(int id, CDbConnection* connection);
    int ResetAreaParent(int id);

    // --- settings, users, log ---
    int LoadSystemSettings();
    int SaveSystemSettings(const SYSTEM_SETTINGS* settings, int logKind);
    int SaveShowMode(int mode);
    int SaveLoginMemory(int userID, int remember);

    // -1 also when the statement failed or changed no row.
    int AddUser(std::wstring_view name, std::wstring_view password, int level);
    // An empty password keeps the stored hash and changes only the level.
    int ModifyUser(int id, std::wstring_view password, int level);
    int DeleteUser(int id);
    // Names match without regard to case, passwords exactly (against the stored hash).
    int CheckLogin(std::wstring_view name, std::wstring_view password, int* id);
    int LoadUser(int id, std::wstring* name, int* level);

    int AddLog(int type, int event, std::wstring_view content, std::wstring_view source,
               std::wstring_view user, std::wstring_view about);
    int PurgeOldLogs();
    // The clock the log purge goes by, which also tells when the clock steps (tests give it their own
    // counter).
    CPurgeClock& PurgeClock() { return m_purgeClock; }

    // --- recording files ---
    int AddFileInfo(const FILE_RECORD_INFO* file);
    int FlushPendingRows();
    // Writes out the file and log rows that wait because the database refused them, once it takes them
    // again; nothing while the write guard is set or while another thread writes them out (that thread
    // writes these too). Cheap when nothing waits; the engine calls it once a second.
    void RetryHeldRows();
    // The rows of `day` and of every day whose name sorts before it.
    int DeleteFileInfoUpTo(std::wstring_view day);
    // The days that have file rows, in the order they were recorded: each by its last row listed (the
    // highest ID), the days of rows still waiting to be written last. The clock that named the day
    // folders plays no part, so days recorded under a wrong clock keep their place. 0; -1 without a
    // connection or when the read failed; -2 while writes are blocked.
    int RecordedDays(std::vector<std::wstring>* days);
    // The rows of `day` and of every day recorded before it (in RecordedDays' order), except the days
    // in `keep`, on the drives whose letters `drives` holds ("DE": paths "D:\..." and "E:\..."), under
    // the write guard; logged as DeleteFileInfoUpTo is. -2 guard, -1 connection or a failed statement,
    // else 0.
    int DeleteFileInfoRecordedUpTo(std::wstring_view day, const std::vector<std::wstring>& keep,
                                   std::string_view drives);
    int QueryRecordFiles(int device, int channel, int list, int kind, std::wstring_view day);
    int FreeRecordFileList(int list);
    int GetRecordDays(int year, int month, char marks[31]);
    // Closes the client's own descriptors on `path` (stored "X:\..." or local form; a file or a folder
    // and everything below it) through their registered owners, and writes one "Free Handle!" row per
    // descriptor closed. Returns how many were closed. Other processes are left alone: deleting works
    // while they hold the file, and their descriptors are theirs.
    int ReleaseFileHandles(const std::string& path);
    // Where the owners of open recording files register (file_release.h).
    CFileReleaseRegistry& FileReleasers() { return m_fileReleasers; }

    // --- groups, screen layout, maps ---
    int LoadGroups();
    int AddGroup(int unused, const GROUP_INFO* group);
    int ModifyGroup(int id, const GROUP_INFO* group);
    int DeleteGroup(int id);
    int AddGroupMember(int groupID, GROUP_MEMBER* member);
    int SwapGroupMembers(int groupID, int placeA, int placeB);
    int RemoveGroupMember(int groupID, int place);

    int LoadCurrentScreen(int panes[16], int* split);
    int SaveCurrentScreen(int pane, int value);
    int LoadMainFrameLayout(MAIN_FRAME_LAYOUT* layout);
    int SaveMainFrameLayout(const MAIN_FRAME_LAYOUT* layout);

    int LoadMaps();
    int AddMap(MAP_INFO* map);
    int ModifyMap(const MAP_INFO* map);
    int DeleteMap(int id);
    int AddMapChannel(const MAP_CHANNEL* entry);
    int LoadMapChannels(int mapID);
    int MoveMapChannel(const MAP_CHANNEL* entry);
    int DeleteMapChannel(const MAP_CHANNEL* entry);

    // --- configuration export and import ---
    // 0, or -1 when the file cannot be opened or any row could not be written.
    int ExportConfig(const std::string& path);
    // Replaces the configuration with the file's: the file must open with the database password and
    // carry the product word; the result is written into a copy of the database, which replaces it only
    // when everything was written and the connection reopened on it. 0, or -1 with the database and
    // the mirrors unchanged (-2 while writes are blocked).
    int ImportConfig(const std::string& path);

  protected:
    // The engine clears its pending disk-full sound when ALARMDISKFULL of a channel is set.
    virtual void OnDiskFullOptionChanged(int /*device*/, int /*channel*/) {}
    // Opens the store's connection again on its file after the import replaced it (tests make it fail).
    virtual bool ReopenDatabase();

    std::wstring UiText(const char* english) const;
    std::wstring CurrentUserName() const;

    // Write guard: test-and-set in one step; clearing writes out every held-back row first.
    bool TrySetWriteGuard();
    void ClearWriteGuard();

  private:
    // The date of the newest log row written (by ID), 0 without one.
    time_t NewestLogTime();
    // One row's INSERT; on failure *why (when given) gets the database's reason, never a value.
    bool InsertFileRow(CDbConnection* conn, const FILE_RECORD_INFO& file, std::string* why = nullptr);
    bool InsertLogRow(CDbConnection* conn, const LOG_ENTRY& entry, std::string* why = nullptr);
    // Runs `erase` (the DELETE of file rows) under the write guard and logs the deleted day.
    int DeleteDayRows(std::wstring_view day, const std::function<bool()>& erase);
    // A new file or log row: `hold` appends it to its list (called under m_dbLock), `insert` writes it.
    // The row waits while the write guard is set, behind rows that already wait, and when the database
    // refuses it; otherwise it is written now.
    void WriteOrHold(const std::function<void()>& hold, const std::function<bool(std::string* why)>& insert);
    // Writes out the held-back rows (files, then logs), each once and in arrival order, and stops at the
    // first one the database refuses, which stays first. Stops also while the write guard is set, unless
    // `underGuard` (its owner writes them out before it clears it). True when none is left. The caller
    // holds m_flushLock.
    bool WriteOutHeldRows(bool underGuard);
    // The database refused a row, which now waits: said once (stderr and a log row that waits too) until
    // every waiting row is written.
    void OnRowRefused(const std::string& why);
    LOG_ENTRY LogEntryOf(int type, int event, std::wstring_view content, std::wstring_view source,
                         std::wstring_view user, std::wstring_view about);
    // The RECORD row of a channel ID (added when missing); the caller holds a transaction.
    bool WritePlanRow(int chId, const RECORD_PLAN& plan);
    std::wstring PlanSource(const DEVICE_INFO& device, int channel) const;

    int LoadSystemSettingsFrom(CDbConnection* conn);
    int LoadAreasFrom(CDbConnection* conn);
    int LoadDevicesFrom(CDbConnection* conn);
    int LoadGroupsFrom(CDbConnection* conn);
    void ResetMirrors();
    void FreeGroups();
    // Writes the mirrors into `target` in one transaction; `replace` first deletes its configuration.
    bool ExportTo(CDbConnection* target, bool replace);
    // Clears the mirrors and loads settings, areas, devices and groups from `conn`.
    void ReloadMirrorsFrom(CDbConnection* conn);
    // Puts the finished import copy in place of the database file and reopens the connection on it;
    // when that fails, the previous file is put back and reopened. The connection is closed on entry.
    bool ReplaceDatabaseFile(const std::string& copy);

    void EmptyGroupMembers(int slot, int channel);  // channel -1: every channel of the slot
    // A channel's grouped flag stays set while any group still holds it in one of its places: after a
    // place is emptied or a group changed or removed, the flags of its former members are worked out again.
    void RefreshGroupedFlag(int device, int channel);
    void RefreshGroupedFlags(const GROUP_INFO& former);
    void LogChange(const char* content, std::wstring_view source, std::wstring_view about,
                   bool withUser = true);
    std::wstring DeviceSource(const DEVICE_INFO& device, bool withName, bool withPort) const;
    std::wstring DeviceAbout(const DEVICE_INFO& device) const;

    std::unique_ptr<CDbConnection> m_conn;
    std::atomic<bool> m_devicesUnread{false};
    CFileReleaseRegistry m_fileReleasers;
    std::string m_dbPath;

    mutable std::mutex m_dbLock;  // the write guard, the held-back rows and what was said of them
    int m_writeGuard = 0;
    std::list<FILE_RECORD_INFO> m_heldFiles;
    std::list<LOG_ENTRY> m_heldLogs;
    bool m_refusalSaid = false;  // rows wait because the database refused one, and that was said
    size_t m_writtenSinceRefusal = 0;
    // Held by whoever writes out held-back rows: a row is taken off its list only once it is written, so
    // two writers at once would write it twice or out of order. Taken before m_dbLock, never under it.
    std::mutex m_flushLock;

    CPurgeClock m_purgeClock;

    std::function<std::wstring(const char*)> m_textSource;
    std::function<std::wstring()> m_userSource;
};
