/*
 * Turns the flat area list and the device slots into the nested nodes of a device tree, and
 * answers which devices or areas lie inside an area. BuildDeviceTree first settles every area's
 * parent, then nests the areas, then hangs devices and optional channels on them. Areas it had to
 * move to the top level are listed in resetAreas, the kind of ID list ApplyAreaResets writes back
 * to the store and the area entries. Damaged parent links, including cycles, do not keep the loops
 * here from ending.
 */
#include "client/shell/area_tree.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <map>
#include <set>

#include "client/store/data_store.h"

namespace {

constexpr int kMaxAreaId = 127;

struct AreaEntry {
    const AREA_INFO* area;
    bool placed = false;
};

// Depth first. Device nodes are not descended into, so a channel's data value is never matched.
// The pointer lasts only until a vector holding the node changes.
TreeNode* FindNode(std::vector<TreeNode>& nodes, int data) {
    for (TreeNode& n : nodes) {
        if (n.data == data) return &n;
        if (n.data < kDeviceItemBase) {
            if (TreeNode* found = FindNode(n.children, data)) return found;
        }
    }
    return nullptr;
}

}  // namespace

std::wstring DeviceItemText(const DEVICE_INFO& device, DeviceLabel label) {
    wchar_t text[128];
    if (label == DeviceLabel::kNameOrHostPort) {
        if (device.NAME[0]) return device.NAME;
        std::swprintf(text, 128, L"%ls:%d", device.HOST, device.PORT);
        return text;
    }
    // Host "cam", port 80 and 4 channels give "cam:80 C04"; the name "Gate" makes it "cam:80 C04
    // (Gate)".
    std::swprintf(text, 128, L"%ls:%d C%02d", device.HOST, device.PORT, device.CHNM);
    std::wstring result = text;
    if (device.NAME[0]) result += std::wstring(L"  (") + device.NAME + L")";
    return result;
}

std::wstring ChannelItemText(const DEVICE_INFO& device, int channel) {
    // The range is tested before the array is indexed; an outside number or an empty name falls
    // back to the default name.
    if (channel >= 0 && channel < kMaxChannels && device.channels[channel].NAME[0])
        return device.channels[channel].NAME;
    return DefaultChannelName(channel);
}

DeviceTree BuildDeviceTree(const AREA_INFO* areas, const DEVICE_INFO* devices, const DeviceTreeOptions& options) {
    DeviceTree tree;
    // The shown areas in list order; the first of two with one ID wins.
    std::vector<AreaEntry> entries;
    std::set<int> ids;
    for (const AREA_INFO* a = areas; a; a = a->next) {
        // The range test comes before the insert, so a rejected ID such as 128 never enters ids,
        // and its children count as having no parent.
        if (a->ID < 1 || a->ID > kMaxAreaId || !ids.insert(a->ID).second) continue;
        entries.push_back({a});
    }
    std::map<int, std::vector<int>> childrenOf;  // parent ID (0 = top level) -> entry indices, in list order
    // Each entry is placed once, under one parent, which is what lets the recursive build below
    // end even when the list holds a cycle.
    auto place = [&](size_t i, int parent) {
        entries[i].placed = true;
        childrenOf[parent].push_back(static_cast<int>(i));
    };
    // An area waits until its parent is placed. For the list 3 (parent 2), 2 (parent 1), 1 (parent
    // 0), the passes place 1, then 2, then 3.
    for (;;) {
        bool progress = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].placed) continue;
            const int parent = entries[i].area->parentID;
            if (parent == 0 || parent == -1) {
                place(i, 0);
                progress = true;
                continue;
            }
            for (const AreaEntry& e : entries) {
                if (e.placed && e.area->ID == parent) {
                    place(i, parent);
                    progress = true;
                    break;
                }
            }
        }
        if (progress) continue;
        // Nothing more places by dependency: first areas whose parent does not exist, then one area of
        // each remaining cycle.
        size_t pick = entries.size();
        for (size_t i = 0; i < entries.size() && pick == entries.size(); ++i) {
            if (!entries[i].placed && !ids.count(entries[i].area->parentID)) pick = i;
        }
        // With 4 under 5 and 5 under 4, the first listed, say 4, goes to the top level; the next
        // pass then places 5 beneath it.
        for (size_t i = 0; i < entries.size() && pick == entries.size(); ++i) {
            if (!entries[i].placed) pick = i;
        }
        if (pick == entries.size()) break;
        // Only one area is moved before the passes run again, so those depending on it keep their
        // own parents and are not reset.
        place(pick, 0);
        tree.resetAreas.push_back(entries[pick].area->ID);
    }

    // Build nested nodes: children keep list order under each parent.
    std::function<void(std::vector<TreeNode>&, int)> build = [&](std::vector<TreeNode>& into, int parent) {
        auto it = childrenOf.find(parent);
        if (it == childrenOf.end()) return;
        for (int i : it->second) {
            const AREA_INFO* a = entries[i].area;
            TreeNode node{a->ID, a->NAME, kImageArea, {}};
            build(node.children, a->ID);
            into.push_back(std::move(node));
        }
    };
    // Siblings keep the order of the area list, whatever order they were placed in.
    for (auto& [parent, list] : childrenOf) std::sort(list.begin(), list.end());
    build(tree.roots, 0);

    if (!devices) return tree;
    for (int slot = 0; slot < kMaxDevices; ++slot) {
        const DEVICE_INFO& d = devices[slot];
        if (!IsSlotUsed(d)) continue;
        // Looked up afresh for each device, since adding to a vector can move its nodes. A device
        // whose area is not in the tree is left out, as is one with area -1 unless unassignedAtTop
        // is set.
        std::vector<TreeNode>* into = nullptr;
        if (d.AREA == -1 && options.unassignedAtTop) {
            into = &tree.roots;
        } else if (d.AREA >= 1 && d.AREA <= kMaxAreaId) {
            if (TreeNode* area = FindNode(tree.roots, d.AREA)) into = &area->children;
        }
        if (!into) continue;
        const int image = options.armedImage && d.SETALARM ? kImageArmedDevice : kImageDevice;
        TreeNode node{kDeviceItemBase + slot, DeviceItemText(d, options.label), image, {}};
        if (options.channels) {
            // Keeps a stored count inside the channel array: -3 gives no channels, and one above
            // kMaxChannels gives kMaxChannels.
            const int count = std::min(std::max(d.CHNM, 0), kMaxChannels);
            for (int c = 0; c < count; ++c)
                node.children.push_back({kChannelItemBase + c, ChannelItemText(d, c), ChannelImage(d.TYPE), {}});
        }
        into->push_back(std::move(node));
    }
    return tree;
}

void ApplyAreaResets(CDataStore* store, const std::vector<int>& areas) {
    for (int id : areas) {
        // Without a store only the entry in memory changes.
        if (store) store->ResetAreaParent(id);
        if (AREA_INFO* a = FindArea(id)) a->parentID = 0;
    }
}

// The result includes devices directly in areaId and is in slot order. Unlike in BuildDeviceTree,
// devices must not be null.
std::vector<int> DevicesWithin(const AREA_INFO* areas, const DEVICE_INFO* devices, int areaId) {
    std::set<int> reached{areaId};
    // Sub-areas: repeat until no new child is found (the list order need not be parents first).
    for (bool grew = true; grew;) {
        grew = false;
        for (const AREA_INFO* a = areas; a; a = a->next)
            if (a->ID != 0 && a->parentID != 0 && reached.count(a->parentID) && reached.insert(a->ID).second)
                grew = true;
    }
    std::vector<int> slots;
    for (int slot = 0; slot < kMaxDevices; ++slot)
        if (IsSlotUsed(devices[slot]) && reached.count(devices[slot].AREA)) slots.push_back(slot);
    return slots;
}

// Climbs from area through its parents; an area counts as within itself, even one FindArea does
// not know. The seen set ends the climb on a cycle.
bool AreaWithin(int area, int ancestor) {
    std::set<int> seen;
    while (area > 0 && seen.insert(area).second) {
        if (area == ancestor) return true;
        const AREA_INFO* a = FindArea(area);
        if (!a) return false;
        area = a->parentID;
    }
    // Reached at the top level or on a repeated area. An ancestor of 0 therefore matches an area
    // whose chain ends at parent 0.
    return area == ancestor;
}
