#pragma once
// The other-settings page's decisions: the recorder server port rule, the secondary monitors' page
// lists, log retention, the check time, the export file name and the start-at-login entry.
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "client/store/store_types.h"

// The remote playback port as typed: decimal digits only, and 80 or 1024..49151.
bool ParsePlaybackPort(const std::string& text, int* port);

// Pages a secondary monitor may show: 0 none, 1 playback, 2 e-map, 3 logs.
struct MonitorCombo {
    bool enabled = false;
    std::vector<int> pages;  // item data in item order, "none" first
    int selected = -1;       // item index
};
// The combos of monitors 1..3 for `screen` (SCREEN digits, monitor 1 first). A monitor that does not
// exist gets page 0 and a disabled combo; an existing one offers none and every page no other monitor
// shows, plus its own; its current page is selected, else "none".
std::array<MonitorCombo, 3> MonitorOptions(int (&screen)[3], const std::array<bool, 3>& exists);

// Log retention items "One Month", "Two Months", "Three Months", "Six Months". LOGMONTH outside 1..6
// counts as 1; 6 selects the last item; 5 selects none. Without a selection saving keeps the stored value.
int LogMonthItem(int logMonth);
int LogMonthOfItem(int item, int stored);

// The device time check's second of the day.
inline int CheckTimeOf(int hour, int minute, int second) {
    return hour * 3600 + minute * 60 + second;
}
// PHOTOPATH holds 127 characters; a longer path is refused rather than cut.
bool FitsPhotoPath(const std::wstring& path);

// "<folder>/YYYY-MM-DD-hh-mm-ss.dat".
std::string ConfigExportName(const std::string& folder, const struct tm& now);

// True when any channel of the device table has a main connection or is not idle (import is refused).
bool AnyChannelOpen(const DEVICE_INFO* table);

// The start-at-login entry: "$XDG_CONFIG_HOME/autostart/Vistrel.desktop" (XDG_CONFIG_HOME defaulting to
// "$HOME/.config").
std::string AutostartEntryPath();
// The entry's text; Exec holds the program quoted as desktop entries require. Empty when the program
// path holds a control character.
std::string AutostartEntryText(const std::string& program);
// Writes the entry through a temporary file; removes it. Both true on success.
bool WriteAutostartEntry(const std::string& path, const std::string& program);
bool RemoveAutostartEntry(const std::string& path);
