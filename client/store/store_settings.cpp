// Tables SYSTERM, USERINFO and LOGS.
#include <cstdio>
#include <cstring>

#include "client/store/data_store.h"
#include "client/store/store_util.h"
#include "db/password_hash.h"
#include "db/user_login.h"
#include "platform/clock.h"

using namespace store;

namespace {

// The first row of a single-row table.
constexpr const char* kFirstSysterm = " where rowid = (select min(rowid) from SYSTERM)";

std::string DiskText(const SYSTEM_SETTINGS& s) {
    std::string text;
    for (int flag : s.DISK) text.push_back(flag == 1 ? '1' : '0');
    return text;
}

int ScreenValue(const SYSTEM_SETTINGS& s) {
    return s.SCREEN[0] + 10 * s.SCREEN[1] + 100 * s.SCREEN[2];
}

std::string LocalDateText(time_t t) {
    struct tm tm = LocalTime(t);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The time of a row's date text ("2024-03-15 10:00:00", local); 0 when it is none.
time_t TimeOfDateText(const std::string& text) {
    struct tm tm = {};
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    return t > 0 ? t : 0;
}

}  // namespace

// ---------------------------------------------------------------- settings

int CDataStore::LoadSystemSettings() {
    if (IsDatabaseBusy()) return -2;
    return LoadSystemSettingsFrom(m_conn.get());
}

int CDataStore::LoadSystemSettingsFrom(CDbConnection* conn) {
    if (!conn) return -1;
    SYSTEM_SETTINGS& s = g_SystemSettings;
    CDbRecordset rs(conn);
    rs.Open("select * from SYSTERM order by rowid");
    if (rs.GetRecordCount() != 0) {
        s.RECLEN = rs.GetInt("RECLEN");
        s.ROTALEN = rs.GetInt("ROTALEN");
        s.ALARMLEN = rs.GetInt("ALARMLEN");
        s.COVER = rs.GetInt("COVER");
        s.PLANREC = rs.GetInt("PLANREC");
        s.PREREC = rs.GetInt("PREREC");
        int screen = rs.GetInt("SCREEN");
        s.SCREEN[0] = screen % 10;
        s.SCREEN[1] = screen % 100 / 10;
        s.SCREEN[2] = screen / 100;
        std::string disk = rs.GetText("DISK");
        for (size_t i = 0; i < 20; ++i) s.DISK[i] = i < disk.size() && disk[i] == '1' ? 1 : 0;
        s.PHOTOTYPE = rs.GetInt("PHOTOTYPE");
        CopyWide(s.PHOTOPATH, rs.GetWideText("PHOTOPATH").c_str());
        s.ENABLETIME = rs.GetInt("ENABLETIME");
        s.CHECKTIME = rs.GetInt("CHECKTIME");
        s.LOGMONTH = rs.GetInt("LOGMONTH");
        s.USER = rs.GetInt("USER");
        s.REMEMBER = rs.GetInt("REMEMBER");
        s.AUTOMATIC = rs.GetInt("AUTOMATIC");
        s.ENABLEOSD = rs.GetInt("ENABLEOSD");
        s.RECTYPE = rs.GetInt("RECTYPE");
        s.DISKREMAIN = rs.GetInt("DISKREMAIN");
        s.SHOWMODE = rs.GetInt("SHOWMODE");
        s.RECSTREAM = rs.GetInt("RECSTREAM");
        s.CONNECT = rs.GetInt("CONNECT");
        CopyWide(s.PASS, rs.GetWideText("PASS").c_str());
        CopyWide(s.PRODUCT, rs.GetWideText("PRODUCT").c_str());
        CopyWide(s.VERSION, rs.GetWideText("VERSION").c_str());
        return 0;
    }
    s.RECLEN = 5;
    s.ALARMLEN = 5;
    s.PREREC = 5;
    s.ROTALEN = 10;
    for (int& digit : s.SCREEN) digit = 0;
    s.COVER = 0;
    for (int& flag : s.DISK) flag = 0;
    s.PHOTOTYPE = 0;
    s.ENABLETIME = 0;
    s.LOGMONTH = 1;
    CopyWide(s.PHOTOPATH, L"D:\\");
    s.PASS[0] = L'\0';
    s.CHECKTIME = 0;
    s.USER = -1;
    s.REMEMBER = 0;
    s.AUTOMATIC = 1;
    s.DISKREMAIN = 1;
    s.SHOWMODE = 1;
    s.CONNECT = 1;
    s.ENABLEOSD = 0;
    s.RECSTREAM = 0;
    // The row added carries the product word; so does memory, or an export made before the next
    // start would carry none and could never be imported.
    CopyWide(s.PRODUCT, kProductWord);
    conn->Execute(
        "insert into SYSTERM ([RECLEN], [ROTALEN], [ALARMLEN], [COVER], [PLANREC], [PREREC], [SCREEN], "
        "[DISK],"
        " [PHOTOTYPE], [PHOTOPATH], [ENABLETIME], [CHECKTIME], [LOGMONTH], [USER], [PASS], [RECTYPE], "
        "[DISKREMAIN],"
        " [SHOWMODE], [CONNECT], [PRODUCT], [VERSION], [ENABLEOSD], [RECSTREAM], [REMEMBER], [AUTOMATIC])"
        " values (5, 10, 5, 0, 0, 5, 0, '00000000000000000000', 0, ?, 0, '0', 1, -1, '0', 0, 1, 1, 1, ?, '', "
        "0, 0, 0, 1)",
        {L"D:\\", kProductWord});
    return 0;
}

int CDataStore::SaveSystemSettings(const SYSTEM_SETTINGS* settings, int logKind) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !settings) return -1;
    const SYSTEM_SETTINGS& s = *settings;
    int changes = 0;
    bool written = m_conn->TryExecute(
        std::string("update SYSTERM set [RECLEN] = ?, [ROTALEN] = ?, [ALARMLEN] = ?, [COVER] = ?,"
                    " [PLANREC] = ?, [PREREC] = ?, [SCREEN] = ?, [DISK] = ?, [PHOTOTYPE] = ?,"
                    " [PHOTOPATH] = ?, [ENABLETIME] = ?, [CHECKTIME] = ?, [LOGMONTH] = ?, [RECTYPE] = ?,"
                    " [DISKREMAIN] = ?, [CONNECT] = ?, [AUTOMATIC] = ?, [ENABLEOSD] = ?,"
                    " [RECSTREAM] = ?") +
            kFirstSysterm,
        {s.RECLEN, s.ROTALEN, s.ALARMLEN, s.COVER, s.PLANREC, s.PREREC, ScreenValue(s), DiskText(s),
         s.PHOTOTYPE, s.PHOTOPATH, s.ENABLETIME, std::to_string(s.CHECKTIME) + "\n", s.LOGMONTH, s.RECTYPE,
         s.DISKREMAIN, s.CONNECT, s.AUTOMATIC, s.ENABLEOSD, s.RECSTREAM},
        &changes);
    if (!written || changes == 0) return -1;
    std::wstring about;
    if (logKind == 1) {
        std::wstring drives;
        for (int i = 0; i < 20; ++i)
            if (s.DISK[i] == 1) drives += std::wstring(1, static_cast<wchar_t>(L'C' + i)) + L":";
        about = UiText("General Record Length:") + Num(s.RECLEN) + L"; " + UiText("Switch Interval:") +
                Num(s.ROTALEN) + L"; " + UiText("Alarm Duration Time:") + Num(s.ALARMLEN) + L"; " +
                UiText("Pre-recorded alarm Length:") + Num(s.PREREC) + L"; " +
                UiText(s.COVER ? "Recording coverage" : "Stop Recording coverage") + L"; " +
                UiText(s.PLANREC ? "Enable the plan of record" : "Stop the plan of record") + L"; " +
                UiText("Hard Disk:") + drives;
    } else if (logKind == 2) {
        about = UiText("Check time") + L":" + (s.ENABLETIME ? L"ON" : L"OFF") + L"; " +
                UiText("Log retention time:") + Num(s.LOGMONTH) + L"; " + UiText("Capture format:") +
                (s.PHOTOTYPE == 0 ? L"JPG" : L"BMP") + L"; " + UiText("Image capture path:") + s.PHOTOPATH;
    }
    if (logKind == 1 || logKind == 2) LogChange("Modify the system configuration", UiText("User"), about);
    return 0;
}

int CDataStore::SaveShowMode(int mode) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    int changes = 0;
    if (!m_conn->TryExecute(std::string("update SYSTERM set [SHOWMODE] = ?") + kFirstSysterm, {mode},
                            &changes) ||
        changes == 0)
        return -1;
    return 0;
}

int CDataStore::SaveLoginMemory(int userID, int remember) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    int changes = 0;
    if (!m_conn->TryExecute(std::string("update SYSTERM set [USER] = ?, [REMEMBER] = ?") + kFirstSysterm,
                            {userID, remember}, &changes))
        return -1;
    if (changes > 0) {
        g_SystemSettings.USER = userID;
        g_SystemSettings.REMEMBER = remember;
    }
    return 0;
}

// ---------------------------------------------------------------- users

int CDataStore::AddUser(std::wstring_view name, std::wstring_view password, int level) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    std::string hash = HashPassword(U8(password));
    if (hash.empty()) return -1;
    auto lock = m_conn->Lock();
    CDbRecordset rs(m_conn.get());
    rs.Open("select [ID] from USERINFO where [USERNAME] = ?", 1, {name});
    if (!rs.IsEOF()) return -2;  // the exact name exists
    int changes = 0;
    if (!m_conn->TryExecute("insert into USERINFO ([USERNAME], [PASSWORD], [LEVEL]) values (?, ?, ?)",
                            {name, hash, level}, &changes) ||
        changes == 0)
        return -1;
    return 0;
}

int CDataStore::ModifyUser(int id, std::wstring_view password, int level) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    int changes = 0;
    bool ok;
    if (password.empty()) {
        // No password given: the level changes and the stored hash stays (the user page changes a
        // level without knowing the password).
        ok = m_conn->TryExecute("update USERINFO set [LEVEL] = ? where [ID] = ?", {level, id}, &changes);
    } else {
        std::string hash = HashPassword(U8(password));
        if (hash.empty()) return -1;
        ok = m_conn->TryExecute("update USERINFO set [PASSWORD] = ?, [LEVEL] = ? where [ID] = ?",
                                {hash, level, id}, &changes);
    }
    return ok && changes > 0 ? 0 : -1;
}

int CDataStore::DeleteUser(int id) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    int changes = 0;
    if (!m_conn->TryExecute("delete from USERINFO where [ID] = ?", {id}, &changes) || changes == 0) return -1;
    return 0;
}

int CDataStore::CheckLogin(std::wstring_view name, std::wstring_view password, int* id) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    int found = FindLoginUser(m_conn.get(), U8(name), U8(password));
    if (id) *id = found;
    return found >= 0 ? 0 : -1;
}

int CDataStore::LoadUser(int id, std::wstring* name, int* level) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    CDbRecordset rs(m_conn.get());
    rs.Open("select [USERNAME], [LEVEL] from USERINFO where [ID] = ?", 1, {id});
    if (rs.IsEOF()) return -1;
    if (name) *name = rs.GetWideText("USERNAME");
    if (level) *level = rs.GetInt("LEVEL");
    return 0;
}

// ---------------------------------------------------------------- log

bool CDataStore::InsertLogRow(CDbConnection* conn, const LOG_ENTRY& e, std::string* why) {
    static const char* const kInsert =
        "insert into LOGS ([TYPE], [SOURCE], [DATE], [EVENT], [USER], [CONTENT], [ABOUT]) "
        "values (?, ?, ?, ?, ?, ?, ?)";
    auto held = conn->Lock();  // the reason read is this statement's
    if (conn->TryExecute(kInsert, {e.TYPE, e.SOURCE, e.DATE, e.EVENT, e.USER, e.CONTENT, e.ABOUT}))
        return true;
    if (why) *why = conn->GetLastReason();
    return false;
}

LOG_ENTRY CDataStore::LogEntryOf(int type, int event, std::wstring_view content, std::wstring_view source,
                                 std::wstring_view user, std::wstring_view about) {
    // The clock itself: the scheduler's once-a-second copy stands still while its thread waits.
    const time_t now = Now();
    m_purgeClock.Observe(now);  // each row's time tells the purge's clock whether the clock stepped
    LOG_ENTRY entry;
    entry.TYPE = type;
    entry.EVENT = event;
    CopyWide(entry.CONTENT, std::wstring(content).c_str());
    CopyWide(entry.SOURCE, std::wstring(source).c_str());
    CopyWide(entry.USER, std::wstring(user).c_str());
    CopyWide(entry.ABOUT, std::wstring(about).c_str());
    CopyWide(entry.DATE, Wide(LocalDateText(now)).c_str());
    return entry;
}

int CDataStore::AddLog(int type, int event, std::wstring_view content, std::wstring_view source,
                       std::wstring_view user, std::wstring_view about) {
    // The date is the moment of the call, also for a row that is held back.
    LOG_ENTRY entry = LogEntryOf(type, event, content, source, user, about);
    if (!m_conn) return -1;
    WriteOrHold([&] { m_heldLogs.push_back(entry); },
                [&](std::string* why) { return InsertLogRow(m_conn.get(), entry, why); });
    return 0;
}

time_t CDataStore::NewestLogTime() {
    if (!m_conn) return 0;
    CDbRecordset rs(m_conn.get());
    rs.Open("select [DATE] from LOGS where [ID] = (select max([ID]) from LOGS)");
    return rs.IsEOF() ? 0 : TimeOfDateText(rs.GetText("DATE"));
}

int CDataStore::PurgeOldLogs() {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (!TrySetWriteGuard()) return -2;
    if (g_SystemSettings.LOGMONTH < 1) g_SystemSettings.LOGMONTH = 1;
    // Not the clock's time of this moment, which may be wrong just now (purge_clock.h). The clock itself
    // is looked at, not the scheduler's copy, which stands still while its thread waits and would look
    // like a step.
    const time_t now = m_purgeClock.Observe(Now());
    struct tm tm = LocalTime(now);
    int year = tm.tm_year + 1900, month = tm.tm_mon + 1 - g_SystemSettings.LOGMONTH;
    // Months further back than one year borrow whole years.
    while (month < 1) {
        month += 12;
        --year;
    }
    char cutoff[40];
    std::snprintf(cutoff, sizeof cutoff, "%d-%02d-%02d 00:00:00", year, month, tm.tm_mday);
    // Rows count in the order they were written (their IDs): a row written after one that is within the
    // retention is not older than that one, whatever its own date says, so rows written under a clock
    // set back stay as long as the rows before them. Rows dated after now (written under a clock set
    // ahead) are no such witness: they would hold back every later row until their date.
    const std::string nowText = LocalDateText(now);
    bool deleted = m_conn->Execute(
        "delete from LOGS where [DATE] <= ? and [ID] < coalesce((select min([ID]) from LOGS where "
        "[DATE] > ? and [DATE] <= ?), 9223372036854775807)",
        {cutoff, cutoff, nowText});
    ClearWriteGuard();
    return deleted ? 0 : -1;
}
