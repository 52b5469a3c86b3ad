#pragma once
// What the group page shows of a group and which window edits it allows.
#include <string>
#include <vector>

#include "client/store/store_types.h"

inline constexpr int kMaxGroupsShown = 20;
// The split numbers of the group dialog, in list order, with their texts.
inline constexpr int kSplitValues[6] = {1, 4, 6, 8, 9, 16};
inline constexpr const char* kSplitTexts[6] = {"One Pic", "Four Pic", "Six Pic", "Eight Pic", "Nine Pic", "Sixteen Pic"};
// The entry of a split number; 0 when none matches.
int SplitEntry(int split);

// The groups of the list (without its head), at most 20.
std::vector<const GROUP_INFO*> ShownGroups(const GROUP_INFO* list);
// "NAME[<Window number:>SPLIT]".
std::wstring GroupItemText(const GROUP_INFO& group, const std::wstring& windowNumberText);

struct GroupWindowRow {
    std::wstring number;   // "01".."16"
    std::wstring channel;  // "NAME[HOST:PORT]-Channel nn", or empty
    bool member = false;
};
// One row per window of the split (at most 16).
std::vector<GroupWindowRow> GroupWindowRows(const GROUP_INFO& group, const DEVICE_INFO* devices);
bool IsGroupMember(const GROUP_MEMBER& m);

// "up" on row r swaps r and r - 1; "down" swaps r and r + 1. Both need a row that holds a member.
bool CanMoveUp(const GROUP_INFO& copy, int row);
bool CanMoveDown(const GROUP_INFO& copy, int row);

// ">>" with the channel-tree item of `channelData` under the device item of `deviceData`.
enum class AddToGroupCheck { kNothing, kGrouped, kAdd };
AddToGroupCheck CheckAddToGroup(int channelData, int deviceData, const DEVICE_INFO* devices);
