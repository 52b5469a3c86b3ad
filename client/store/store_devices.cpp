// Tables DEVICE, CHANNEL and RECORD and their mirror g_DeviceTable.
#include <atomic>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

#include "client/store/channel_texts.h"
#include "client/store/data_store.h"
#include "client/store/store_util.h"

using namespace store;

namespace {

// The position of a name is the day's index in plan.day. LoadDevicesFrom reads column and day by
// the same number, and WritePlanRow picks both with the constants kMonday to kSunday, so
// reordering the names would move plans to other days.
const char* const kDayColumns[kDaysPerWeek] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
// The position is the option number taken by SetChannelOption and must agree with the cases of
// OptionField. A new option also needs the 0 to 6 range in SetChannelOption widened.
const char* const kOptionColumns[] = {"STREAM",        "ALARMMD",      "ALARMINPUT", "ALARMDISCONN",
                                      "ALARMDISKFULL", "ALARMDISKERR", "AUTOADJUST"};

// Returns null for an option outside 0 to 6. SetOption tests for that; SaveChannelAlarms
// dereferences the result directly because it asks for 1 to 5 only.
int* OptionField(CHANNEL_INFO& ch, int option) {
    switch (option) {
        case 0:
            return &ch.STREAM;
        case 1:
            return &ch.ALARMMD;
        case 2:
            return &ch.ALARMINPUT;
        case 3:
            return &ch.ALARMDISCONN;
        case 4:
            return &ch.ALARMDISKFULL;
        case 5:
            return &ch.ALARMDISKERR;
        case 6:
            return &ch.AUTOADJUST;
        default:
            return nullptr;
    }
}

// The engine's alarm callbacks read the words on their own threads.
void StoreWord(int& field, int value) {
    // atomic_ref gives the plain int an atomic access, so CHANNEL_INFO stays a struct that can be
    // copied whole, as AddDevice and ModifyDevice do.
    std::atomic_ref<int>(field).store(value);
}
// The cast is needed because the atomic_ref is made over a non-const int; load only reads, so a
// const record is not changed.
int LoadWord(const int& field) {
    return std::atomic_ref<int>(const_cast<int&>(field)).load();
}

// Option 6 is folded to 0 or 1: a value of 2 is stored as 0. LoadDevicesFrom folds AUTOADJUST the
// same way, so the mirror holds the same word after a reload even though the row keeps the raw
// value.
void SetOption(CHANNEL_INFO& ch, int option, int value) {
    if (int* field = OptionField(ch, option)) StoreWord(*field, option == 6 ? (value == 1 ? 1 : 0) : value);
}

// Uses the same day text that LoadDevicesFrom puts in for an empty day column.
void SetDefaultPlan(CHANNEL_INFO& ch) {
    for (auto& day : ch.plan.day) CopyWide(day, kDefaultPlanDay);
}

// The range test must come first, since slot is then used as an index into the table.
bool UsedSlot(int slot) {
    return IsValidIndex(slot) && IsSlotUsed(g_DeviceTable[slot]);
}

// The channel count a device may have in the table.
int ChannelLimit(int chnm) {
    // Caps only the number of rows and array entries; CHNM itself is saved as given. Zero and
    // negative counts pass through, so the callers reject them beforehand.
    return chnm > kMaxChannels ? kMaxChannels : chnm;
}

}  // namespace

// The state lives in memory only: no row is written, and a busy database does not stop the call.
int CDataStore::SetChannelState(int device, int channel, int state) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return -1;
    g_DeviceTable[device].channels[channel].state = state;
    return 0;
}

// A missing connection is passed on as null: the table is then emptied and the result is -1.
int CDataStore::LoadDevices() {
    return LoadDevicesFrom(m_conn.get());
}

// Rebuilds the whole table from the given connection. Devices take slots in ID order without gaps,
// so IDs 3, 7 and 9 land in slots 0, 1 and 2, and a slot number kept from before a reload may mean
// another device afterwards. Devices beyond kMaxDevices stay in the database without a slot.
int CDataStore::LoadDevicesFrom(CDbConnection* conn) {
    for (auto& device : g_DeviceTable) ZeroDevice(&device);
    // Stays set when there is no connection or the query fails, which tells a table that could not
    // be read from one that is empty because there are no devices.
    m_devicesUnread = true;
    if (!conn) return -1;
    CDbRecordset devices(conn);
    if (!devices.Open("select * from DEVICE order by [ID]")) return -1;
    m_devicesUnread = false;
    // A channel without its plan row is loaded with the default plan, so the later channels keep
    // their indexes.
    std::string channelSql = "select a.*";
    for (const char* day : kDayColumns) channelSql += std::string(", b.[") + day + "]";
    // Joining only the plan row with the lowest rowid keeps one result row per channel. With a
    // plain join, a channel with two RECORD rows would appear twice and push every later channel
    // to a wrong index.
    channelSql +=
        " from CHANNEL a left join RECORD b on b.rowid = (select min(r.rowid) from RECORD r where r.[CHNID] "
        "= a.[ID])"
        " where a.[DEVID] = ? order by a.[ID]";
    int slot = 0;
    for (; !devices.IsEOF() && slot < kMaxDevices; devices.MoveNext()) {
        DEVICE_INFO& d = g_DeviceTable[slot++];
        d.ID = devices.GetInt("ID");
        CopyWide(d.HOST, devices.GetWideText("HOST").c_str());
        d.PORT = devices.GetInt("PORT");
        CopyWide(d.USER, devices.GetWideText("USER").c_str());
        CopyWide(d.PASS, devices.GetWideText("PASS").c_str());
        CopyWide(d.NAME, devices.GetWideText("NAME").c_str());
        d.CHNM = devices.GetInt("CHNM");
        d.AREA = devices.GetInt("AREA");
        d.TYPE = devices.GetInt("TYPE");
        d.SETALARM = devices.GetInt("SETALARM");

        CDbRecordset rs(conn);
        rs.Open(channelSql, 1, {d.ID});
        // Both the next free index and the count so far. It is tested after a row is stored: with
        // CHNM 2 and three rows, the loop ends at 2 and the third row stays in the database only.
        // A channel's index is thus its place in ID order, which ModifyDevice relies on when it
        // counts rows.
        int loaded = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CHANNEL_INFO& ch = d.channels[loaded++];
            ch.loaded = 1;
            ch.ID = rs.GetInt("ID");
            ch.STREAM = rs.GetInt("STREAM");
            ch.ALARMMD = rs.GetInt("ALARMMD");
            ch.ALARMINPUT = rs.GetInt("ALARMINPUT");
            ch.ALARMDISCONN = rs.GetInt("ALARMDISCONN");
            ch.ALARMDISKFULL = rs.GetInt("ALARMDISKFULL");
            ch.ALARMDISKERR = rs.GetInt("ALARMDISKERR");
            CopyWide(ch.NAME, rs.GetWideText("NAME").c_str());
            ch.AUTOADJUST = rs.GetInt("AUTOADJUST") == 1 ? 1 : 0;
            // The columns count from 1 and the array from 0: CRUISE[0] comes from CRUISE01,
            // CRUISE[3] from CRUISE04.
            for (int i = 0; i < 4; ++i) ch.CRUISE[i] = rs.GetInt("CRUISE0" + std::to_string(i + 1));
            ch.SCANS = rs.GetInt("SCANS");
            ch.SCANL = rs.GetInt("SCANL");
            ch.SCANR = rs.GetInt("SCANR");
            for (int day = 0; day < kDaysPerWeek; ++day) {
                std::wstring text = rs.GetWideText(kDayColumns[day]);
                CopyWide(ch.plan.day[day], text.empty() ? kDefaultPlanDay : text.c_str());
            }
            // The first row is loaded even with CHNM 0.
            if (loaded >= d.CHNM || loaded >= kMaxChannels) break;
        }
    }
    return 0;
}

// Fills in the caller's record (row IDs, start values, default plans) and copies it into the first
// free slot. The result is -2 for a busy database and also for a HOST and PORT already in the
// table; other failures give -1. After a failed write the caller's record may already hold changed
// fields, but the table is untouched.
int CDataStore::AddDevice(DEVICE_INFO* device, int* slot) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !device || device->CHNM <= 0) return -1;
    int freeSlot = -1;
    // The scan goes on past the first free slot, because a duplicate may sit behind a gap: with
    // slot 0 free and the same address in slot 1, the answer must be -2.
    for (int i = 0; i < kMaxDevices; ++i) {
        const DEVICE_INFO& d = g_DeviceTable[i];
        if (std::wcscmp(d.HOST, device->HOST) == 0 && d.PORT == device->PORT && IsSlotUsed(d)) return -2;
        if (freeSlot < 0 && !IsSlotUsed(d)) freeSlot = i;
    }
    // A full table takes no device: rows without a slot would appear only at the next start.
    if (freeSlot < 0) return -1;
    int channels = ChannelLimit(device->CHNM);
    {
        // A device goes into the table only with all its rows: one held in memory alone would vanish at
        // the next start.
        CTransaction trans(m_conn.get());
        int64_t id = m_conn->InsertAndGetId(
            "insert into DEVICE ([HOST], [PORT], [USER], [PASS], [NAME], [CHNM], [AREA], [TYPE], [SETALARM])"
            " values (?, ?, ?, ?, ?, ?, ?, ?, 0)",
            {device->HOST, device->PORT, device->USER, device->PASS, device->NAME, device->CHNM, device->AREA,
             device->TYPE});
        // A negative ID means the insert failed; the channel loop is then skipped and the block is
        // left without a commit.
        bool ok = id >= 0;
        device->ID = static_cast<int>(id);
        device->SETALARM = 0;
        for (int k = 0; k < channels && ok; ++k) {
            CHANNEL_INFO& ch = device->channels[k];
            // The values written here and the fields set below must stay equal, or the mirror
            // would differ from the row until the next load.
            int64_t chId = m_conn->InsertAndGetId(
                "insert into CHANNEL ([DEVID], [STREAM], [SCANS], [SCANL], [SCANR]) values (?, 1, 98, 91, "
                "92)",
                {device->ID});
            ok = chId >= 0 && m_conn->TryExecute("insert into RECORD ([CHNID]) values (?)", {chId});
            ch.ID = static_cast<int>(chId);
            ch.loaded = 1;
            ch.STREAM = 1;
            ch.SCANS = 98;
            ch.SCANL = 91;
            ch.SCANR = 92;
            SetDefaultPlan(ch);
        }
        if (!ok || !trans.Commit()) return -1;
    }
    {
        // The connect workers, the record scheduler and the write follow walk the table under the shared
        // side of this lock: they see the slot free or the device whole.
        std::unique_lock mirrors(MirrorLock());
        g_DeviceTable[freeSlot] = *device;
    }
    if (slot) *slot = freeSlot;
    LogChange("Add Device", DeviceSource(*device, true, false), DeviceAbout(*device));
    return 0;
}

// Edits the device in a used slot and adjusts its channel rows to the new CHNM. The database is
// changed first in one transaction; groups, the caller's record and the table follow after the
// commit. The caller's record is written to as well: it gets the slot's HOST, the device's row ID
// and the changes to added and removed channels. A result of -2 means a busy database or an
// address used by another slot.
int CDataStore::ModifyDevice(int slot, DEVICE_INFO* device) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !device || device->CHNM <= 0 || !UsedSlot(slot)) return -1;
    // HOST is never changed here (an address changes only through UpdateDeviceAddress): the slot keeps
    // the HOST its row has, whatever the caller's record says.
    CopyWide(device->HOST, g_DeviceTable[slot].HOST);
    // As HOST is the slot's own, only a new PORT can cause a clash. The slot itself is skipped, or
    // an edit that keeps the port would collide with itself.
    for (int i = 0; i < kMaxDevices; ++i) {
        const DEVICE_INFO& d = g_DeviceTable[i];
        if (i != slot && IsSlotUsed(d) && std::wcscmp(d.HOST, device->HOST) == 0 && d.PORT == device->PORT)
            return -2;
    }
    // The row ID comes from the table, so a stale ID in the caller's record cannot direct the
    // update to another device.
    int deviceId = g_DeviceTable[slot].ID;
    int channels = ChannelLimit(device->CHNM);
    // Memory follows only what the database took.
    std::vector<int> dropped;                      // channel indexes whose rows went
    std::vector<std::pair<int, int64_t>> created;  // channel index, new row ID
    {
        CTransaction trans(m_conn.get());
        bool ok = m_conn->Execute(
            "update DEVICE set [PORT] = ?, [USER] = ?, [PASS] = ?, [NAME] = ?, [CHNM] = ?, [AREA] = ?, "
            "[TYPE] = ?,"
            " [SETALARM] = ? where [ID] = ?",
            {device->PORT, device->USER, device->PASS, device->NAME, device->CHNM, device->AREA, device->TYPE,
             device->SETALARM, deviceId});
        CDbRecordset rs(m_conn.get());
        ok = ok && rs.Open("select [ID] from CHANNEL where [DEVID] = ? order by [ID]", 1, {deviceId});
        // Counts the rows in ID order, so its value is also the channel index. Going from 4
        // channels to 2 keeps rows 0 and 1 and drops 2 and 3; going from 2 to 4 ends the count at
        // 2, and the loop below creates 2 and 3.
        int rows = 0;
        for (; ok && !rs.IsEOF(); rs.MoveNext(), ++rows) {
            if (rows < channels) continue;
            // Surplus channels go by their own row ID, never by what the caller's record says.
            ok = m_conn->Execute("delete from CHANNEL where [ID] = ?", {rs.GetInt("ID")});
            // A row past kMaxChannels is deleted too, but it has no array entry that would need
            // clearing.
            if (rows < kMaxChannels) dropped.push_back(rows);
        }
        // Starts at the number of rows found, not at the old CHNM, so a device that had fewer rows
        // than its count said is filled up as well. After a reduction there is nothing to do here.
        for (int k = rows; ok && k < channels; ++k) {
            int64_t id =
                m_conn->InsertAndGetId("insert into CHANNEL ([DEVID], [STREAM]) values (?, 1)", {deviceId});
            ok = id >= 0 && m_conn->Execute("insert into RECORD ([CHNID]) values (?)", {id});
            created.emplace_back(k, id);
        }
        if (!ok || !trans.Commit()) return -1;
    }
    // Group places refer to a channel by slot and index, so they are emptied before the channel is
    // cleared; otherwise they would point to whatever takes that index later.
    for (int k : dropped) {
        EmptyGroupMembers(slot, k);
        ZeroChannel(&device->channels[k]);
    }
    for (const auto& [k, id] : created) {
        device->channels[k].ID = static_cast<int>(id);
        device->channels[k].loaded = 1;
    }
    device->ID = deviceId;
    {
        // Only what the edit changes is written into the table: its channels' live state belongs to the
        // engine's threads, and a copy of it taken before the edit would put back what they changed since.
        // The scheduler walks the table under the shared side of this lock.
        std::unique_lock mirrors(MirrorLock());
        DEVICE_INFO& d = g_DeviceTable[slot];
        d.PORT = device->PORT;
        d.CHNM = device->CHNM;
        d.AREA = device->AREA;
        d.TYPE = device->TYPE;
        d.SETALARM = device->SETALARM;
        CopyWide(d.USER, device->USER);
        CopyWide(d.PASS, device->PASS);
        CopyWide(d.NAME, device->NAME);
        for (int k : dropped) ZeroChannel(&d.channels[k]);
        for (const auto& [k, id] : created) {
            d.channels[k].ID = static_cast<int>(id);
            d.channels[k].loaded = 1;
        }
    }
    // The entry is built from the table, so it describes the device as it now stands.
    LogChange("Modify Device", DeviceSource(g_DeviceTable[slot], true, false), DeviceAbout(g_DeviceTable[slot]));
    return 0;
}

// Works on a copy because the other overload writes into the record it is given; the caller's
// record stays as it was.
int CDataStore::ModifyDevice(int slot, const DEVICE_INFO* device) {
    // The cast selects the non-const overload, which gives the error code for null; passing the
    // const pointer on would call this method again without end.
    if (!device) return ModifyDevice(slot, static_cast<DEVICE_INFO*>(nullptr));
    auto copy = std::make_unique<DEVICE_INFO>(*device);  // too large for the stack
    return ModifyDevice(slot, copy.get());
}

// Changes HOST and PORT together, row first; when the update fails the table keeps the old
// address. No log entry is written.
int CDataStore::UpdateDeviceAddress(int slot, std::wstring_view host, int port) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !UsedSlot(slot)) return -1;
    DEVICE_INFO& d = g_DeviceTable[slot];
    if (!m_conn->Execute("update DEVICE set [HOST] = ?, [PORT] = ? where [ID] = ?", {host, port, d.ID}))
        return -1;
    // The scheduler names a recording's folder from these two under the shared side of this lock.
    std::unique_lock mirrors(MirrorLock());
    // A string_view need not end in a zero, which CopyWide's source must have, hence the temporary
    // string.
    CopyWide(d.HOST, std::wstring(host).c_str());
    d.PORT = port;
    return 0;
}

int CDataStore::DeleteDevice(int slot) {
    if (!m_conn) return -1;
    if (IsDatabaseBusy()) return -2;
    if (!UsedSlot(slot)) return -1;
    DEVICE_INFO& d = g_DeviceTable[slot];
    if (!m_conn->Execute("delete from DEVICE where [ID] = ?", {d.ID})) return -1;
    // Must come before the slot is cleared: AddDevice reuses the first free slot, and group places
    // left behind would then show the new device's channels.
    EmptyGroupMembers(slot, -1);
    // Logged while the record is still filled, since the entry's source is taken from it.
    LogChange("Remove Device", DeviceSource(d, true, true), L"");
    // Connects that are still being tried read the row under the shared side of this lock.
    std::unique_lock mirrors(MirrorLock());
    ZeroDevice(&d);
    return 0;
}

// The channel argument chooses the mode. A valid index changes that one channel of slot `device`;
// any index out of range, such as -1, makes `device` an area ID and changes all channels of that
// area's devices. An option outside 0 to 6 writes nothing, yet the call is logged and returns 0
// unless an earlier check fails.
int CDataStore::SetChannelOption(int device, int channel, int option, int value) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    const char* column = option >= 0 && option <= 6 ? kOptionColumns[option] : nullptr;
    if (IsValidIndex(channel)) {
        if (!UsedSlot(device)) return -1;
        DEVICE_INFO& d = g_DeviceTable[device];
        CHANNEL_INFO& ch = d.channels[channel];
        int changes = 0;
        // An update that matched no row counts as a failure, so memory does not take a value that
        // would be lost at the next load.
        if (column &&
            (!m_conn->TryExecute(std::string("update CHANNEL set [") + column + "] = ? where [ID] = ?",
                                 {value, ch.ID}, &changes) ||
             changes == 0))
            return -1;
        SetOption(ch, option, value);
        // Called after the new value is in memory, so that the handler can find it there.
        if (option == 4) OnDiskFullOptionChanged(device, channel);
        LogChange("Configure alarm linkage", DeviceSource(d, true, true), L"");
        return 0;
    }
    // Every channel of the devices of area `device`.
    if (column && !m_conn->Execute(std::string("update CHANNEL set [") + column +
                                       "] = ? where [DEVID] in (select [ID] from DEVICE where [AREA] = ?)",
                                   {value, device}))
        return -1;
    // Reaches the same devices as the SQL, by area. Unlike the single channel, an area without
    // channels is no error, so the number of changed rows is not asked for.
    for (auto& d : g_DeviceTable) {
        if (!IsSlotUsed(d) || d.AREA != device) continue;
        for (auto& ch : d.channels)
            if (ch.loaded) SetOption(ch, option, value);
    }
    // Area 5 named Hall gives "Area:5 (Hall)" if UiText leaves the word untranslated; an area
    // without a name gives the number alone.
    std::wstring area = UiText("Area:") + Num(device);
    for (AREA_INFO* node = g_AreaList; node; node = node->next)
        if (node->ID == device && node->NAME[0] != L'\0') area += std::wstring(L" (") + node->NAME + L")";
    LogChange("Configure alarm linkage", area, L"");
    return 0;
}

// Saves the five alarm options in one update; STREAM and AUTOADJUST are left alone. The source may
// be any channel record, including the one in the table.
int CDataStore::SaveChannelAlarms(int device, int channel, const CHANNEL_INFO* source) {
    if (!UsedSlot(device) || !IsValidIndex(channel) || !source) return -1;
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    DEVICE_INFO& d = g_DeviceTable[device];
    CHANNEL_INFO& ch = d.channels[channel];
    // Each word is read once, so the row and the mirror get the same values even if the source
    // changes in the meantime.
    const int words[5] = {LoadWord(source->ALARMMD), LoadWord(source->ALARMINPUT), LoadWord(source->ALARMDISCONN),
                          LoadWord(source->ALARMDISKFULL), LoadWord(source->ALARMDISKERR)};
    int changes = 0;
    if (!m_conn->TryExecute(
            "update CHANNEL set [ALARMMD] = ?, [ALARMINPUT] = ?, [ALARMDISCONN] = ?, [ALARMDISKFULL] = ?,"
            " [ALARMDISKERR] = ? where [ID] = ?",
            {words[0], words[1], words[2], words[3], words[4], ch.ID}, &changes) ||
        changes == 0)
        return -1;
    // Options 1 to 5 match words 0 to 4, in the order in which the array above was filled.
    for (int option = 1; option <= 5; ++option) StoreWord(*OptionField(ch, option), words[option - 1]);
    LogChange("Configure alarm linkage", DeviceSource(d, true, true), L"");
    return 0;
}

// Writes the row by its ID and leaves the table alone; SaveChannelCruise updates the mirror.
int CDataStore::WriteChannelCruise(int channelId, int c1, int c2, int c3, int c4) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    return m_conn->Execute(
               "update CHANNEL set [CRUISE01] = ?, [CRUISE02] = ?, [CRUISE03] = ?, [CRUISE04] = ? "
               "where [ID] = ?",
               {c1, c2, c3, c4, channelId})
               ? 0
               : -1;
}

int CDataStore::SaveChannelCruise(int device, int channel, int c1, int c2, int c3, int c4) {
    if (!UsedSlot(device) || !IsValidIndex(channel)) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    // Any code other than 0, whether -1 or -2, ends the call before memory is touched.
    if (const int rc = WriteChannelCruise(ch.ID, c1, c2, c3, c4)) return rc;
    ch.CRUISE[0] = c1;
    ch.CRUISE[1] = c2;
    ch.CRUISE[2] = c3;
    ch.CRUISE[3] = c4;
    return 0;
}

// Row only, like WriteChannelCruise; the mirror is the task of SaveChannelScan.
int CDataStore::WriteChannelScan(int channelId, int scanS, int scanL, int scanR) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    return m_conn->Execute("update CHANNEL set [SCANS] = ?, [SCANL] = ?, [SCANR] = ? where [ID] = ?",
                           {scanS, scanL, scanR, channelId})
               ? 0
               : -1;
}

int CDataStore::SaveChannelScan(int device, int channel, int scanS, int scanL, int scanR) {
    if (!UsedSlot(device) || !IsValidIndex(channel)) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    if (const int rc = WriteChannelScan(ch.ID, scanS, scanL, scanR)) return rc;
    ch.SCANS = scanS;
    ch.SCANL = scanL;
    ch.SCANR = scanR;
    return 0;
}

int CDataStore::SaveChannelName(int device, int channel, std::wstring_view name) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return -1;
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    if (!m_conn->Execute("update CHANNEL set [NAME] = ? where [ID] = ?", {name, ch.ID})) return -1;
    CopyWide(ch.NAME, std::wstring(name).c_str());
    return 0;
}

// With byArea the target is an area ID, otherwise a slot. Only option 0 changes anything; other
// options return 0 without a write, though an unused slot is still refused with -1 first. No log
// entry is written.
int CDataStore::SetDeviceAlarmEnable(int target, int option, int value, bool byArea) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (!byArea) {
        if (!UsedSlot(target)) return -1;
        if (option != 0) return 0;
        DEVICE_INFO& d = g_DeviceTable[target];
        if (!m_conn->Execute("update DEVICE set [SETALARM] = ? where [ID] = ?", {value, d.ID})) return -1;
        d.SETALARM = value;
        return 0;
    }
    if (option != 0) return 0;
    if (!m_conn->Execute("update DEVICE set [SETALARM] = ? where [AREA] = ?", {value, target})) return -1;
    for (auto& d : g_DeviceTable)
        if (IsSlotUsed(d) && d.AREA == target) d.SETALARM = value;
    return 0;
}

// Updates the plan row of a channel, or creates it when there is none. Both callers hold a
// transaction, so a row inserted here does not stay behind empty if the update after it fails.
bool CDataStore::WritePlanRow(int chId, const RECORD_PLAN& plan) {
    DbParams params;
    std::string sets;
    for (int day : {kMonday, kTuesday, kWednesday, kThursday, kFriday, kSaturday, kSunday}) {
        sets += std::string(sets.empty() ? "" : ", ") + "[" + kDayColumns[day] + "] = ?";
        params.emplace_back(plan.day[day]);
    }
    // The ID belongs to the where clause, so it must follow the seven day texts: the parameters
    // are bound in order, eight in all.
    params.emplace_back(chId);
    // A channel that lost its plan row gets one, so the plan is not dropped.
    int changes = 0;
    bool ok = m_conn->TryExecute("update RECORD set " + sets + " where [CHNID] = ?", params, &changes);
    // The new row starts with its channel ID only; the same update with the same parameters then
    // fills in the days.
    if (ok && changes == 0)
        ok = m_conn->Execute("insert into RECORD ([CHNID]) values (?)", {chId}) &&
             m_conn->Execute("update RECORD set " + sets + " where [CHNID] = ?", params);
    return ok;
}

std::wstring CDataStore::PlanSource(const DEVICE_INFO& d, int channel) const {
    return ChannelLogSource(d, channel);
}

// Writes the plan to the database and logs it after the commit. The plan in g_DeviceTable is not
// changed here.
int CDataStore::SaveRecordPlan(int device, int channel, const RECORD_PLAN* plan) {
    if (IsDatabaseBusy()) return -2;
    if (!IsValidIndex(device) || !IsValidIndex(channel) || !plan || !m_conn) return -1;
    DEVICE_INFO& d = g_DeviceTable[device];
    int chId = d.channels[channel].ID;
    // A negative ID has no row. Without this test WritePlanRow would find nothing to update and
    // try to insert a plan for a channel that does not exist.
    if (chId < 0) return -1;
    {
        CTransaction trans(m_conn.get());
        if (!WritePlanRow(chId, *plan) || !trans.Commit()) return -1;
    }
    LogChange("Manual recording program to modify", PlanSource(d, channel), L"");
    return 0;
}

// Saves many plans all or none, together with their log entries. An empty list succeeds.
int CDataStore::SaveRecordPlans(const std::vector<PLAN_WRITE>& plans) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    // All entries are checked before the first write, so a bad index or a channel without a row
    // ends the call before a transaction is opened.
    for (const PLAN_WRITE& w : plans)
        if (!IsValidIndex(w.device) || !IsValidIndex(w.channel) ||
            g_DeviceTable[w.device].channels[w.channel].ID < 0)
            return -1;
    const std::wstring content = UiText("Manual recording program to modify");
    const std::wstring user = CurrentUserName();
    CTransaction trans(m_conn.get());
    for (const PLAN_WRITE& w : plans) {
        const DEVICE_INFO& d = g_DeviceTable[w.device];
        if (!WritePlanRow(d.channels[w.channel].ID, w.plan)) return -1;
        // The entry goes into the same transaction as the plan, unlike in SaveRecordPlan: if a
        // later plan fails, the entries of the earlier ones are not kept either.
        if (!InsertLogRow(m_conn.get(), LogEntryOf(2, 8, content, PlanSource(d, w.channel), user, L"")))
            return -1;
    }
    return trans.Commit() ? 0 : -1;
}
