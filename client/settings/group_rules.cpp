/*
 * Holds the group page's decisions apart from its widgets: which groups and rows appear, and which
 * edits may go ahead. The functions only read the data passed in, and a row index means the same
 * as a place in the group's members.
 */
#include "client/settings/group_rules.h"

#include <algorithm>
#include <cwchar>

#include "client/shell/area_tree.h"

int SplitEntry(int split) {
    for (int i = 0; i < 6; ++i)
        if (kSplitValues[i] == split) return i;
    return 0;
}

std::vector<const GROUP_INFO*> ShownGroups(const GROUP_INFO* list) {
    std::vector<const GROUP_INFO*> shown;
    // The limit counts the collected groups, so an entry with ID -1 takes up no place.
    for (const GROUP_INFO* g = list; g && shown.size() < kMaxGroupsShown; g = g->next) {
        if (g->ID != -1) shown.push_back(g);
    }
    return shown;
}

std::wstring GroupItemText(const GROUP_INFO& group, const std::wstring& windowNumberText) {
    return std::wstring(group.NAME) + L"[" + windowNumberText + std::to_wstring(group.SPLIT) + L"]";
}

bool IsGroupMember(const GROUP_MEMBER& m) {
    return m.ID >= 0 && m.device >= 0 && m.device < kMaxDevices && m.channel >= 0 && m.channel < kMaxChannels;
}

std::vector<GroupWindowRow> GroupWindowRows(const GROUP_INFO& group, const DEVICE_INFO* devices) {
    std::vector<GroupWindowRow> rows;
    // Limits the loop to the member places, whatever SPLIT holds; a negative value gives no rows.
    const int split = std::clamp(group.SPLIT, 0, kGroupPlaces);
    for (int i = 0; i < split; ++i) {
        GroupWindowRow row;
        wchar_t text[160];
        std::swprintf(text, 160, L"%02d", i + 1);
        row.number = text;
        const GROUP_MEMBER& m = group.members[i];
        // An empty window still gets its numbered row, which keeps rows and member places in step.
        if (IsGroupMember(m)) {
            const DEVICE_INFO& d = devices[m.device];
            std::swprintf(text, 160, L"%ls[%ls:%d]-Channel %02d", d.NAME, d.HOST, d.PORT, m.channel + 1);
            row.channel = text;
            row.member = true;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool CanMoveUp(const GROUP_INFO& copy, int row) {
    const int split = std::clamp(copy.SPLIT, 0, kGroupPlaces);
    // With a split of 4, rows 1 to 3 can move up; the target window may be empty.
    return row >= 1 && row < split && IsGroupMember(copy.members[row]);
}

bool CanMoveDown(const GROUP_INFO& copy, int row) {
    const int split = std::clamp(copy.SPLIT, 0, kGroupPlaces);
    // With a split of 4, rows 0 to 2 can move down.
    return row >= 0 && row + 1 < split && IsGroupMember(copy.members[row]);
}

AddToGroupCheck CheckAddToGroup(int channelData, int deviceData, const DEVICE_INFO* devices) {
    if (channelData < kChannelItemBase) return AddToGroupCheck::kNothing;
    const int slot = deviceData - kDeviceItemBase;
    const int channel = channelData - kChannelItemBase;
    if (slot < 0 || slot >= kMaxDevices || channel < 0 || channel >= kMaxChannels) return AddToGroupCheck::kNothing;
    // The ranges are checked first because the slot indexes the table here.
    if (!IsSlotUsed(devices[slot])) return AddToGroupCheck::kNothing;
    return devices[slot].channels[channel].grouped == 1 ? AddToGroupCheck::kGrouped : AddToGroupCheck::kAdd;
}
