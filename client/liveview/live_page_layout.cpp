#include "client/liveview/live_page_layout.h"

#include <algorithm>

namespace liveview {

LivePageLayout livePageLayout(int cx, int cy, bool leftBar, bool bottomBar, int openPanel) {
    LivePageLayout l;
    const int w = leftBar ? 230 : 0;
    l.listButton = {0, 0, w / 2, 25};
    l.groupButton = {w / 2, 0, w / 2, 25};
    l.treeShown = leftBar;
    if (openPanel < 0 || openPanel >= kPanelCount) {
        l.tree = {1, 25, w - 2, cy - 125};
        for (int i = 0; i < kPanelCount; ++i) l.panelButtons[i] = {0, cy - 100 + 25 * i, w, 25};
    } else {
        // The buttons after the open panel move down by the panel's 200 pixels.
        l.tree = {1, 25, w - 2, cy - 325};
        for (int i = 0; i < kPanelCount; ++i)
            l.panelButtons[i] = {0, openPanel >= i ? cy - 300 + 25 * i : cy - 100 + 25 * i, w, 25};
    }
    for (int i = 0; i < kPanelCount; ++i) l.panels[i] = {1, cy + 25 * i - 275, w - 2, 200};
    const int bh = bottomBar ? cy - 100 : cy;
    const int pw2 = cx - w - 7;
    l.toolbar = {w + 6, bh - 30, pw2, 30};
    l.split = {w + 6, 1, pw2, bh - 31};
    l.strip = {w, cy / 2, 5, 51};
    l.events = {w + 6, cy - 100, pw2, 99};
    l.eventColumn3 = std::max(0, cx - w - 425);  // a narrow page must not wrap to a huge width
    return l;
}

}  // namespace liveview
