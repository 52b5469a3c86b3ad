/*
 * Formats a channel's default name and log source, turning the zero-based index into a number from
 * 1: index 0 gives "Channel 01" and "-C1".
 */
#include "client/store/channel_texts.h"

#include <cwchar>

std::wstring DefaultChannelName(int channel) {
    wchar_t text[32];
    std::swprintf(text, 32, L"Channel %02d", channel + 1);
    return text;
}

std::wstring ChannelLogSource(const DEVICE_INFO& device, int channel, std::wstring_view name) {
    std::wstring source = std::wstring(device.HOST) + L":" + std::to_wstring(device.PORT) + L"-C" +
                          std::to_wstring(channel + 1);
    if (!name.empty()) source += L" (" + std::wstring(name) + L")";
    return source;
}
