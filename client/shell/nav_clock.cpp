#include "client/shell/nav_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <shared_mutex>

#include "client/engine/channel_manager.h"
#include "platform/clock.h"
#include "sdk/devproto/config_blocks.h"

namespace {

// Days since 1970-01-01 of the local date of t.
long LocalDay(time_t t) {
    struct tm lt = LocalTime(t);
    int y = lt.tm_year + 1900, m = lt.tm_mon + 1, d = lt.tm_mday;
    // Days from civil (proleptic Gregorian).
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

ClockFace ClockFaceAt(time_t t) {
    struct tm lt = LocalTime(t);
    int year = (lt.tm_year + 1900) % 100, month = lt.tm_mon + 1;
    return {2, 0, year / 10, year % 10, kDateSeparator, month / 10, month % 10, kDateSeparator,
            lt.tm_mday / 10, lt.tm_mday % 10,
            lt.tm_hour / 10, lt.tm_hour % 10, kTimeSeparator, lt.tm_min / 10, lt.tm_min % 10, kTimeSeparator,
            lt.tm_sec / 10, lt.tm_sec % 10};
}

ClockFace InitialClockFace() {
    return {2, 0, 0, 0, kDateSeparator, 0, 1, kDateSeparator, 0, 1,
            0, 0, kTimeSeparator, 0, 0, kTimeSeparator, 0, 0};
}

std::vector<int> CClockDisplay::Update(time_t t) {
    ClockFace next = ClockFaceAt(t);
    std::vector<int> changed;
    for (size_t i = 0; i < next.size(); ++i)
        if (next[i] != m_face[i]) changed.push_back(static_cast<int>(i));
    m_face = next;
    return changed;
}

int SecondOfDay(time_t t) {
    struct tm lt = LocalTime(t);
    return lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
}

bool CDailyJob::Tick(time_t now, int secondOfDay) {
    const time_t last = m_lastTick;
    m_lastTick = now;
    const long today = LocalDay(now);
    const int second = SecondOfDay(now);
    if (second < secondOfDay) return false;
    if (m_lastRunDay == today && m_lastRunSecond == secondOfDay) return false;
    // Due when the clock has reached the job's second since the last tick: the tick on it, or the first
    // one after it when that tick came late. The first tick only learns the time (unless it falls on the
    // second itself), so a job whose second had passed before the client started waits for the next
    // day, while a second set later the same day still runs that day.
    const bool reached = last == 0 ? second == secondOfDay
                                   : LocalDay(last) != today || SecondOfDay(last) < secondOfDay;
    if (!reached) return false;
    m_lastRunDay = today;
    m_lastRunSecond = secondOfDay;
    return true;
}

std::array<uint8_t, 32> MakeTimeBlock(time_t t) {
    struct tm lt = LocalTime(t);
    char text[80] = {};
    std::snprintf(text, sizeof text, "%d.%02d.%02d.%02d.%02d.%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                  lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    std::array<uint8_t, 32> block{};
    // 19 characters for any four-digit year; the block keeps its terminator whatever the year.
    std::memcpy(block.data(), text, std::min(std::strlen(text), block.size() - 1));
    return block;
}

void SyncDeviceTime(CChannelManager* manager, time_t now, const std::atomic<bool>* stop,
                    std::vector<char>* sent) {
    if (!manager) return;
    if (sent) sent->resize(static_cast<size_t>(kMaxDevices) * kMaxChannels);
    auto block = MakeTimeBlock(now);
    for (int slot = 0; slot < kMaxDevices; ++slot)
        for (int channel = 0; channel < kMaxChannels; ++channel) {
            if (stop && stop->load()) return;
            char* done = sent ? &(*sent)[static_cast<size_t>(slot) * kMaxChannels + channel] : nullptr;
            if (done && *done) continue;
            std::shared_lock mirrors(MirrorLock());  // a configuration import reloads the device table
            const int r = manager->SetDeviceConfig(slot, channel, QV_CFG_SYSTEM_TIME, block.data(),
                                                   static_cast<int>(block.size()));
            if (done && r != -1) *done = 1;  // -1: not connected (yet)
        }
}
