#pragma once
// The area / device / channel tree of every page that lists them (live view, playback, the settings
// pages), built from g_AreaList and g_DeviceTable as plain nodes; a page turns the nodes into its own
// tree items and chooses the device labels and images through DeviceTreeOptions.
//
// Item data: an area carries its ID (1..127), a device 1000 + its slot, a channel 2000 + its index.
// Images come from the 16 x 16 strip of skin bitmap 302: 0 area, 1 device (2 armed), TYPE * 5 + 3 channel.
#include <string>
#include <vector>

#include "client/store/channel_texts.h"  // DefaultChannelName
#include "client/store/store_types.h"

inline constexpr int kDeviceItemBase = 1000;
inline constexpr int kChannelItemBase = 2000;
inline constexpr int kTreeStripBitmap = 302;
inline constexpr int kImageArea = 0;
inline constexpr int kImageDevice = 1;
inline constexpr int kImageArmedDevice = 2;
inline constexpr int ChannelImage(int type) {
    return type * 5 + 3;
}

enum class TreeItemKind { kArea, kDevice, kChannel };
inline TreeItemKind KindOfItemData(int data) {
    return data >= kChannelItemBase ? TreeItemKind::kChannel
           : data >= kDeviceItemBase ? TreeItemKind::kDevice
                                     : TreeItemKind::kArea;
}

struct TreeNode {
    int data = 0;
    std::wstring text;
    int image = 0;
    std::vector<TreeNode> children;
};

enum class DeviceLabel {
    kHostPortChannels,  // "HOST:PORT Cnn" and "  (NAME)" when named (device page)
    kNameOrHostPort,    // NAME, or "HOST:PORT" when unnamed (channel, group, parameter, record trees)
};

struct DeviceTreeOptions {
    DeviceLabel label = DeviceLabel::kHostPortChannels;
    bool channels = false;  // list each device's CHNM channels under it
    // Device image 2 while the device is armed (SETALARM), else 1 (the live view's tree).
    bool armedImage = false;
    // Devices with AREA -1 at the top level (the settings pages); otherwise they are not shown.
    bool unassignedAtTop = true;
};

struct DeviceTree {
    std::vector<TreeNode> roots;
    // Areas whose parent does not exist (or that close a cycle of parents): shown at the top level, and
    // their parent must be reset once each (ApplyAreaResets).
    std::vector<int> resetAreas;
};

// Areas are placed by dependency, so one listed before its parent still lands under it; only an area
// whose parent is missing, or one area of each cycle, goes to the top level and is reset. An area already
// marked lost (parent -1) goes to the top level without a new reset. Areas outside 1..127 are not shown.
// A device goes under its area's item; AREA -1 puts it at the top level; a device whose area has no item
// is not shown.
DeviceTree BuildDeviceTree(const AREA_INFO* areas, const DEVICE_INFO* devices, const DeviceTreeOptions& options);

std::wstring DeviceItemText(const DEVICE_INFO& device, DeviceLabel label);
std::wstring ChannelItemText(const DEVICE_INFO& device, int channel);

class CDataStore;
// Calls ResetAreaParent once for each area (the row's parent becomes -1) and puts the area at the top
// level in g_AreaList (parent 0), so later fills place it there without resetting it again.
void ApplyAreaResets(CDataStore* store, const std::vector<int>& areas);

// Device slots an area command reaches: the devices of the area and of its sub-areas, recursively.
std::vector<int> DevicesWithin(const AREA_INFO* areas, const DEVICE_INFO* devices, int areaId);

// True when `area` equals `ancestor` or lies below it (parents followed, cycles stop the walk).
bool AreaWithin(int area, int ancestor);
