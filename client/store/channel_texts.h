#pragma once
// Texts made from a channel's place in the device table, the same wherever the client shows or logs them.
#include <string>
#include <string_view>

#include "client/store/device_table.h"

// "Channel %02d" for the channel index (counted from 1): the name of a channel that has none.
std::wstring DefaultChannelName(int channel);

// The SOURCE of a channel's log rows: "HOST:PORT-C<n>", then " (<name>)" when `name` is not empty.
std::wstring ChannelLogSource(const DEVICE_INFO& device, int channel, std::wstring_view name = {});
