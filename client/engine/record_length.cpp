/*
 * Turns 32-bit frame stamps into durations. One rule measures the step between two neighbouring
 * frames, the total of a whole file is summed with it, and a row's end second is worked out from
 * such a length.
 */
#include "client/engine/record_length.h"

#include <algorithm>

int64_t FrameStepMs(uint32_t from, uint32_t to, int64_t arrivedApartMs, int intervalMs) {
    // The unsigned difference read as signed keeps a stamp that wraps small and positive: from
    // 4294967290 to 10 gives 16.
    const int64_t step = static_cast<int32_t>(to - from);
    if (step > 0 && step <= std::max<int64_t>(kStampStepMs, 4 * int64_t{intervalMs})) return step;
    // With an interval of 40 and a step of 5000, arrivals 4800 apart count 4800 and arrivals 30
    // apart count 40. The inner max keeps the upper bound from falling below the lower one when
    // the step is negative.
    return std::clamp<int64_t>(arrivedApartMs, intervalMs, std::max<int64_t>(step, intervalMs));
}

uint64_t StampedLengthMs(const std::vector<uint32_t>& stamps, int* intervalMs) {
    int64_t measured = 0, steps = 0;
    for (size_t i = 1; i < stamps.size(); ++i) {
        const int64_t step = static_cast<int32_t>(stamps[i] - stamps[i - 1]);
        if (step > 0 && step <= kStampStepMs) {
            measured += step;
            ++steps;
        }
    }
    const int interval = steps > 0 ? static_cast<int>(std::clamp<int64_t>(measured / steps, 1, 1000)) : 40;
    uint64_t length = 0;
    for (size_t i = 1; i < stamps.size(); ++i)
        length += static_cast<uint64_t>(FrameStepMs(stamps[i - 1], stamps[i], interval, interval));
    *intervalMs = interval;
    return length;
}

int RowEndSecond(int64_t startMs, int64_t lengthMs, int startSecond) {
    const int64_t end = (startMs + lengthMs) / 1000;
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(end, startSecond + 1), 86400));
}
