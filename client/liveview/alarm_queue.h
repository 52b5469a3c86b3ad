// The alarm pop-up's queue: at most 100 alarms, the head is the one on display.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace liveview {

struct AlarmEntry {
    int device = -1;
    int channel = -1;
    int kind = 0;  // 0 motion detection, 1 alarm input
    std::wstring time;
    bool operator==(const AlarmEntry&) const = default;
};

inline constexpr size_t kAlarmQueueMax = 100;

struct AlarmView {
    std::optional<AlarmEntry> show;  // set when the head changed and must be shown in full
    size_t length = 0;
    bool nextEnabled = false;
};

class AlarmQueue {
  public:
    // Queues an alarm; invalid keys and kinds other than 0 and 1 are refused (nullopt). When full the
    // oldest entry behind the displayed one goes, so the alarm on display stays at the head.
    std::optional<AlarmView> Add(std::intptr_t key, int kind, std::wstring time);
    // Drops the head; the new head (if any) is to be shown.
    AlarmView Next();
    size_t size() const { return m_entries.size(); }
    const AlarmEntry* head() const { return m_entries.empty() ? nullptr : &m_entries.front(); }
    // Cancel asks before closing when more than one alarm waits.
    bool CancelNeedsConfirm() const { return m_entries.size() > 1; }

  private:
    std::deque<AlarmEntry> m_entries;
};

// Text of an alarm kind (UI text key), empty for other kinds.
const wchar_t* AlarmKindText(int kind);

}  // namespace liveview
