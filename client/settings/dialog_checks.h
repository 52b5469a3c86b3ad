#pragma once
// The OK checks of the settings dialogs. Each returns the English key of the message to show, or null
// when the input passes.
#include <string>

#include "client/store/store_types.h"

// The device dialog's fields as typed (UTF-8) and the index of the selected area entry (-1 none).
struct DeviceDialogInput {
    std::string host, port, user, password, name, channels;
    int areaIndex = -1;
};
// Empty HOST and port, then the port a whole number 1..65535 (PortNumber), the other empty fields,
// channel count 1..128 (the number the text begins with), an area, then the lengths: HOST, USER and PASS
// must fit 31 bytes (the cameras' login buffers), NAME 31 characters; HOST must be safe as a folder name.
const char* CheckDeviceDialog(const DeviceDialogInput& in);

// The port a text names: digits only (blanks around them allowed), a whole number from 1 to 65535; 0 for
// any other text ("127.0.0.12", "37778x", "3777.8", "-1", "65536").
int PortNumber(const std::string& text);

// Area dialog: not empty, at most 31 characters, no area of the list with exactly this name (the edited
// area included).
const char* CheckAreaName(const std::wstring& name, const AREA_INFO* areas);

// Group dialog: not empty, at most 31 characters, no other group with exactly this name (in add mode,
// editingId -1, no group at all).
const char* CheckGroupName(const std::wstring& name, const GROUP_INFO* groups, int editingId);

// Channel name dialog: at most 30 characters.
const char* CheckChannelName(const std::wstring& name);

// Every slot of g_DeviceTable is taken: no device can be added.
bool DeviceTableFull();

// A channel is open while it has a main connection or is not idle (connecting counts).
bool IsChannelOpen(const CHANNEL_INFO& channel);
bool DeviceHasOpenChannel(const DEVICE_INFO& device);

// Why a device edit may not change the channel count now ("Change channels, ..." while any channel is
// open), or null.
const char* CheckChannelCountChange(const DEVICE_INFO& current, int newCount);
