#pragma once
// The file-mode picker's rules: its channel entries and the texts a search is made from.
#include <string>
#include <vector>

struct DEVICE_INFO;

struct ChannelEntry {
    std::wstring text;  // "<NAME>-C01", or "<HOST>:<PORT>-C01" for a device without NAME
    int key = -1;       // slot x 128 + channel
};

// One entry per channel of every used slot, in slot and channel order.
std::vector<ChannelEntry> channelEntries(const DEVICE_INFO* devices, int count);

struct PickerTime {
    int hour = 0, minute = 0, second = 0;
};

struct SearchSelection {
    int key = -1;
    std::string day;    // "2024_01_31"
    std::string start;  // "08_05_09"
    std::string end;
};

// False when the end time lies before the start time (the page shows "Not be less than the start time
// end time!"); equal times are accepted.
bool formatSelection(int key, int year, int month, int day, PickerTime start, PickerTime end,
                     SearchSelection* out);
