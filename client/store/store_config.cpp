// Configuration export and import: areas, devices with channels and plans, groups and settings.
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <mutex>

#include "client/store/data_store.h"
#include "client/store/store_util.h"
#include "db/db_settings.h"

using namespace store;

bool CDataStore::ExportTo(CDbConnection* target, bool replace) {
    CTransaction trans(target);
    bool ok = true;
    auto run = [&](const std::string& sql, const DbParams& params) {
        if (!target->TryExecute(sql, params)) ok = false;
    };
    auto insert = [&](const std::string& sql, const DbParams& params) {
        int64_t id = target->InsertAndGetId(sql, params);
        if (id < 0) ok = false;
        return static_cast<int>(id);
    };
    if (replace) {
        // Devices of the root area have no AREA row, so they are deleted by themselves.
        run("delete from DEVICE", {});
        run("delete from AREA", {});
        run("delete from MAINGROUP", {});
    }
    // Every area but the root, also one whose parent was lost, so its devices keep their area.
    for (AREA_INFO* node = g_AreaList ? g_AreaList->next : nullptr; node; node = node->next)
        run("insert into AREA ([ID], [NAME], [P_ID]) values (?, ?, ?)",
            {node->ID, node->NAME, node->parentID});

    for (auto& d : g_DeviceTable) {
        if (!IsSlotUsed(d)) continue;
        int deviceId = insert(
            "insert into DEVICE ([HOST], [PORT], [USER], [PASS], [NAME], [CHNM], [AREA], [TYPE], [SETALARM])"
            " values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {d.HOST, d.PORT, d.USER, d.PASS, d.NAME, d.CHNM, d.AREA, d.TYPE, d.SETALARM});
        for (auto& ch : d.channels) {
            if (!ch.loaded) continue;
            ch.exportID = insert(
                "insert into CHANNEL ([DEVID], [STREAM], [ALARMMD], [ALARMINPUT], [ALARMDISCONN], "
                "[ALARMDISKFULL],"
                " [ALARMDISKERR], [AUTOADJUST], [NAME], [CRUISE01], [CRUISE02], [CRUISE03], [CRUISE04], "
                "[SCANS],"
                " [SCANL], [SCANR]) values (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {deviceId, ch.ALARMMD, ch.ALARMINPUT, ch.ALARMDISCONN, ch.ALARMDISKFULL, ch.ALARMDISKERR,
                 ch.AUTOADJUST == 1 ? 1 : 0, ch.NAME, ch.CRUISE[0], ch.CRUISE[1], ch.CRUISE[2], ch.CRUISE[3],
                 ch.SCANS, ch.SCANL, ch.SCANR});
            const auto& day = ch.plan.day;
            run("insert into RECORD ([CHNID], [MON], [TUE], [WED], [THU], [FRI], [SAT], [SUN])"
                " values (?, ?, ?, ?, ?, ?, ?, ?)",
                {ch.exportID, day[kMonday], day[kTuesday], day[kWednesday], day[kThursday], day[kFriday],
                 day[kSaturday], day[kSunday]});
        }
    }

    for (GROUP_INFO* group = g_GroupList ? g_GroupList->next : nullptr; group; group = group->next) {
        int groupId =
            insert("insert into MAINGROUP ([NAME], [SPLIT]) values (?, ?)", {group->NAME, group->SPLIT});
        for (const GROUP_MEMBER& m : group->members) {
            // A place whose channel is gone has no row to refer to.
            if (m.ID == -1 || !IsValidIndex(m.device) || !IsValidIndex(m.channel)) continue;
            const CHANNEL_INFO& ch = g_DeviceTable[m.device].channels[m.channel];
            if (!ch.loaded) continue;
            run("insert into SUBGROUP ([GROUPID], [CHNID], [SCREEN]) values (?, ?, ?)",
                {groupId, ch.exportID, m.screen});
        }
    }

    const SYSTEM_SETTINGS& s = g_SystemSettings;
    std::string disk;
    for (int flag : s.DISK) disk.push_back(flag == 1 ? '1' : '0');
    run("update SYSTERM set [RECLEN] = ?, [ROTALEN] = ?, [ALARMLEN] = ?, [COVER] = ?, [PLANREC] = ?, "
        "[PREREC] = ?,"
        " [SCREEN] = ?, [DISK] = ?, [PHOTOTYPE] = ?, [PHOTOPATH] = ?, [ENABLETIME] = ?, [CHECKTIME] = ?,"
        " [LOGMONTH] = ?, [RECTYPE] = ?, [DISKREMAIN] = ?, [SHOWMODE] = ?, [PRODUCT] = ?, [VERSION] = ?, "
        "[USER] = ?,"
        " [CONNECT] = ?, [RECSTREAM] = ?, [AUTOMATIC] = ?, [REMEMBER] = ?"
        " where rowid = (select min(rowid) from SYSTERM)",
        {s.RECLEN,
         s.ROTALEN,
         s.ALARMLEN,
         s.COVER,
         s.PLANREC,
         s.PREREC,
         s.SCREEN[0] + 10 * s.SCREEN[1] + 100 * s.SCREEN[2],
         disk,
         s.PHOTOTYPE,
         s.PHOTOPATH,
         s.ENABLETIME,
         std::to_string(s.CHECKTIME) + "\n",
         s.LOGMONTH,
         s.RECTYPE,
         s.DISKREMAIN,
         s.SHOWMODE,
         s.PRODUCT,
         s.VERSION,
         s.USER,
         s.CONNECT,
         s.RECSTREAM,
         s.AUTOMATIC,
         s.REMEMBER});

    if (!ok) {
        trans.Abandon();
        return false;
    }
    return trans.Commit();
}

int CDataStore::ExportConfig(const std::string& path) {
    CDbConnection target;
    if (!target.Open(MakeConnectionString(path))) return -1;
    return ExportTo(&target, false) ? 0 : -1;
}

int CDataStore::ImportConfig(const std::string& path) {
    CDbConnection file;
    if (!file.Open(MakeConnectionString(path))) return -1;
    {
        CDbRecordset rs(&file);
        rs.Open("select [PRODUCT] from SYSTERM order by rowid");
        if (rs.IsEOF() || rs.GetWideText("PRODUCT") != kProductWord) return -1;
    }
    if (!m_conn) return -1;
    // Writes from other threads are held back (log and file rows) or refused while the database is
    // replaced.
    if (!TrySetWriteGuard()) return -2;
    // Threads that read the mirrors wait until they hold the result. Taken before the connection's
    // lock, in the order those threads take both.
    std::unique_lock mirrors(MirrorLock());

    // The new configuration goes into a copy of the database, which replaces it only when complete.
    // The connection's lock is held from the copy to the replacement: a writer that passed the write
    // guard just before it was set waits and then writes into the new file, instead of into the old one
    // after it was copied.
    std::string copy = m_dbPath + ".import";
    auto held = m_conn->Lock();
    // What a crashed import left (its hot journal would be played back into the new copy).
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(copy + suffix, ec);
    bool ok = false;
    if (std::filesystem::copy_file(m_dbPath, copy, ec)) {
        CDbConnection target;
        if (target.Open(MakeConnectionString(copy))) {
            ReloadMirrorsFrom(&file);
            ok = ExportTo(&target, true);
        }
    }
    file.Close();
    if (ok) {
        m_conn->Close();
        ok = ReplaceDatabaseFile(copy);
    }
    std::filesystem::remove(copy, ec);
    held.unlock();
    // The mirrors always end as the database now is: the imported configuration, or the old one.
    ReloadMirrorsFrom(m_conn.get());
    mirrors.unlock();
    ClearWriteGuard();
    return ok ? 0 : -1;
}

bool CDataStore::ReplaceDatabaseFile(const std::string& copy) {
    // The previous file keeps a second name until the new one has opened: a crash in between leaves
    // either file complete under the database's name.
    const std::string previous = m_dbPath + ".previous";
    std::error_code ec;
    std::filesystem::remove(previous, ec);
    std::filesystem::create_hard_link(m_dbPath, previous, ec);
    if (ec) {
        ec.clear();
        std::filesystem::copy_file(m_dbPath, previous, ec);
    }
    if (!ec && std::rename(copy.c_str(), m_dbPath.c_str()) == 0 && ReopenDatabase()) {
        std::filesystem::remove(previous, ec);
        return true;
    }
    // Back to the previous file, so that the store keeps a working database; the import has failed.
    if (!ec) {
        m_conn->Close();
        std::rename(previous.c_str(), m_dbPath.c_str());
    }
    std::filesystem::remove(previous, ec);  // left when it was a second name of the same file
    ReopenDatabase();
    return false;
}
