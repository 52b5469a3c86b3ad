/*
 * Keeps alarms in arrival order and reports after each change what the window must redraw. Add
 * fills `show` only for the first entry, Next whenever an entry remains.
 */
#include "alarm_queue.h"

#include "channel_key.h"

namespace liveview {

std::optional<AlarmView> AlarmQueue::Add(std::intptr_t key, int kind, std::wstring time) {
    const auto ref = DecodeChannelKey(key);
    if (!ref || (kind != 0 && kind != 1)) return std::nullopt;
    m_entries.push_back({ref->device, ref->channel, kind, std::move(time)});
    // The 101st entry pushes out index 1, since index 0 is on display; the newcomer stays at the
    // back.
    if (m_entries.size() > kAlarmQueueMax) m_entries.erase(m_entries.begin() + 1);
    AlarmView view;
    if (m_entries.size() == 1) view.show = m_entries.front();
    view.length = m_entries.size();
    view.nextEnabled = m_entries.size() > 1;
    return view;
}

AlarmView AlarmQueue::Next() {
    AlarmView view;
    if (m_entries.empty()) return view;
    m_entries.pop_front();
    if (!m_entries.empty()) view.show = m_entries.front();
    view.length = m_entries.size();
    view.nextEnabled = m_entries.size() > 1;
    return view;
}

const wchar_t* AlarmKindText(int kind) {
    return kind == 0 ? L"Motion Detection" : kind == 1 ? L"Input Alarm" : L"";
}

}  // namespace liveview
