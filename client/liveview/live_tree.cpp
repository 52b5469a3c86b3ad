/*
 * Turns plain state into what the live-view tree shows: an item's integer data into its kind, a
 * channel's flags into an image index, its names into a label, and an item's kind and state into a
 * context menu. The functions work from their arguments and keep nothing between calls. The kind
 * KindOfItemData yields is what menuFor later switches on, and areas, devices and channels share
 * the same command ids, so the receiver of a command has to look at the item as well.
 */
#include "live_tree.h"

namespace liveview {

// The two modes reuse the same numbers, so groupMode must match the way the tree was filled: 105
// is a Member in group mode but an Area in list mode.
TreeKind KindOfItemData(int d, bool groupMode) {
    if (groupMode) {
        if (d >= 0 && d < 20) return TreeKind::Group;
        if (d >= kMemberData && d < kMemberData + 16) return TreeKind::Member;
        return TreeKind::Other;
    }
    if (d == kScreenData) return TreeKind::Screen;
    if (d >= 0 && d < kDeviceData) return TreeKind::Area;
    if (d >= kDeviceData && d < kDeviceData + 128) return TreeKind::Device;
    if (d >= kChannelData && d < kChannelData + 128) return TreeKind::Channel;
    return TreeKind::Other;
}

int ChannelImage(int deviceType, bool open, bool recording, bool alarm) {
    // A device type takes five images in a row, starting at 3. Type 1 with an open, recording
    // channel in alarm gives 8 + 1 + 1 + 2 = 12, the last of the strip.
    const int base = deviceType * 5 + 3;
    // A closed channel keeps the base image even when recording or alarm is set.
    if (!open) return base;
    return base + 1 + (recording ? 1 : 0) + (alarm ? 2 : 0);
}

std::wstring TreeChannelLabel(const ChannelLabelInput& in, bool groupMode) {
    std::wstring label = groupMode ? FormatChannel(ChannelLabel::Member, in.device, in.channel)
                                   : ChannelName(in.channelName, in.channel);
    return WithStateMarks(std::move(label), in.talkOn, in.soundOn);
}

std::vector<MenuEntry> menuFor(TreeKind kind, const MenuContext& ctx) {
    const MenuEntry sep{};
    std::vector<MenuEntry> m;
    // With ticks false neither entry is marked, as in the area and device menus; a channel gets
    // exactly one tick.
    const auto streams = [&](const wchar_t* main, const wchar_t* sub, bool ticks) {
        if (!ctx.singleStream) return;
        m.push_back({8050, main, ticks && ctx.mainStream});
        m.push_back({8051, sub, ticks && !ctx.mainStream});
    };
    switch (kind) {
    case TreeKind::Area:
        m = {{8054, L"Connected All"}, {8055, L"Disconnect All"}, sep, {8052, L"Arm All"}, {8053, L"Disarm All"}, sep,
             {8061, L"Start Manual Record of Area"}, {8062, L"Stop Manual Record of Area"}, sep};
        if (ctx.singleStream) {
            streams(L"Main Stream All", L"Sub Stream All", false);
            m.push_back(sep);
        }
        m.insert(m.end(), {{8058, L"Auto Adjust All"}, {8059, L"Full Display All"}, {8060, L"Check Time All"}});
        break;
    case TreeKind::Device:
        m = {{8054, L"Connected Device"}, {8055, L"Disconnect Device"}, sep,
             ctx.setAlarm == 1 ? MenuEntry{8053, L"Disarm"} : MenuEntry{8052, L"Arm"}, sep,
             {8061, L"Start Manual Record of Device"}, {8062, L"Stop Manual Record of Device"}, sep};
        if (ctx.singleStream) {
            streams(L"Main Stream Device", L"Sub Stream Device", false);
            m.push_back(sep);
        }
        m.insert(m.end(), {{8058, L"Auto Adjust Device"}, {8059, L"Full Display Device"}, {8060, L"Check Time Device"}});
        break;
    case TreeKind::Channel:
        // A channel that is wanted but not yet open gets both Connect and Disconnect.
        if (!ctx.channelOpen) m.push_back({8054, L"Connect"});
        // A channel being tried again can be let go of before it is up.
        if (ctx.channelOpen || ctx.channelWanted) m.push_back({8055, L"Disconnect"});
        m.push_back(sep);
        m.push_back(ctx.manualRecord ? MenuEntry{8062, L"Stop Manual Record"} : MenuEntry{8061, L"Start Manual Record"});
        if (ctx.singleStream) {
            m.push_back(sep);
            streams(L"Main Stream", L"Sub Stream", true);
        }
        m.push_back(sep);
        m.push_back(ctx.autoAdjust ? MenuEntry{8059, L"Full Display"} : MenuEntry{8058, L"Auto Adjust"});
        m.push_back({8060, L"Check time"});
        break;
    case TreeKind::Member:
        m = {ctx.manualRecord ? MenuEntry{8062, L"Stop Manual Record"} : MenuEntry{8061, L"Start Manual Record"}};
        break;
    // Kinds without a menu give an empty list.
    default:
        break;
    }
    return m;
}

}  // namespace liveview
