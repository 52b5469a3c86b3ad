// The live-view event list: one row per engine event, newest first, at most 200 rows, plus the log row
// each event writes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "channel_labels.h"

namespace liveview {

inline constexpr size_t kEventRowsMax = 200;

struct EventRow {
    int icon = 0;
    std::wstring source, time, text;  // text and "Systerm" are UI text keys, translated by the list
    bool operator==(const EventRow&) const = default;
};

struct EventLogEntry {
    int type = 0, event = 0;
    std::wstring content, source, user;
    bool operator==(const EventLogEntry&) const = default;
};

struct EventResult {
    EventRow row;
    EventLogEntry log;
};

// Looks up a device slot; nullopt for a free slot.
using DeviceLookup = std::function<std::optional<DeviceText>(int device)>;

// "YY-MM-DD hh:mm:ss" with the year taken mod 100.
std::wstring FormatEventTime(int year, int month, int day, int hour, int minute, int second);

class EventLog {
  public:
    // Adds the row of an event; nullopt (nothing added) for unknown codes and for keys that are neither
    // -1 nor a valid channel key.
    std::optional<EventResult> Add(int code, std::intptr_t key, const DeviceLookup& lookup,
                                   const std::wstring& currentUser, std::wstring time);
    const std::deque<EventRow>& rows() const { return m_rows; }

  private:
    std::deque<EventRow> m_rows;
};

}  // namespace liveview
