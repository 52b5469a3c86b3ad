/*
 * Supplies the playback bar with the values it shows: speed entries and rate codes in both
 * directions, the time text, and percentages for the sliders.
 */
#include "client/playback/playback_bar_model.h"

#include <cstdio>

namespace {
// Runs parallel to kTexts: entry 5 is code 3 and "X4".
constexpr int kRates[kSpeedEntries] = {-7, -3, -1, 0, 1, 3, 7};
constexpr const char* kTexts[kSpeedEntries] = {"X1/8", "X1/4", "X1/2", "Normal", "X2", "X4", "X8"};
}  // namespace

int RateFromSpeedEntry(int entry) {
    return entry >= 0 && entry < kSpeedEntries ? kRates[entry] : 0;
}

int SpeedEntryFromRate(int rate) {
    for (int i = 0; i < kSpeedEntries; ++i)
        if (kRates[i] == rate) return i;
    return 2;
}

const char* SpeedEntryText(int entry) {
    return entry >= 0 && entry < kSpeedEntries ? kTexts[entry] : "";
}

std::string FormatPlayTime(int played, int total) {
    char buf[64];
    // 3725 seconds of 7200 give "1:02:05/2:00:00".
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d/%d:%02d:%02d", played / 3600, played % 3600 / 60,
                  played % 60, total / 3600, total % 3600 / 60, total % 60);
    return buf;
}

int PositionPercent(int played, int total) {
    // Multiplied in 64 bits, as played * 100 leaves int above 21474836.
    return total == 0 ? 0 : static_cast<int>(static_cast<long long>(played) * 100 / total);
}

int VolumeSliderValue(int percent) {
    return percent >= 98 ? 100 : percent;
}
