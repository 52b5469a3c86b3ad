// Table FILEINFO: the list of closed recording files.
#include <charconv>
#include <cstdio>

#include "client/store/data_store.h"
#include "client/store/store_util.h"
#include "media/recording_layout.h"
#include "platform/drive_table.h"

using namespace store;

namespace {

// "%0.6f" whatever the process locale (the GUI sets the user's).
std::string SizeText(float size) {
    char buf[64];
    auto result =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(size), std::chars_format::fixed, 6);
    return std::string(buf, result.ptr);
}

float ParseSize(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<float>(value);
}

// The day folder's name sits at characters 15..24 of every recording path ("X:\MediaRecord\YYYY_MM_DD\...").
std::wstring DayOfPath(const wchar_t (&path)[kPathChars]) {
    std::wstring_view text = FieldView(path);
    return text.size() > 15 ? std::wstring(text.substr(15, 10)) : std::wstring();
}

// "?, ?, ?" for a list of n values.
std::string Placeholders(size_t n) {
    std::string list;
    for (size_t i = 0; i < n; ++i) list += i ? ", ?" : "?";
    return list;
}

}  // namespace

bool CDataStore::InsertFileRow(CDbConnection* conn, const FILE_RECORD_INFO& file, std::string* why) {
    static const char* const kInsert =
        "insert into FILEINFO ([PATH], [DATE], [STIME], [ETIME], [TYPE], [FSIZE]) values (?, ?, ?, ?, ?, ?)";
    auto held = conn->Lock();  // the reason read is this statement's
    if (conn->TryExecute(
            kInsert, {file.path, DayOfPath(file.path), file.start, file.end, file.kind, SizeText(file.size)}))
        return true;
    if (why) *why = conn->GetLastReason();
    return false;
}

int CDataStore::AddFileInfo(const FILE_RECORD_INFO* file) {
    if (!m_conn || !file) return -1;
    // A row with no path would be dropped when written out, so it is not held back either.
    if (file->path[0] == L'\0') return IsDatabaseBusy() ? 0 : -1;
    // A row the database refuses waits, as under the write guard, and is written once it takes writes.
    WriteOrHold(
        [&] {
            m_heldFiles.push_back(*file);
            m_heldFiles.back().next = nullptr;
        },
        [&](std::string* why) { return InsertFileRow(m_conn.get(), *file, why); });
    return 0;
}

int CDataStore::DeleteFileInfoUpTo(std::wstring_view day) {
    return DeleteDayRows(
        day, [&] { return m_conn->Execute("delete from FILEINFO where [DATE] <= ?", {day}) == 1; });
}

int CDataStore::DeleteFileInfoRecordedUpTo(std::wstring_view day, const std::vector<std::wstring>& keep,
                                           std::string_view drives) {
    return DeleteDayRows(day, [&] {
        auto held = m_conn->Lock();
        // A day's place is its last row, as in RecordedDays. Its bound is read first: a bound read inside
        // the DELETE would be read again as the day's own rows go.
        CDbRecordset rs(m_conn.get());
        if (rs.Open("select max([ID]) as [LAST] from FILEINFO where [DATE] = ?", 1, {day}) != 1) return false;
        const int last = rs.IsEOF() ? 0 : rs.GetInt("LAST");  // IDs start at 1
        // Only the rows of the drives named: those of a drive whose disk is away stay with its folders,
        // for when it is back. Paths start "X:\".
        std::string sql =
            "delete from FILEINFO where substr([PATH], 1, 3) in (" + Placeholders(drives.size());
        DbParams params;
        for (char letter : drives) params.emplace_back(std::string{letter, ':', '\\'});
        // A day without rows has no place: only its own rows (none) go.
        sql += ") and ([DATE] = ?";
        params.emplace_back(std::wstring(day));
        if (last > 0) {
            sql += " or ([DATE] in (select [DATE] from FILEINFO group by [DATE] having max([ID]) <= ?)";
            params.emplace_back(last);
            if (!keep.empty()) {
                sql += " and [DATE] not in (" + Placeholders(keep.size()) + ")";
                for (const std::wstring& kept : keep) params.emplace_back(kept);
            }
            sql += ")";
        }
        sql += ")";
        return m_conn->Execute(sql, params) == 1;
    });
}

int CDataStore::DeleteDayRows(std::wstring_view day, const std::function<bool()>& erase) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (!TrySetWriteGuard()) return -2;
    const bool deleted = erase();
    if (deleted) AddLog(1, 3, UiText("Delete folder"), UiText("Systerm"), L"", day);
    ClearWriteGuard();
    return deleted ? 0 : -1;
}

int CDataStore::RecordedDays(std::vector<std::wstring>* days) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !days) return -1;
    days->clear();
    CDbRecordset rs(m_conn.get());
    if (rs.Open("select [DATE], max([ID]) as [LAST] from FILEINFO where [DATE] is not null group by [DATE] "
                "order by [LAST] asc") != 1)
        return -1;
    for (; !rs.IsEOF(); rs.MoveNext()) days->push_back(rs.GetWideText("DATE"));
    // Rows still waiting to be written get their IDs after every stored one: their days are the newest.
    std::lock_guard lock(m_dbLock);
    for (const FILE_RECORD_INFO& file : m_heldFiles) {
        const std::wstring day = DayOfPath(file.path);
        if (day.empty()) continue;
        std::erase(*days, day);
        days->push_back(day);
    }
    return 0;
}

int CDataStore::QueryRecordFiles(int device, int channel, int list, int kind, std::wstring_view day) {
    if (IsDatabaseBusy()) return -2;
    if (list < 0 || list >= kRecordFileLists || !m_conn) return -1;
    FILE_RECORD_INFO*& head = g_RecordFileLists[list];
    while (FILE_RECORD_INFO* node = head) {
        head = node->next;
        delete node;
    }
    if (!IsValidIndex(device) || !IsValidIndex(channel) || kind < 0 || kind > 3 || day.empty() ||
        !IsSlotUsed(g_DeviceTable[device]))
        return -1;
    const DEVICE_INFO& d = g_DeviceTable[device];
    // The day folder and the channel folder of the record writer's paths; HOST and the day are outside
    // text, so their wildcards are escaped. A HOST that cannot be a folder name has no recordings.
    const std::string channelFolder = ChannelFolderName(U8(d.HOST), d.PORT, channel + 1);
    if (channelFolder.empty()) return 0;
    std::string pattern = U8(day) + "\\" + channelFolder + "\\";
    std::string like = "%" + EscapeLike(pattern) + "%";
    CDbRecordset rs(m_conn.get());
    if (kind == 0)
        rs.Open("select * from FILEINFO where [PATH] like ? escape '\\' order by [ID] asc", 1, {like});
    else
        rs.Open("select * from FILEINFO where [PATH] like ? escape '\\' and [TYPE] = ? order by [ID] asc", 1,
                {like, kind});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        auto* node = new FILE_RECORD_INFO();
        CopyWide(node->path, rs.GetWideText("PATH").c_str());
        node->start = rs.GetInt("STIME");
        node->end = rs.GetInt("ETIME");
        node->kind = rs.GetInt("TYPE");
        node->size = ParseSize(rs.GetText("FSIZE"));
        // Ascending start; equal starts keep the query's (ID) order.
        FILE_RECORD_INFO** at = &head;
        while (*at && (*at)->start <= node->start) at = &(*at)->next;
        node->next = *at;
        *at = node;
    }
    return 0;
}

int CDataStore::FreeRecordFileList(int list) {
    if (!m_conn) return -1;
    if (list < 0 || list >= kRecordFileLists) return 0;
    while (FILE_RECORD_INFO* node = g_RecordFileLists[list]) {
        g_RecordFileLists[list] = node->next;
        delete node;
    }
    return 0;
}

int CDataStore::GetRecordDays(int year, int month, char marks[31]) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !marks) return -1;
    for (int i = 0; i < 31; ++i) marks[i] = 0;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%d_%02d_", year, month);
    CDbRecordset rs(m_conn.get());
    rs.Open("select distinct [DATE] from FILEINFO where [DATE] like ? escape '\\'", 1,
            {EscapeLike(prefix) + "%"});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string date = rs.GetText("DATE");
        if (date.size() < 10) continue;
        int d = (date[8] - '0') * 10 + (date[9] - '0');
        if (date[8] >= '0' && date[8] <= '9' && date[9] >= '0' && date[9] <= '9' && d >= 1 && d <= 31)
            marks[d - 1] = 1;
    }
    return 0;
}

int CDataStore::ReleaseFileHandles(const std::string& path) {
    std::string local;
    if (!g_DriveTable.ToLocalPath(path, &local)) local = path;
    const int closed = m_fileReleasers.ReleaseUnder(local);
    for (int i = 0; i < closed; ++i) AddLog(1, 9, L"Free Handle!", L"Systerm", L"", L"");
    return closed;
}
