// The store's connection, write guard, held-back rows and mirrors.
#include "client/store/data_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "db/db_settings.h"
#include "client/store/store_util.h"
#include "platform/clock.h"

using namespace store;

// ResetMirrors gives this list and g_GroupList a head node each. The group loops in this file
// start at g_GroupList->next, so the head itself is never treated as a group.
AREA_INFO* g_AreaList = nullptr;
GROUP_INFO* g_GroupList = nullptr;
std::vector<MAP_INFO> g_MapList;
std::vector<MAP_CHANNEL> g_MapChannelList;
SYSTEM_SETTINGS g_SystemSettings;
FILE_RECORD_INFO* g_RecordFileLists[kRecordFileLists] = {};

std::shared_mutex& MirrorLock() {
    // A function-local static is constructed on first use, so the lock is ready even for callers
    // that run during static initialization.
    static std::shared_mutex lock;
    return lock;
}

const wchar_t kDefaultPlanDay[48] = L"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN";

CDataStore::CDataStore() {
    std::memset(static_cast<void*>(&g_SystemSettings), 0, sizeof g_SystemSettings);
    for (auto& list : g_RecordFileLists) list = nullptr;
    g_MapList.clear();
    g_MapChannelList.clear();
    ResetMirrors();
}

CDataStore::~CDataStore() {
    // Rows still held back (a guard that never cleared, rows that came in last, rows the database
    // refused) are written, not lost, when the database takes them.
    if (m_conn) {
        // Needs the connection, so it comes before CloseDatabase. It locks m_dbLock itself, which
        // is why the lock below is taken only afterwards.
        FlushPendingRows();
        std::lock_guard lock(m_dbLock);
        if (const size_t lost = m_heldFiles.size() + m_heldLogs.size())
            std::fprintf(stderr, "Database: %zu held-back rows could not be written and are lost\n", lost);
    }
    for (int i = 0; i < kRecordFileLists; ++i) {
        while (FILE_RECORD_INFO* node = g_RecordFileLists[i]) {
            g_RecordFileLists[i] = node->next;
            delete node;
        }
    }
    FreeAreas();
    FreeGroups();
    CloseDatabase();
}

void CDataStore::SetTextSource(std::function<std::wstring(const char*)> source) {
    m_textSource = std::move(source);
}

void CDataStore::SetUserSource(std::function<std::wstring()> source) {
    m_userSource = std::move(source);
}

std::wstring CDataStore::UiText(const char* english) const {
    // Without a text source the English text itself is used, so the store can write log rows
    // before one is set.
    return m_textSource ? m_textSource(english) : Wide(english);
}

std::wstring CDataStore::CurrentUserName() const {
    return m_userSource ? m_userSource() : std::wstring();
}

// ---------------------------------------------------------------- connection

int CDataStore::OpenDatabase(const std::string& path) {
    // Already open counts as success and keeps the present connection.
    if (m_conn) return 0;
    auto conn = std::make_unique<CDbConnection>();
    if (!conn->Open(MakeConnectionString(path))) return -1;
    // Stored only after Open succeeded, so a failed open leaves m_conn null, which the other
    // methods test for.
    m_conn = std::move(conn);
    m_dbPath = path;
    // A start is measured against what the last run knew, kept beside the database (never on a
    // recording drive): a clock that stands wrong at the start counts only once it has stood a day.
    const size_t slash = path.rfind('/');
    // The slash is kept in the directory part: "data/main.db" gives "data/PurgeClock.dat", and a
    // bare "main.db" gives "PurgeClock.dat".
    m_purgeClock.Resume(
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "PurgeClock.dat",
        NewestLogTime());
    m_purgeClock.Observe(Now());
    return 0;
}

int CDataStore::CloseDatabase() {
    if (m_conn) {
        m_conn->Close();
        m_conn.reset();
    }
    return 0;
}

int CDataStore::OpenAndLoad(const std::string& path) {
    if (OpenDatabase(path) != 0) {
        m_devicesUnread = true;
        return -1;
    }
    LoadSystemSettings();
    LoadAreas();
    LoadDevices();
    LoadGroups();
    return 0;
}

bool CDataStore::ReopenDatabase() {
    return m_conn && m_conn->Open("") != 0;
}

int CDataStore::IsDatabaseBusy() const {
    std::lock_guard lock(m_dbLock);
    return m_writeGuard;
}

// ---------------------------------------------------------------- write guard and held-back rows

bool CDataStore::TrySetWriteGuard() {
    // Test and set happen under one lock, so of two threads only one gets true. While the guard is
    // set, WriteOrHold queues new rows instead of inserting them.
    std::lock_guard lock(m_dbLock);
    if (m_writeGuard) return false;
    m_writeGuard = 1;
    return true;
}

void CDataStore::ClearWriteGuard() {
    // Rows that arrive while the last ones are written are written too before the guard clears. A row
    // the database refuses waits, with those behind it, for the next row or RetryHeldRows.
    std::lock_guard flushing(m_flushLock);
    for (;;) {
        const bool written = m_conn && WriteOutHeldRows(true);
        std::lock_guard lock(m_dbLock);
        // The lists are checked and the guard cleared under the same lock. Otherwise a row held
        // between the two steps would stay behind with nobody about to write it.
        if (!written || (m_heldFiles.empty() && m_heldLogs.empty())) {
            m_writeGuard = 0;
            return;
        }
    }
}

// Waits for a running writer and writes even while the guard is set, unlike RetryHeldRows. The
// result is 0 even when rows remain, so callers who care must look at the lists, as the destructor
// does.
int CDataStore::FlushPendingRows() {
    if (!m_conn) return 0;
    std::lock_guard flushing(m_flushLock);
    WriteOutHeldRows(true);
    return 0;
}

void CDataStore::RetryHeldRows() {
    {
        std::lock_guard lock(m_dbLock);
        if (m_writeGuard || (m_heldFiles.empty() && m_heldLogs.empty())) return;
    }
    // A thread that writes them out already also writes every row added before it has finished.
    std::unique_lock flushing(m_flushLock, std::try_to_lock);
    if (flushing && m_conn) WriteOutHeldRows(false);
}

// The caller must hold m_flushLock. That makes this the only place taking rows off the lists, so
// the row copied from the front is still the front when pop_front runs, although other threads may
// append meanwhile. Returns true only when both lists were seen empty together.
bool CDataStore::WriteOutHeldRows(bool underGuard) {
    // Each row is copied under the lock, written outside it, and taken off its list once written.
    auto drain = [&](auto& list, auto insert) {
        for (;;) {
            typename std::remove_reference_t<decltype(list)>::value_type row;
            {
                std::lock_guard lock(m_dbLock);
                if (list.empty()) return true;
                // Checked again for each row, so a guard set in the middle of a RetryHeldRows
                // stops it before the next row.
                if (m_writeGuard && !underGuard) return false;
                row = list.front();
            }
            std::string why;
            if (!insert(row, &why)) {
                // Called with m_dbLock released, because OnRowRefused takes it. The refused row
                // stays at the front and is the first one tried next time.
                OnRowRefused(why);
                return false;
            }
            std::lock_guard lock(m_dbLock);
            list.pop_front();
            ++m_writtenSinceRefusal;
        }
    };
    auto insertFile = [this](const FILE_RECORD_INFO& f, std::string* why) {
        return InsertFileRow(m_conn.get(), f, why);
    };
    auto insertLog = [this](const LOG_ENTRY& e, std::string* why) {
        return InsertLogRow(m_conn.get(), e, why);
    };
    for (;;) {
        if (!drain(m_heldFiles, insertFile) || !drain(m_heldLogs, insertLog)) return false;
        size_t written = 0;
        {
            std::lock_guard lock(m_dbLock);
            if (!m_heldFiles.empty() || !m_heldLogs.empty()) continue;  // came in meanwhile
            if (m_refusalSaid) {
                m_refusalSaid = false;
                // The count includes the notice OnRowRefused queued: one refused file row gives 2
                // here, the file and the notice.
                written = m_writtenSinceRefusal;
            }
        }
        if (written)
            std::fprintf(stderr, "Database: writes are taken again; the %zu rows that waited are written\n",
                         written);
        return true;
    }
}

// Inserts the row at once only when the guard is clear and nothing waits; otherwise `hold` queues
// it. `hold` runs with m_dbLock held and must not lock it again, while `insert` runs without it,
// so a slow write does not stop other threads from queueing.
void CDataStore::WriteOrHold(const std::function<void()>& hold,
                             const std::function<bool(std::string* why)>& insert) {
    bool behind = false;
    {
        std::lock_guard lock(m_dbLock);
        if (m_writeGuard) {
            hold();
            return;
        }
        // A new row never goes ahead of rows that wait.
        if (!m_heldFiles.empty() || !m_heldLogs.empty()) {
            hold();
            behind = true;
        }
    }
    if (behind) {
        RetryHeldRows();
        return;
    }
    std::string why;
    if (insert(&why)) return;
    {
        std::lock_guard lock(m_dbLock);
        // Queued before OnRowRefused, so the row is part of the waiting count reported there.
        hold();
    }
    OnRowRefused(why);
}

void CDataStore::OnRowRefused(const std::string& why) {
    {
        std::lock_guard lock(m_dbLock);
        // One report per outage: the flag stays set until WriteOutHeldRows has emptied both lists.
        // This early check spares building the notice, and the one further down decides.
        if (m_refusalSaid) return;
    }
    // Built outside the lock because UiText may run the text source, a function supplied from
    // outside.
    LOG_ENTRY notice = LogEntryOf(1, 1, UiText("The database takes no writes; rows wait to be written"),
                                  UiText("Systerm"), L"", Wide(why));
    size_t waiting = 0;
    {
        std::lock_guard lock(m_dbLock);
        if (m_refusalSaid) return;  // said by another thread since the check above
        m_refusalSaid = true;
        m_writtenSinceRefusal = 0;
        waiting = m_heldFiles.size() + m_heldLogs.size();
        // The notice joins the queue like any other row, as the database is not taking writes now.
        m_heldLogs.push_back(notice);
    }
    std::fprintf(
        stderr,
        "Database: writes are refused (%s); file and log rows wait until it takes them (%zu waiting)\n",
        why.c_str(), waiting);
}

// ---------------------------------------------------------------- mirrors

void CDataStore::ResetMirrors() {
    for (auto& device : g_DeviceTable) ZeroDevice(&device);
    FreeAreas();
    FreeGroups();
    g_AreaList = new AREA_INFO{0, -1, {}, nullptr};
    g_GroupList = new GROUP_INFO();
}

void CDataStore::ReloadMirrorsFrom(CDbConnection* conn) {
    // Frees all area and group nodes, so pointers to them taken before this call are invalid
    // afterwards. The rows are then read through `conn`, which need not be the store's own
    // connection.
    ResetMirrors();
    LoadSystemSettingsFrom(conn);
    LoadAreasFrom(conn);
    LoadDevicesFrom(conn);
    LoadGroupsFrom(conn);
}

void CDataStore::FreeGroups() {
    // Removes the head node too and leaves the pointer null; ResetMirrors puts a new head in
    // place.
    while (GROUP_INFO* node = g_GroupList) {
        g_GroupList = node->next;
        delete node;
    }
}

int CDataStore::FreeAreas() {
    while (AREA_INFO* node = g_AreaList) {
        g_AreaList = node->next;
        delete node;
    }
    return 0;
}

void CDataStore::EmptyGroupMembers(int slot, int channel) {
    for (GROUP_INFO* group = g_GroupList ? g_GroupList->next : nullptr; group; group = group->next) {
        for (auto& member : group->members) {
            // A negative channel matches the whole device: (3, -1) empties every place of device
            // 3, (3, 0) only those of its first channel. Places are blanked, not removed, so the
            // others keep their position.
            if (member.device == slot && (channel < 0 || member.channel == channel)) member = GROUP_MEMBER();
        }
    }
}

// Searches all groups anew, because a channel taken out of one group may still be in another. The
// loop stops at the first group that has it.
void CDataStore::RefreshGroupedFlag(int device, int channel) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return;
    int grouped = 0;
    for (GROUP_INFO* group = g_GroupList ? g_GroupList->next : nullptr; group && !grouped;
         group = group->next)
        for (const GROUP_MEMBER& m : group->members)
            if (m.device == device && m.channel == channel) grouped = 1;
    g_DeviceTable[device].channels[channel].grouped = grouped;
}

void CDataStore::RefreshGroupedFlags(const GROUP_INFO& former) {
    // SPLIT is capped at kGroupPlaces so that a larger value cannot read past the members array.
    // Call this after the group list has changed, since the flags are worked out from the present
    // groups.
    int places = std::min(former.SPLIT, kGroupPlaces);
    for (int p = 0; p < places; ++p) RefreshGroupedFlag(former.members[p].device, former.members[p].channel);
}

// ---------------------------------------------------------------- log rows of the store

void CDataStore::LogChange(const char* content, std::wstring_view source, std::wstring_view about,
                           bool withUser) {
    AddLog(2, 8, UiText(content), source, withUser ? CurrentUserName() : std::wstring(), about);
}

// With both flags set, host "cam", port 8000 and name "Gate" give "cam:8000 (Gate)"; a device
// without a name gets no brackets.
std::wstring CDataStore::DeviceSource(const DEVICE_INFO& device, bool withName, bool withPort) const {
    std::wstring text = device.HOST;
    if (withPort) text += L":" + Num(device.PORT);
    if (withName && device.NAME[0] != L'\0') text += std::wstring(L" (") + device.NAME + L")";
    return text;
}

std::wstring CDataStore::DeviceAbout(const DEVICE_INFO& d) const {
    return UiText("Port") + Num(d.PORT) + L" " + UiText("User Name:") + d.USER + L" " + UiText("Name") +
           d.NAME + L" " + UiText("Channel:") + Num(d.CHNM) + L" " + UiText("Area:") + Num(d.AREA) + L" " +
           UiText("Type:") + Num(d.TYPE);
}
