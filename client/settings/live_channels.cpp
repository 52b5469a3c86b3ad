#include "client/settings/live_channels.h"

#include <algorithm>

#include "client/engine/record_settings_guard.h"
#include "client/settings/settings_hooks.h"
#include "client/store/channel_texts.h"
#include "platform/text_convert.h"

ClosedChannels CloseLiveChannels(ILiveViewHooks* live, int slot) {
    ClosedChannels closed;
    if (slot < 0 || slot >= kMaxDevices || !live) return closed;
    const DEVICE_INFO& d = g_DeviceTable[slot];
    closed.slot = slot;
    closed.deviceId = d.ID;
    // Not only the open ones: a channel whose login runs or which waits for its next try would otherwise
    // reach the camera at its old place while it still answers there, and be left connected to it.
    const std::vector<int> wanted = live->WantedChannels(slot);
    for (int c = 0; c < kMaxChannels; ++c) {
        const CHANNEL_INFO& ch = d.channels[c];
        if (ch.mainConnection.Load() == 0 && ch.state.Load() != kChannelConnecting &&
            std::find(wanted.begin(), wanted.end(), c) == wanted.end())
            continue;
        closed.channels.push_back({c, live->CloseChannel(slot, c)});
        if (!closed.names.empty()) closed.names += ", ";
        closed.names += WideToUtf8(ChannelLogSource(d, c));
    }
    return closed;
}

void ReopenLiveChannels(ILiveViewHooks* live, const ClosedChannels& closed) {
    if (closed.slot < 0 || closed.slot >= kMaxDevices || !live) return;
    const DEVICE_INFO& d = g_DeviceTable[closed.slot];
    if (!IsSlotUsed(d) || d.ID != closed.deviceId) return;
    for (const ClosedChannels::Channel& c : closed.channels)
        if (c.channel >= 0 && c.channel < kMaxChannels && d.channels[c.channel].loaded)
            live->OpenChannel(closed.slot, c.channel, c.pane);
}

void OpenDeviceAsAtStart(ILiveViewHooks* live, int slot) {
    if (!live || slot < 0 || slot >= kMaxDevices || !IsSlotUsed(g_DeviceTable[slot])) return;
    if (RecordSettingsCopy().CONNECT == 1) live->OpenStartupChannels(slot);
}
