// Every text that names a channel or device on the live-view and playback pages, in one place so the
// formats stay consistent. Each "with name" form drops the name part when the device NAME is empty.
#pragma once

#include <string>
#include <string_view>

namespace liveview {

struct DeviceText {
    std::wstring_view host;
    int port = 0;
    std::wstring_view name;
};

enum class ChannelLabel {
    Popup,        // "HOST:PORT-C01 (NAME)", the alarm pop-up's channel
    Source,       // "HOST:PORT-C1 (NAME)", event sources
    Member,       // "NAME-C01" or "HOST:PORT-C01", group members
    Screen,       // "3-NAME-C01" or "3-HOST:PORT-C01", the "Current Screen" children (pane given)
    Caption,      // "NAME[HOST:PORT-C1]", the pop-up video caption
    RecordSource, // "HOST:PORT-C1", manual-record log source (never the name)
};

// channel is the 0-based index; pane the 0-based pane (Screen only).
std::wstring FormatChannel(ChannelLabel kind, const DeviceText& device, int channel, int pane = 0);

// The tree's device label: NAME, or "HOST:PORT" when the name is empty.
std::wstring DeviceLabel(const DeviceText& device);
// The tree's channel label: the channel's NAME, or "Channel 01".
std::wstring ChannelName(std::wstring_view channelName, int channel);
// A tree label with the talk and sound marks appended.
std::wstring WithStateMarks(std::wstring label, bool talkOn, bool soundOn);

}  // namespace liveview
