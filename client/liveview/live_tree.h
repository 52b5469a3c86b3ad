// What the live-view tree shows: the area -> device -> channel structure, item images and labels, the
// context menu of each item and the devices an area command reaches. The widget keeps a
// (device, channel) -> item map and only draws what this decides.
#pragma once

#include <string>
#include <vector>

#include "channel_labels.h"

namespace liveview {

// Item data of the tree items.
inline constexpr int kDeviceData = 1000, kChannelData = 2000, kScreenData = 30000, kMemberData = 100;

enum class TreeKind { Area, Device, Channel, Screen, Group, Member, Other };
TreeKind KindOfItemData(int itemData, bool groupMode);

// Images of the 13-image strip.
inline int DeviceImage(int setAlarm) { return setAlarm ? 2 : 1; }
int ChannelImage(int deviceType, bool open, bool recording, bool alarm);

// A channel item's label after a state change: list mode the channel name, group mode the member
// label, then "[T]" and "[S]".
struct ChannelLabelInput {
    DeviceText device;
    std::wstring_view channelName;
    int channel = 0;
    bool talkOn = false, soundOn = false;
};
std::wstring TreeChannelLabel(const ChannelLabelInput& in, bool groupMode);

// The area/device/channel structure in list mode.
struct TreeArea {
    int id = 0, parent = 0;
    std::wstring name;
};
struct TreeDevice {
    int slot = 0, area = 0, setAlarm = 0, type = 0;
    std::wstring host, name;
    int port = 0;
    std::vector<std::wstring> channels;  // names of channels 0..CHNM-1 ("" = unnamed)
};
struct TreeNode {
    int itemData = 0;
    int parentIndex = -1;  // index into the node list, -1 for the root
    std::wstring label;
    int image = 0;
};
struct TreeBuild {
    std::vector<TreeNode> nodes;
    std::vector<int> resetParents;  // areas whose parent was not placed before them: moved to the root
};
// Areas in list order (the root area ID 0 is skipped), devices in slot order; a device whose area is not
// placed is left out.
TreeBuild BuildListTree(const std::vector<TreeArea>& areas, const std::vector<TreeDevice>& devices);

// Device slots an area command reaches: the area's devices and those of its sub-areas, recursively.
std::vector<int> targetsFor(int areaId, const std::vector<TreeArea>& areas, const std::vector<TreeDevice>& devices);

// Context menu entries; id 0 is a separator.
struct MenuEntry {
    int id = 0;
    std::wstring text;
    bool checked = false;
    bool operator==(const MenuEntry&) const = default;
};
struct MenuContext {
    bool singleStream = true;  // SHOWMODE 0: stream entries shown
    int setAlarm = 0;          // device items
    bool channelOpen = false, manualRecord = false, mainStream = true, autoAdjust = false;  // channel items
};
std::vector<MenuEntry> menuFor(TreeKind kind, const MenuContext& ctx);

// The value a tree command passes on (1 for main stream, arm and auto adjust).
inline int CommandValue(int command) { return command == 8050 || command == 8052 || command == 8058 ? 1 : 0; }

}  // namespace liveview
