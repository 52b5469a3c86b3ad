#pragma once
// The playback bar's small rules: speed box entries and rate codes, the time text, the position slider
// and the volume slider.
#include <string>

inline constexpr int kSpeedEntries = 7;
inline constexpr int kNormalSpeedEntry = 3;

// Rate code of a speed box entry (0..6); 0 (normal) for any other entry.
int RateFromSpeedEntry(int entry);
// Speed box entry of a rate code; entry 2 ("X1/2") for a code not in the table.
int SpeedEntryFromRate(int rate);
// Text of a speed box entry; entry 3 is the translated "Normal" and comes from the caller.
const char* SpeedEntryText(int entry);

// "%d:%02d:%02d/%d:%02d:%02d" of seconds played and the file's length.
std::string FormatPlayTime(int played, int total);
// Position slider: played x 100 / total, 0 without a length.
int PositionPercent(int played, int total);
// Volume slider: 98 and above show as 100.
int VolumeSliderValue(int percent);
