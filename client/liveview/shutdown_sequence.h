// The live-view page's teardown, in its fixed order. Where the page used to sleep and poll, the hooks
// join: connect jobs are owned and joined before anything they post to goes away.
#pragma once

#include <array>
#include <functional>

namespace liveview {

enum class ShutdownStep {
    SaveFrameLayout,    // left and bottom bar sizes, open panel
    AbortConnects,      // connect jobs give up before their next try
    StopGroupSwitching, // the switching timer stops
    DetachNotify,       // no more engine messages to the page
    JoinConnects,       // every connect job has ended
    ClosePopups,        // alarm pop-up key -1, pop-up and floating panel gone
    SaveScreen,         // the layout code of the current screen
    StopLoops,          // background loops and the scheduler told to stop
    JoinLoops,          // scheduler, disk watcher and alarm sounds joined
    CloseSlots,         // live slots 0..15 stopped and closed, then 16 and 17
    DeletePanels,       // toolbar and the four panels
    ClearPage,          // the page pointer cleared
};
inline constexpr int kShutdownSteps = 12;

class ShutdownSequence {
  public:
    void Set(ShutdownStep step, std::function<void()> hook) { m_hooks[static_cast<int>(step)] = std::move(hook); }
    // Runs each step once, in order; steps without a hook are skipped. A second call does nothing.
    void Run();

  private:
    std::array<std::function<void()>, kShutdownSteps> m_hooks;
    bool m_done = false;
};

}  // namespace liveview
