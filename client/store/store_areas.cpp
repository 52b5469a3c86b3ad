// Table AREA and its mirror g_AreaList.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "client/store/data_store.h"
#include "client/store/store_util.h"

using namespace store;

namespace {

AREA_INFO* LastArea() {
    AREA_INFO* last = g_AreaList;
    while (last && last->next) last = last->next;
    return last;
}

void AppendArea(AREA_INFO* node) {
    if (AREA_INFO* last = LastArea())
        last->next = node;
    else
        g_AreaList = node;
}

}  // namespace

AREA_INFO* FindArea(int id) {
    for (AREA_INFO* node = g_AreaList; node; node = node->next)
        if (node->ID == id) return node;
    return nullptr;
}

int CDataStore::LoadAreas() {
    if (IsDatabaseBusy()) return -2;
    return LoadAreasFrom(m_conn.get());
}

int CDataStore::LoadAreasFrom(CDbConnection* conn) {
    if (!conn) return -1;
    CDbRecordset rs(conn);
    if (!rs.Open("select [ID], [P_ID], [NAME] from AREA order by [ID]")) return -1;
    std::vector<AREA_INFO*> rows;
    std::set<int> ids;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        auto* node = new AREA_INFO();
        node->ID = rs.GetInt("ID");
        node->parentID = rs.GetInt("P_ID");
        CopyWide(node->NAME, rs.GetWideText("NAME").c_str());
        rows.push_back(node);
        ids.insert(node->ID);
    }
    // Parents before children, whatever their IDs, so the trees that walk the list in order find
    // every parent's item before its children. Areas whose parent is missing keep their place.
    std::set<int> placed = {0};
    while (!rows.empty()) {
        bool progress = false;
        for (auto it = rows.begin(); it != rows.end();) {
            AREA_INFO* node = *it;
            if (placed.count(node->parentID) || !ids.count(node->parentID) || node->parentID == node->ID) {
                AppendArea(node);
                placed.insert(node->ID);
                it = rows.erase(it);
                progress = true;
            } else {
                ++it;
            }
        }
        if (!progress) {  // a cycle of parents: keep ID order
            for (AREA_INFO* node : rows) AppendArea(node);
            rows.clear();
        }
    }
    return 0;
}

int CDataStore::AddArea(int parentID, std::wstring_view name, int* id) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    int newId = -1;
    for (int candidate = 1; candidate < 128 && newId < 0; ++candidate)
        if (!FindArea(candidate)) newId = candidate;
    if (newId < 0) return -1;
    // The node is kept only when its row was written: an area in memory alone would vanish at the
    // next start and take its devices' area with it.
    if (!m_conn->TryExecute("insert into AREA ([ID], [NAME], [P_ID]) values (?, ?, ?)",
                            {newId, name, parentID}))
        return -1;
    auto* node = new AREA_INFO();
    node->ID = newId;
    node->parentID = parentID;
    CopyWide(node->NAME, std::wstring(name).c_str());
    AppendArea(node);
    LogChange("Add Area", UiText("User"), name);
    if (id) *id = newId;
    return 0;
}

int CDataStore::ModifyArea(int id, int parentID, std::wstring_view name) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    if (!m_conn->Execute("update AREA set [NAME] = ?, [P_ID] = ? where [ID] = ?", {name, parentID, id}))
        return -1;
    std::wstring oldName;
    if (AREA_INFO* node = FindArea(id)) {
        oldName = node->NAME;
        node->parentID = parentID;
        CopyWide(node->NAME, std::wstring(name).c_str());
    }
    LogChange("Modify Area", UiText("User"), oldName + L"->" + std::wstring(name));
    return 0;
}

int CDataStore::DeleteArea(int id) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    // The root area has no row; deleting it would drop every area and device.
    if (id <= 0) return -1;
    return DeleteAreaTree(id, m_conn.get());
}

int CDataStore::DeleteAreaTree(int id, CDbConnection* connection) {
    if (!connection) return -1;
    // The whole tree first, each area once: a parent cycle (which ModifyArea can make) must not recurse
    // for ever.
    std::vector<int> tree = {id};
    for (size_t i = 0; i < tree.size(); ++i) {
        CDbRecordset rs(connection);
        rs.Open("select [ID] from AREA where [P_ID] = ? order by [ID]", 1, {tree[i]});
        for (; !rs.IsEOF(); rs.MoveNext()) {
            int child = rs.GetInt("ID");
            if (child > 0 && std::find(tree.begin(), tree.end(), child) == tree.end()) tree.push_back(child);
        }
    }
    // Children before parents, all or none: the mirrors change only when every row went.
    {
        store::CTransaction trans(connection);
        for (auto area = tree.rbegin(); area != tree.rend(); ++area)
            if (!connection->Execute("delete from AREA where [ID] = ?", {*area})) return -1;
        if (!trans.Commit()) return -1;
    }
    for (auto area = tree.rbegin(); area != tree.rend(); ++area) {
        for (AREA_INFO* prev = g_AreaList; prev && prev->next; prev = prev->next) {
            if (prev->next->ID == *area) {
                AREA_INFO* node = prev->next;
                prev->next = node->next;
                delete node;
                break;
            }
        }
        for (int slot = 0; slot < kMaxDevices; ++slot) {
            DEVICE_INFO& d = g_DeviceTable[slot];
            if (!IsSlotUsed(d) || d.AREA != *area) continue;
            EmptyGroupMembers(slot, -1);
            std::unique_lock mirrors(MirrorLock());
            ZeroDevice(&d);
        }
    }
    return 0;
}

int CDataStore::ResetAreaParent(int id) {
    if (IsDatabaseBusy()) return -2;
    if (!m_conn) return -1;
    CDbRecordset rs(m_conn.get());
    rs.Open("select [P_ID] from AREA where [ID] = ?", 1, {id});
    // An area already marked lost is not repaired (and logged) again at every start.
    if (rs.IsEOF() || rs.GetInt("P_ID") == -1) return 0;
    rs.Close();
    if (!m_conn->Execute("update AREA set [P_ID] = -1 where [ID] = ?", {id})) return -1;
    LogChange("Repair Area", UiText("Systerm"), L"", false);
    return 0;
}
