// What the live-view tree shows: item kinds, images and labels and the context menu of each item (the
// area -> device -> channel structure is the client's one tree builder, client/shell/area_tree.h). The
// widget keeps a (device, channel) -> item map and only draws what this decides.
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
    bool channelWanted = false;  // not open, but being connected or waiting to be tried again
};
std::vector<MenuEntry> menuFor(TreeKind kind, const MenuContext& ctx);

// The value a tree command passes on (1 for main stream, arm and auto adjust).
inline int CommandValue(int command) { return command == 8050 || command == 8052 || command == 8058 ? 1 : 0; }

}  // namespace liveview
