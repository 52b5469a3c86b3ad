/*
 * Builds the channel and device texts with wide printf formats. Callers pass string views and
 * 0-based indices; each view is copied into a terminated string before formatting, and channel and
 * pane numbers are shown from 1. Nothing is kept between calls.
 */
#include "channel_labels.h"

#include <cwchar>

#include "client/store/channel_texts.h"

namespace liveview {

namespace {

std::wstring Printf(const wchar_t* format, auto... args) {
    wchar_t buffer[256];
    // swprintf returns a negative number when the text and its terminator exceed 256 wide
    // characters, so an overlong label comes back empty instead of cut short.
    const int n = std::swprintf(buffer, std::size(buffer), format, args...);
    return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

// %ls reads up to a terminator, which a view need not have.
std::wstring Str(std::wstring_view v) { return std::wstring(v); }

}  // namespace

std::wstring FormatChannel(ChannelLabel kind, const DeviceText& d, int channel, int pane) {
    const std::wstring host = Str(d.host), name = Str(d.name);
    const bool named = !name.empty();
    const int number = channel + 1;
    switch (kind) {
    case ChannelLabel::Popup:
        return named ? Printf(L"%ls:%d-C%02d (%ls)", host.c_str(), d.port, number, name.c_str())
                     : Printf(L"%ls:%d-C%02d", host.c_str(), d.port, number);
    case ChannelLabel::Source:
        return named ? Printf(L"%ls:%d-C%d (%ls)", host.c_str(), d.port, number, name.c_str())
                     : Printf(L"%ls:%d-C%d", host.c_str(), d.port, number);
    case ChannelLabel::Member:
        return named ? Printf(L"%ls-C%02d", name.c_str(), number)
                     : Printf(L"%ls:%d-C%02d", host.c_str(), d.port, number);
    case ChannelLabel::Screen:
        // Pane 2, channel 4 of a device named A gives "3-A-C05".
        return named ? Printf(L"%d-%ls-C%02d", pane + 1, name.c_str(), number)
                     : Printf(L"%d-%ls:%d-C%02d", pane + 1, host.c_str(), d.port, number);
    case ChannelLabel::Caption:
        // An empty name is not special here: host h, port 80, channel 0 give "[h:80-C1]".
        return Printf(L"%ls[%ls:%d-C%d]", name.c_str(), host.c_str(), d.port, number);
    case ChannelLabel::RecordSource:
        return Printf(L"%ls:%d-C%d", host.c_str(), d.port, number);
    }
    return {};
}

std::wstring DeviceLabel(const DeviceText& d) {
    if (!d.name.empty()) return Str(d.name);
    return Printf(L"%ls:%d", Str(d.host).c_str(), d.port);
}

std::wstring ChannelName(std::wstring_view channelName, int channel) {
    if (!channelName.empty()) return Str(channelName);
    return DefaultChannelName(channel);
}

std::wstring WithStateMarks(std::wstring label, bool talkOn, bool soundOn) {
    if (talkOn) label += L"[T]";
    if (soundOn) label += L"[S]";
    return label;
}

}  // namespace liveview
