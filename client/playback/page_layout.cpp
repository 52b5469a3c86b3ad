/*
 * Computes each window's rectangle and visibility from the client size and flags, with no state
 * kept between calls.
 */
#include "client/playback/page_layout.h"

std::array<PagePlace, kPbWindowCount> playbackPageLayout(int cx, int cy, bool leftPanel, bool timeBarShown,
                                                         bool fileMode) {
    const int L = leftPanel ? kLeftPanelWidth : 0;
    const int T = timeBarShown && !fileMode ? kTimeBarHeight : 0;
    const bool timeMode = !fileMode;
    std::array<PagePlace, kPbWindowCount> out{};
    // The width is fixed rather than derived from L, so a hidden panel has to be tested here
    // explicitly.
    out[kPbTree] = {1, 25, 228, cy - 238, leftPanel && timeMode};
    out[kPbTimeButton] = {0, 0, L / 2, 25, true};
    out[kPbFileButton] = {L / 2, 0, L / 2, 25, true};
    out[kPbKindBox] = {1, cy - 210, L - 2, 20, true};
    out[kPbCalendar] = {1, cy - 185, L - 2, 185, timeMode};
    out[kPbPicker] = {1, cy - 185, L - 2, 160, fileMode};
    out[kPbFileList] = {1, 25, L - 2, cy - 238, fileMode};
    out[kPbSearchButton] = {0, cy - 25, L, 25, fileMode};
    out[kPbBar] = {L + 6, cy - T - 30, cx - L - 7, 30, true};
    out[kPbSplit] = {L + 6, 0, cx - L - 7, cy - T - 30, true};
    // When T is 0 the height becomes -1, and the loop below hides the bar although its flag is set
    // in time mode.
    out[kPbTimeBar] = {L + 6, cy - T, cx - L - 7, T - 1, timeMode};
    out[kPbPanelButton] = {L, cy / 2, 5, 51, true};
    for (PagePlace& p : out)
        if (p.w <= 0 || p.h <= 0) p.shown = false;
    return out;
}
