// Group mode's stepping and timed switching ("rota") over the page's copy of the first 20 groups.
// tick() is called every 500 ms by the page's timer; it says when to show the next group.
#pragma once

#include <array>

namespace liveview {

inline constexpr int kGroupCopies = 20;

// Layout code for a group's pane count.
int LayoutForSplit(int split);

enum class RotaStart { Started, NotGroupMode, NoGroups, OneGroup, TooShort };

// UI text of a refused start, nullptr when started.
const wchar_t* RotaRefusal(RotaStart result);

class GroupRotation {
  public:
    // Called at every group-mode tree fill: which of the 20 copies have a name.
    void SetNamed(const std::array<bool, kGroupCopies>& named);
    int namedCount() const { return m_namedCount; }
    int current() const { return m_current; }
    void SetCurrent(int group) { m_current = group; }

    // The group next (or previous) to show, wrapping; -1 with fewer than 2 named groups. Resets the
    // interval. Does not change current(): the caller sets it once the group is shown.
    int Step(bool next);

    // Starts switching with rotaLength seconds per group. Below 5 seconds it would stop at its first tick
    // while the toolbar still showed it running, so it is refused here.
    RotaStart Start(bool groupMode, int rotaLength);
    void Stop() { m_running = false; }
    bool running() const { return m_running; }
    // Restarts the interval (the page's IsGroupSwitching does it on every call).
    void RestartInterval() { m_ticks = 0; }

    // One 500 ms tick: true when the next group is due.
    bool tick();

  private:
    std::array<bool, kGroupCopies> m_named{};
    int m_namedCount = 0;
    int m_current = -1;
    bool m_running = false;
    int m_rotaLength = 0;
    int m_ticks = 0;
};

}  // namespace liveview
