/*
 * Turns an event code and a channel key into a display row and a log entry, using a fixed table
 * indexed by the code. Add checks code and key before touching m_rows, so a rejected event leaves
 * the list unchanged. The log entry is just returned; writing it is left to the caller.
 */
#include "event_log.h"

#include <cwchar>

#include "channel_key.h"

namespace liveview {

namespace {

struct EventKind {
    const wchar_t* text;
    int icon, logType, logEvent;
    bool withUser;
};

// The code is the array index: 5 gives "Start rota" with icon 3, log type 2 and log event 7. The
// order of the entries is therefore fixed, and the upper bound must follow the array size.
const EventKind* KindOf(int code) {
    static constexpr EventKind kKinds[12] = {
        {L"Connect Failure!", 2, 1, 2, false},
        {L"Start Motion Alarm", 0, 3, 1, false},
        {L"Stop Motion Alarm", 0, 3, 1, false},
        {L"ALARM IN MESSAGE", 0, 3, 2, false},
        {L"STOP ALARM IN MESSAGE", 0, 3, 2, false},
        {L"Start rota", 3, 2, 7, true},
        {L"End of rota", 3, 2, 7, true},
        {L"Lost connect", 2, 1, 2, false},
        {L"Has no choose disk", 3, 1, 3, false},
        {L"Disk has no space", 3, 1, 3, false},
        {L"No drive takes the recordings", 3, 1, 3, false},
        {L"Connect Success!", 5, 1, 2, false},
    };
    if (code < 0 || code > 11 || kKinds[code].text == nullptr) return nullptr;
    return &kKinds[code];
}

}  // namespace

std::wstring FormatEventTime(int year, int month, int day, int hour, int minute, int second) {
    wchar_t text[32];
    // Each field is padded to two digits, so the year 2005 becomes "05".
    std::swprintf(text, 32, L"%02d-%02d-%02d %02d:%02d:%02d", year % 100, month, day, hour, minute, second);
    return text;
}

std::optional<EventResult> EventLog::Add(int code, std::intptr_t key, const DeviceLookup& lookup,
                                         const std::wstring& currentUser, std::wstring time) {
    const EventKind* kind = KindOf(code);
    if (!kind) return std::nullopt;
    std::wstring source;
    if (key == -1) {
        // Used as a text key, so its spelling must match the translation entry.
        source = L"Systerm";
    } else {
        const auto ref = DecodeChannelKey(key);
        if (!ref) return std::nullopt;
        const auto device = lookup ? lookup(ref->device) : std::nullopt;
        // A free slot leaves the source empty, but the event is still added.
        if (device) source = FormatChannel(ChannelLabel::Source, *device, ref->channel);
    }
    EventResult result;
    result.row = {kind->icon, source, std::move(time), kind->text};
    result.log = {kind->logType, kind->logEvent, kind->text, source, kind->withUser ? currentUser : L""};
    m_rows.push_front(result.row);
    if (m_rows.size() > kEventRowsMax) m_rows.pop_back();
    return result;
}

}  // namespace liveview
