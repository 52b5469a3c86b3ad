/*
 * Builds the picker's channel list from a device array and writes a chosen day and time range as
 * underscore-separated texts. Neither function keeps state between calls.
 */
#include "client/playback/record_search_model.h"

#include <cstdio>

#include "client/store/device_table.h"

std::vector<ChannelEntry> channelEntries(const DEVICE_INFO* devices, int count) {
    std::vector<ChannelEntry> out;
    for (int slot = 0; slot < count; ++slot) {
        const DEVICE_INFO& d = devices[slot];
        if (!IsSlotUsed(d)) continue;
        for (int ch = 0; ch < d.CHNM && ch < kMaxChannels; ++ch) {
            wchar_t buf[256];
            if (d.NAME[0] != L'\0')
                std::swprintf(buf, 256, L"%ls-C%02d", d.NAME, ch + 1);
            else
                std::swprintf(buf, 256, L"%ls:%d-C%02d", d.HOST, d.PORT, ch + 1);
            // The text counts channels from 1, the key from 0: the first channel of slot 2 ends in
            // "-C01" and has key 2 x 128 + 0 = 256.
            out.push_back({buf, slot * 128 + ch});
        }
    }
    return out;
}

bool formatSelection(int key, int year, int month, int day, PickerTime start, PickerTime end,
                     SearchSelection* out) {
    const auto seconds = [](PickerTime t) { return t.hour * 3600 + t.minute * 60 + t.second; };
    // 08:05:09 is 29109 seconds, so an end of 08:05:08 (29108) is refused, before *out is touched.
    if (seconds(end) < seconds(start)) return false;
    char buf[32];
    out->key = key;
    std::snprintf(buf, sizeof buf, "%d_%02d_%02d", year, month, day);
    out->day = buf;
    std::snprintf(buf, sizeof buf, "%02d_%02d_%02d", start.hour, start.minute, start.second);
    out->start = buf;
    std::snprintf(buf, sizeof buf, "%02d_%02d_%02d", end.hour, end.minute, end.second);
    out->end = buf;
    return true;
}
