#pragma once
// Which pages go to which secondary monitor. Secondary monitors are the screens other than the primary,
// in the screens' order, up to three; the SCREEN setting names for monitor 1, 2, 3 the page slot it shows
// (1 playback, 2 e-map, 3 logs, 0 none).
#include <array>
#include <vector>

struct MonitorRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MonitorRect&) const = default;
};

inline constexpr int kMaxSecondaryMonitors = 3;

std::vector<MonitorRect> SecondaryMonitors(const std::vector<MonitorRect>& screens, int primary);

// Page slot per table entry 1..3: 0 docked, k on secondary monitor k (entry 0 unused).
using PageMonitorTable = std::array<int, 4>;

struct MonitorMove {
    std::vector<int> redock;  // slots to bring back into the main window
    int moveSlot = 0;         // slot to put on a monitor (0 none)
    int monitor = 0;          // that monitor, 1..3
    bool onMonitor = false;   // MovePageToMonitor's result: the page is (now) on a monitor
};

// What MovePageToMonitor(slot) does with this table, these SCREEN digits (units first) and this many
// secondary monitors. `pageExists` false: a page that would move is missing. Apply() makes the table
// follow the plan.
MonitorMove PlanMonitorMove(int slot, const PageMonitorTable& table, const std::array<int, 3>& screenDigits,
                            int secondaryCount, bool pageExists = true);
void ApplyMonitorMove(const MonitorMove& move, PageMonitorTable& table);
