// Tables MAINGROUP and SUBGROUP (groups), CURSCREEN and MAIN_FRAME (layout), MAINMAP and SUBMAP (e-maps).
#include "client/store/data_store.h"
#include "client/store/store_util.h"

using namespace store;

namespace {

// The search starts behind the head node, so the head's own ID is never compared and a list
// holding just a head finds nothing.
GROUP_INFO* FindGroup(int id) {
    for (GROUP_INFO* node = g_GroupList ? g_GroupList->next : nullptr; node; node = node->next)
        if (node->ID == id) return node;
    return nullptr;
}

// Takes over the node, which DeleteGroup later frees. FindGroup and DeleteGroup both start behind
// the head, so a head node has to exist beforehand for the appended group to be reachable. Adding
// at the tail keeps the order of the calls, which for a load is ID order.
void AppendGroup(GROUP_INFO* node) {
    GROUP_INFO* last = g_GroupList;
    while (last && last->next) last = last->next;
    if (last)
        last->next = node;
    else
        g_GroupList = node;
}

// Both fields count: a place whose row was loaded but whose channel was not found has an ID and no
// device. It is still taken, and treating it as free would put a second row on the same SCREEN.
bool IsEmptyPlace(const GROUP_MEMBER& m) {
    return m.ID == -1 && m.device == -1;
}

// Has to hold before a member's indexes are used on g_DeviceTable, since a member can exist
// without a channel.
bool HasChannel(const GROUP_MEMBER& m) {
    return IsValidIndex(m.device) && IsValidIndex(m.channel);
}

// "%s:%d-C%d (%s)" of a member's channel; empty for a place that shows no channel.
std::wstring MemberSource(const GROUP_MEMBER& m, bool withName = true) {
    if (!HasChannel(m)) return std::wstring();
    const DEVICE_INFO& d = g_DeviceTable[m.device];
    // Channels count from 0 in memory and from 1 in text: HOST "cam", PORT 8000 and channel 2 give
    // "cam:8000-C3".
    std::wstring text = std::wstring(d.HOST) + L":" + Num(d.PORT) + L"-C" + Num(m.channel + 1);
    if (withName && d.NAME[0] != L'\0') text += std::wstring(L" (") + d.NAME + L")";
    return text;
}

// The slot and index of the loaded channel whose row ID is `id`.
bool FindChannel(int id, int* device, int* channel) {
    for (int s = 0; s < kMaxDevices; ++s) {
        if (!IsSlotUsed(g_DeviceTable[s])) continue;
        for (int c = 0; c < kMaxChannels; ++c) {
            const CHANNEL_INFO& ch = g_DeviceTable[s].channels[c];
            if (ch.loaded && ch.ID == id) {
                *device = s;
                *channel = c;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- groups

int CDataStore::LoadGroups() {
    // The busy check sits here and not in LoadGroupsFrom, which works on whatever connection it is
    // handed and turns a null one into -1.
    if (IsDatabaseBusy()) return -2;
    return LoadGroupsFrom(m_conn.get());
}

// The device table has to be filled first, because members are matched to channels through
// FindChannel. Nothing is cleared beforehand: a second call would append the same groups again.
int CDataStore::LoadGroupsFrom(CDbConnection* conn) {
    if (!conn) return -1;
    CDbRecordset groups(conn);
    if (!groups.Open("select [ID], [NAME], [SPLIT] from MAINGROUP order by [ID]")) return -1;
    for (; !groups.IsEOF(); groups.MoveNext()) {
        auto* node = new GROUP_INFO();
        node->ID = groups.GetInt("ID");
        CopyWide(node->NAME, groups.GetWideText("NAME").c_str());
        node->SPLIT = groups.GetInt("SPLIT");
        CDbRecordset rs(conn);
        rs.Open("select [ID], [CHNID], [SCREEN] from SUBGROUP where [GROUPID] = ? order by [ID]", 1,
                {node->ID});
        for (; !rs.IsEOF(); rs.MoveNext()) {
            int place = rs.GetInt("SCREEN");
            if (place < 0 || place >= kGroupPlaces) continue;  // a group has 16 places only
            GROUP_MEMBER& m = node->members[place];
            // If two rows name the same SCREEN, the one with the higher ID wins. The reset keeps
            // the earlier row's device and channel from lingering when the later row's channel is
            // not found.
            m = GROUP_MEMBER();
            m.screen = place;
            // The row ID is kept even if the channel is not found below, so the place stays taken
            // and RemoveGroupMember can still delete its row.
            m.ID = rs.GetInt("ID");
            int device, channel;
            if (FindChannel(rs.GetInt("CHNID"), &device, &channel)) {
                m.device = device;
                m.channel = channel;
                g_DeviceTable[device].channels[channel].grouped = 1;
            }
        }
        AppendGroup(node);
    }
    return 0;
}

// The first argument is ignored. Just NAME and SPLIT are taken from the group, not its members,
// and the new ID is not handed back: it is found in the node added to g_GroupList.
int CDataStore::AddGroup(int, const GROUP_INFO* group) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !group) return -1;
    int64_t id = m_conn->InsertAndGetId("insert into MAINGROUP ([NAME], [SPLIT]) values (?, ?)",
                                        {group->NAME, group->SPLIT});
    if (id < 0) return -1;  // no node for a group that has no row
    auto* node = new GROUP_INFO();
    node->ID = static_cast<int>(id);
    CopyWide(node->NAME, group->NAME);
    node->SPLIT = group->SPLIT;
    AppendGroup(node);
    LogChange("Add Group", UiText("User"),
              UiText("Group Name:") + group->NAME + L" " + UiText("Split Number:") + Num(group->SPLIT));
    return 0;
}

// Both id and group->ID have to name the same group: the member rows are deleted by id, while the
// group's row and its node are found by group->ID.
int CDataStore::ModifyGroup(int id, const GROUP_INFO* group) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (id < 0 || !group) return -1;
    std::wstring oldName;
    int oldSplit = 0;
    {
        // The former name and split are read before the update overwrites them, as the log line
        // needs both. The block ends the recordset before the transaction begins.
        CDbRecordset rs(m_conn.get());
        rs.Open("select [NAME], [SPLIT] from MAINGROUP where [ID] = ?", 1, {group->ID});
        oldName = rs.GetWideText("NAME");
        oldSplit = rs.GetInt("SPLIT");
    }
    bool splitChanged = oldSplit != group->SPLIT;
    GROUP_INFO* node = FindGroup(group->ID);
    // For a loaded group the split in memory decides, not the stored one, since it is the node's
    // members that are kept or emptied below.
    if (node) splitChanged = node->SPLIT != group->SPLIT;
    {
        // A changed split drops all members, also when it grows, say from 4 to 9. The new split
        // and the deletion are committed together, and the node is touched only after that, so a
        // failure leaves memory as it was.
        CTransaction trans(m_conn.get());
        if (!m_conn->Execute("update MAINGROUP set [NAME] = ?, [SPLIT] = ? where [ID] = ?",
                             {group->NAME, group->SPLIT, group->ID}) ||
            (splitChanged && !m_conn->Execute("delete from SUBGROUP where [GROUPID] = ?", {id})) ||
            !trans.Commit())
            return -1;
    }
    if (node) {
        CopyWide(node->NAME, group->NAME);
        if (splitChanged) {
            // The copy preserves the old member list, which RefreshGroupedFlags still needs once
            // the places have been emptied.
            GROUP_INFO former = *node;
            node->SPLIT = group->SPLIT;
            for (auto& m : node->members) m = GROUP_MEMBER();
            RefreshGroupedFlags(former);
        }
    }
    // Reads like "Gate:4->Yard:9", former name and split first.
    LogChange("Modify Group", UiText("User"),
              oldName + L":" + Num(oldSplit) + L"->" + group->NAME + L":" + Num(group->SPLIT));
    return 0;
}

int CDataStore::DeleteGroup(int id) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (id < 0) return -1;
    // The row goes first: if that fails, the list is left untouched.
    if (!m_conn->Execute("delete from MAINGROUP where [ID] = ?", {id})) return -1;
    std::wstring name;
    // Walks with the predecessor so that the match can be unlinked; the head itself is never
    // removed.
    for (GROUP_INFO* prev = g_GroupList; prev && prev->next; prev = prev->next) {
        if (prev->next->ID != id) continue;
        GROUP_INFO* node = prev->next;
        name = node->NAME;
        prev->next = node->next;
        // Runs after the unlinking, when the list no longer holds the group, but before the
        // delete, because it reads the node's members.
        RefreshGroupedFlags(*node);
        delete node;
        break;
    }
    LogChange("Remove Group", UiText("Group Name:") + name, L"");
    return 0;
}

int CDataStore::AddGroupMember(int groupID, GROUP_MEMBER* member) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    GROUP_INFO* group = groupID < 0 ? nullptr : FindGroup(groupID);
    if (!group || !member) return -1;
    // Just the places the split shows are searched, and the first gap is filled: with a split of 4
    // and places 0 and 1 taken, the member gets place 2. A full group, or a split of 0, leaves
    // place at -1 and is refused below.
    int places = std::min(group->SPLIT, kGroupPlaces), place = -1;
    for (int p = 0; p < places && place < 0; ++p)
        if (IsEmptyPlace(group->members[p])) place = p;
    if (place < 0 || !HasChannel(*member)) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[member->device].channels[member->channel];
    // CHNID holds the channel's row ID, not its slot or index; LoadGroupsFrom turns it back into
    // both with FindChannel.
    int64_t id = m_conn->InsertAndGetId(
        "insert into SUBGROUP ([GROUPID], [CHNID], [SCREEN]) values (?, ?, ?)", {groupID, ch.ID, place});
    if (id < 0) return -1;
    // The caller's member receives its row ID and place too, before it is copied into the group.
    member->ID = static_cast<int>(id);
    member->screen = place;
    group->members[place] = *member;
    ch.grouped = 1;
    LogChange("Add the child group", MemberSource(*member, false), UiText("Add to Group") + group->NAME);
    return 0;
}

int CDataStore::SwapGroupMembers(int groupID, int placeA, int placeB) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    GROUP_INFO* group = groupID < 0 ? nullptr : FindGroup(groupID);
    // The bound is the full number of places, not the group's split as in AddGroupMember.
    if (!group || placeA < 0 || placeA >= kGroupPlaces || placeB < 0 || placeB >= kGroupPlaces) return -1;
    GROUP_MEMBER leaving = group->members[placeA];
    // Here a is what will stand in placeA and b what will stand in placeB. Working on copies
    // leaves the group unchanged if the transaction fails.
    GROUP_MEMBER a = group->members[placeB], b = group->members[placeA];  // after the swap
    if (!IsEmptyPlace(a)) a.screen = placeA;
    if (!IsEmptyPlace(b)) b.screen = placeB;
    {
        store::CTransaction trans(m_conn.get());
        // An ID of -1 has no row to update, so moving a member to an empty place writes one row. A
        // member whose channel was not found still has a row and moves like the others.
        if ((a.ID != -1 &&
             !m_conn->Execute("update SUBGROUP set [SCREEN] = ? where [ID] = ?", {placeA, a.ID})) ||
            (b.ID != -1 &&
             !m_conn->Execute("update SUBGROUP set [SCREEN] = ? where [ID] = ?", {placeB, b.ID})) ||
            !trans.Commit())
            return -1;
    }
    group->members[placeA] = a;
    group->members[placeB] = b;
    // The entry speaks of the member that stood in placeA: swapping 2 with 5 logs "Move Down", 5
    // with 2 "Move Up". Equal places log nothing.
    if (placeA != placeB)
        LogChange(
            "Mobile the child group", MemberSource(leaving),
            UiText("Group Name:") + group->NAME + L" " + UiText(placeB > placeA ? "Move Down" : "Move Up"));
    return 0;
}

int CDataStore::RemoveGroupMember(int groupID, int place) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    GROUP_INFO* group = groupID < 0 ? nullptr : FindGroup(groupID);
    if (!group || place < 0 || place >= kGroupPlaces) return -1;
    // A copy, because the place is reset before the flag refresh and the log entry use the member.
    GROUP_MEMBER removed = group->members[place];
    if (removed.ID != -1 && !m_conn->Execute("delete from SUBGROUP where [ID] = ?", {removed.ID})) return -1;
    group->members[place] = GROUP_MEMBER();
    // The flag is not simply set to 0: AddGroupMember does not refuse a channel that already sits
    // in another place or group.
    RefreshGroupedFlag(removed.device, removed.channel);
    LogChange("Remove the child group", MemberSource(removed), UiText("Out of the group:") + group->NAME);
    return 0;
}

// ---------------------------------------------------------------- screen and window layout

int CDataStore::LoadCurrentScreen(int panes[16], int* split) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !panes || !split) return -1;
    CDbRecordset rs(m_conn.get());
    // The first row by rowid is the one SaveCurrentScreen updates. Pane 0 is column S1 and pane 15
    // is S16.
    rs.Open("select * from CURSCREEN order by rowid");
    for (int i = 0; i < 16; ++i) panes[i] = rs.GetInt("S" + std::to_string(i + 1));
    *split = rs.GetInt("SCREEN");
    return 0;
}

int CDataStore::SaveCurrentScreen(int pane, int value) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (pane < -1 || pane > 15) return -1;
    // A column name cannot be a bound parameter, so it is built into the statement; the range
    // check above limits it to SCREEN (pane -1) and S1 to S16.
    std::string column = pane == -1 ? "SCREEN" : "S" + std::to_string(pane + 1);
    if (!m_conn->Execute(
            "update CURSCREEN set [" + column + "] = ? where rowid = (select min(rowid) from CURSCREEN)",
            {value}))
        return -1;
    return 0;
}

int CDataStore::LoadMainFrameLayout(MAIN_FRAME_LAYOUT* layout) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !layout) return -1;
    CDbRecordset rs(m_conn.get());
    rs.Open("select * from MAIN_FRAME order by rowid");
    if (rs.GetRecordCount() != 0) {
        layout->LEFT_BAR = rs.GetInt("LEFT_BAR");
        layout->BOTTOM_BAR = rs.GetInt("BOTTOM_BAR");
        layout->CTRL_SHOW = rs.GetInt("CTRL_SHOW");
        return 0;
    }
    // SaveMainFrameLayout only updates, so an empty table needs this row for later saves to have
    // something to change. The caller gets the same defaults.
    m_conn->Execute("insert into MAIN_FRAME ([LEFT_BAR], [BOTTOM_BAR], [CTRL_SHOW]) values (1, 1, -1)");
    *layout = {1, 1, -1};
    return 0;
}

int CDataStore::SaveMainFrameLayout(const MAIN_FRAME_LAYOUT* layout) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !layout) return -1;
    // The lowest rowid is the row LoadMainFrameLayout reads.
    if (!m_conn->Execute("update MAIN_FRAME set [LEFT_BAR] = ?, [BOTTOM_BAR] = ?, [CTRL_SHOW] = ?"
                         " where rowid = (select min(rowid) from MAIN_FRAME)",
                         {layout->LEFT_BAR, layout->BOTTOM_BAR, layout->CTRL_SHOW}))
        return -1;
    return 0;
}

// ---------------------------------------------------------------- e-maps

int CDataStore::LoadMaps() {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    CDbRecordset rs(m_conn.get());
    rs.Open("select [ID], [NAME], [PATH] from MAINMAP order by [ID]");
    for (; !rs.IsEOF(); rs.MoveNext()) {
        MAP_INFO map;
        map.ID = rs.GetInt("ID");
        CopyWide(map.NAME, rs.GetWideText("NAME").c_str());
        CopyWide(map.PATH, rs.GetWideText("PATH").c_str());
        // Appended without clearing, so the caller has to empty g_MapList before loading again.
        // AddMap, ModifyMap and DeleteMap change the table alone and leave this list to the
        // caller.
        g_MapList.push_back(map);
    }
    return 0;
}

int CDataStore::AddMap(MAP_INFO* map) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !map) return -1;
    // Held across the lookup and the insert, so that no other user of the connection gets in
    // between them.
    auto lock = m_conn->Lock();
    CDbRecordset rs(m_conn.get());
    rs.Open("select [ID] from MAINMAP where [ID] = ?", 1, {map->ID});
    // A map already stored counts as success and its row is not changed; ModifyMap does that.
    if (!rs.IsEOF()) return 0;
    int64_t id =
        m_conn->InsertAndGetId("insert into MAINMAP ([NAME], [PATH]) values (?, ?)", {map->NAME, map->PATH});
    if (id < 0) return -1;
    // The database chooses the ID, replacing whatever the caller's map carried.
    map->ID = static_cast<int>(id);
    return 0;
}

int CDataStore::ModifyMap(const MAP_INFO* map) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !map) return -1;
    if (!m_conn->Execute("update MAINMAP set [NAME] = ?, [PATH] = ? where [ID] = ?",
                         {map->NAME, map->PATH, map->ID}))
        return -1;
    return 0;
}

int CDataStore::DeleteMap(int id) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (!m_conn->Execute("delete from MAINMAP where [ID] = ?", {id})) return -1;
    return 0;
}

int CDataStore::AddMapChannel(const MAP_CHANNEL* entry) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !entry) return -1;
    // Row IDs are stored, not the entry's device and channel indexes, which LoadMapChannels works
    // out anew from the device table.
    if (!m_conn->Execute(
            "insert into SUBMAP ([MAPID], [DEVID], [CHNID], [LEFT], [TOP]) values (?, ?, ?, ?, ?)",
            {entry->MAPID, entry->DEVID, entry->CHNID, entry->LEFT, entry->TOP}))
        return -1;
    return 0;
}

int CDataStore::LoadMapChannels(int mapID) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    CDbRecordset rs(m_conn.get());
    // Entries are added to g_MapChannelList without clearing it, and the devices have to be loaded
    // before, or the icons stay without a channel.
    rs.Open("select * from SUBMAP where [MAPID] = ? order by rowid", 1, {mapID});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        MAP_CHANNEL entry;
        entry.MAPID = rs.GetInt("MAPID");
        entry.DEVID = rs.GetInt("DEVID");
        entry.CHNID = rs.GetInt("CHNID");
        entry.LEFT = rs.GetInt("LEFT");
        entry.TOP = rs.GetInt("TOP");
        // An icon of a deleted device or channel keeps -1 (not slot 0, channel 0) so it opens nothing.
        for (int s = 0; s < kMaxDevices && entry.device < 0; ++s) {
            const DEVICE_INFO& d = g_DeviceTable[s];
            if (!IsSlotUsed(d) || d.ID != entry.DEVID) continue;
            for (int c = 0; c < kMaxChannels; ++c) {
                // Device and channel are set together, so a device found without its channel
                // leaves both at -1.
                if (d.channels[c].loaded && d.channels[c].ID == entry.CHNID) {
                    entry.device = s;
                    entry.channel = c;
                    break;
                }
            }
        }
        g_MapChannelList.push_back(entry);
    }
    return 0;
}

int CDataStore::MoveMapChannel(const MAP_CHANNEL* entry) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !entry) return -1;
    // Moves one row, the oldest by rowid, even if the same channel was placed on the map more than
    // once.
    if (!m_conn->Execute(
            "update SUBMAP set [LEFT] = ?, [TOP] = ? where rowid = (select min(rowid) from SUBMAP"
            " where [MAPID] = ? and [DEVID] = ? and [CHNID] = ?)",
            {entry->LEFT, entry->TOP, entry->MAPID, entry->DEVID, entry->CHNID}))
        return -1;
    return 0;
}

int CDataStore::DeleteMapChannel(const MAP_CHANNEL* entry) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn || !entry) return -1;
    // Unlike MoveMapChannel, this takes every row of the channel on that map, so duplicate icons
    // go together.
    if (!m_conn->Execute("delete from SUBMAP where [MAPID] = ? and [DEVID] = ? and [CHNID] = ?",
                         {entry->MAPID, entry->DEVID, entry->CHNID}))
        return -1;
    return 0;
}
