#include "client/settings/live_channels.h"

#include "client/settings/settings_hooks.h"
#include "client/store/channel_texts.h"
#include "platform/text_convert.h"

ClosedChannels CloseLiveChannels(ILiveViewHooks* live, int slot) {
    ClosedChannels closed;
    if (slot < 0 || slot >= kMaxDevices || !live) return closed;
    const DEVICE_INFO& d = g_DeviceTable[slot];
    closed.slot = slot;
    closed.deviceId = d.ID;
    for (int c = 0; c < kMaxChannels; ++c) {
        if (d.channels[c].mainConnection == 0) continue;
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
        live->OpenChannel(closed.slot, c.channel, c.pane);
}
