// Where the live-view page puts its controls for a client size: the mode buttons, the tree, the four
// panel buttons and the open panel in the left column, the panes with the toolbar under them, the strip
// that hides the left column and the event list at the bottom.
#pragma once

#include <array>

namespace liveview {

struct PageRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PageRect&) const = default;
};

inline constexpr int kPanelCount = 4;  // PTZ, preset, cruise, colour

struct LivePageLayout {
    PageRect listButton, groupButton, tree;
    std::array<PageRect, kPanelCount> panelButtons, panels;
    PageRect toolbar, split, strip, events;
    int eventColumn3 = 0;  // width of the event list's "Event" column
    bool treeShown = true;
};

// leftBar / bottomBar: left column and event list shown; openPanel -1 or 0..3.
LivePageLayout livePageLayout(int cx, int cy, bool leftBar, bool bottomBar, int openPanel);

}  // namespace liveview
