// The store's connection, write guard, held-back rows and mirrors.
#include "client/store/data_store.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "db/db_settings.h"
#include "client/store/store_util.h"
#include "platform/clock.h"

using namespace store;

AREA_INFO* g_AreaList = nullptr;
GROUP_INFO* g_GroupList = nullptr;
std::vector<MAP_INFO> g_MapList;
std::vector<MAP_CHANNEL> g_MapChannelList;
SYSTEM_SETTINGS g_SystemSettings;
FILE_RECORD_INFO* g_RecordFileLists[kRecordFileLists] = {};

std::shared_mutex& MirrorLock() {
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
    // Rows still held back (a guard that never cleared, rows that came in last) are written, not lost.
    if (m_conn) FlushPendingRows();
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
    return m_textSource ? m_textSource(english) : Wide(english);
}

std::wstring CDataStore::CurrentUserName() const {
    return m_userSource ? m_userSource() : std::wstring();
}

// ---------------------------------------------------------------- connection

int CDataStore::OpenDatabase(const std::string& path) {
    if (m_conn) return 0;
    auto conn = std::make_unique<CDbConnection>();
    if (!conn->Open(MakeConnectionString(path))) return -1;
    m_conn = std::move(conn);
    m_dbPath = path;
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
    std::lock_guard lock(m_dbLock);
    if (m_writeGuard) return false;
    m_writeGuard = 1;
    return true;
}

void CDataStore::ClearWriteGuard() {
    // Rows that arrive while the last ones are written are written too before the guard clears.
    for (;;) {
        if (m_conn) FlushPendingRows();
        std::lock_guard lock(m_dbLock);
        if (!m_conn || (m_heldFiles.empty() && m_heldLogs.empty())) {
            m_writeGuard = 0;
            return;
        }
    }
}

int CDataStore::FlushPendingRows() {
    if (!m_conn) return 0;
    // Each row is taken under the lock and written outside it, in arrival order.
    auto drain = [this](auto& list, auto write) {
        for (;;) {
            typename std::remove_reference_t<decltype(list)>::value_type row;
            {
                std::lock_guard lock(m_dbLock);
                if (list.empty()) return;
                row = list.front();
                list.pop_front();
            }
            write(row);
        }
    };
    drain(m_heldFiles, [this](const FILE_RECORD_INFO& file) {
        if (file.path[0] != L'\0') InsertFileRow(m_conn.get(), file);
    });
    drain(m_heldLogs, [this](const LOG_ENTRY& entry) { InsertLogRow(m_conn.get(), entry); });
    return 0;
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
    ResetMirrors();
    LoadSystemSettingsFrom(conn);
    LoadAreasFrom(conn);
    LoadDevicesFrom(conn);
    LoadGroupsFrom(conn);
}

void CDataStore::FreeGroups() {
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
            if (member.device == slot && (channel < 0 || member.channel == channel)) member = GROUP_MEMBER();
        }
    }
}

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
    int places = std::min(former.SPLIT, kGroupPlaces);
    for (int p = 0; p < places; ++p) RefreshGroupedFlag(former.members[p].device, former.members[p].channel);
}

// ---------------------------------------------------------------- log rows of the store

void CDataStore::LogChange(const char* content, std::wstring_view source, std::wstring_view about,
                           bool withUser) {
    AddLog(2, 8, UiText(content), source, withUser ? CurrentUserName() : std::wstring(), about);
}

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
