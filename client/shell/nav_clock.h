#pragma once
// The navigation bar's clock and daily jobs, and the time block sent to cameras.
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <vector>

// Pictures of the clock: 0-9 the digits, 10 the date separator, 11 the time separator.
inline constexpr int kDateSeparator = 10;
inline constexpr int kTimeSeparator = 11;
inline constexpr int kDateDigits = 10;  // "20YY-MM-DD", the "20" fixed
inline constexpr int kTimeDigits = 8;   // "HH:MM:SS"
using ClockFace = std::array<int, kDateDigits + kTimeDigits>;  // date digits, then time digits

// The face at local time t.
ClockFace ClockFaceAt(time_t t);
// The face the bar starts with: 2000-01-01 00:00:00.
ClockFace InitialClockFace();

// The digits shown; Update returns the places whose picture changed (every place whose value differs,
// so a clock step redraws hours and date at once).
class CClockDisplay {
  public:
    CClockDisplay() : m_face(InitialClockFace()) {}
    std::vector<int> Update(time_t t);
    const ClockFace& Face() const { return m_face; }

  private:
    ClockFace m_face;
};

// A job due once a day at a second of the day: it runs at the first tick at or after that second, also
// when the tick that would have landed on it was late, and not again that day for that second. A second
// changed to one still ahead runs that day.
class CDailyJob {
  public:
    // True when the job is due at this tick.
    bool Tick(time_t now, int secondOfDay);

  private:
    time_t m_lastTick = 0;
    long m_lastRunDay = -1;  // local day number of the last run
    int m_lastRunSecond = -1;  // the second of the day it ran for
};

// Second of the day of local time t.
int SecondOfDay(time_t t);

// The 32-byte time block of QV_CFG_SYSTEM_TIME: "Y.MM.DD.hh.mm.ss" of local time t, zero after the
// terminator.
std::array<uint8_t, 32> MakeTimeBlock(time_t t);

class CChannelManager;
// Sends the time block to every connected channel (slot 0..127, channel 0..127) until `stop` is set.
// With `sent` (one flag per slot and channel), skips the channels flagged and flags each one asked.
void SyncDeviceTime(CChannelManager* manager, time_t now, const std::atomic<bool>* stop,
                    std::vector<char>* sent = nullptr);
