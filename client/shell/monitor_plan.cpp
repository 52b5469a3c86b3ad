/*
 * Decides which page slot goes to which secondary monitor, without touching a window.
 * PlanMonitorMove compares the table with the settings and the monitors present, and returns the
 * steps; the caller carries them out and then calls ApplyMonitorMove to record them.
 */
#include "client/shell/monitor_plan.h"

std::vector<MonitorRect> SecondaryMonitors(const std::vector<MonitorRect>& screens, int primary) {
    std::vector<MonitorRect> out;
    for (int i = 0; i < static_cast<int>(screens.size()) && out.size() < kMaxSecondaryMonitors; ++i)
        if (i != primary) out.push_back(screens[i]);
    return out;
}

MonitorMove PlanMonitorMove(int slot, const PageMonitorTable& table, const std::array<int, 3>& screenDigits,
                            int secondaryCount, bool pageExists) {
    MonitorMove move;
    if (slot < 1 || slot > 3) return move;
    // Bring back a page whose monitor vanished or whose assignment changed.
    for (int s = 1; s <= 3; ++s) {
        int v = table[s];
        if (v < 1 || v > 3) continue;
        // With one secondary monitor left, a slot recorded on monitor 2 is redocked, whatever the
        // setting says.
        if (!(v <= secondaryCount && screenDigits[v - 1] == s)) move.redock.push_back(s);
    }
    for (int n = 1; n <= kMaxSecondaryMonitors && n <= secondaryCount; ++n) {
        if (screenDigits[n - 1] != slot) continue;
        bool stillThere = table[slot] != 0;
        for (int s : move.redock)
            if (s == slot) stillThere = false;
        if (stillThere) {
            move.onMonitor = true;
            return move;
        }
        // The redocks found above are still returned, though nothing can move.
        if (!pageExists) return move;
        move.moveSlot = slot;
        move.monitor = n;
        move.onMonitor = true;
        return move;
    }
    return move;
}

// Redocks are cleared first, as the moved slot may be among them and must keep its new monitor.
void ApplyMonitorMove(const MonitorMove& move, PageMonitorTable& table) {
    for (int s : move.redock) table[s] = 0;
    if (move.moveSlot) table[move.moveSlot] = move.monitor;
}
