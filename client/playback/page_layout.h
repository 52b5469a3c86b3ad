#pragma once
// Where the playback page puts its twelve windows for a client size, the left panel and time bar flags
// and the mode. Plain C++; the page only moves and shows what this says.
#include <array>

enum PlaybackWindow : int {
    kPbTree,
    kPbTimeButton,
    kPbFileButton,
    kPbKindBox,
    kPbCalendar,
    kPbPicker,
    kPbFileList,
    kPbSearchButton,
    kPbBar,
    kPbSplit,
    kPbTimeBar,
    kPbPanelButton,
    kPbWindowCount
};

struct PagePlace {
    int x = 0, y = 0, w = 0, h = 0;
    bool shown = false;
    bool operator==(const PagePlace&) const = default;
};

inline constexpr int kLeftPanelWidth = 230;
inline constexpr int kTimeBarHeight = 106;

// A window without width or height (the left column's while the panel is hidden) is not shown.
std::array<PagePlace, kPbWindowCount> playbackPageLayout(int cx, int cy, bool leftPanel, bool timeBarShown,
                                                         bool fileMode);
