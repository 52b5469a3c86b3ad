// Pane arrangement of the split window: layout codes, pane rectangles, selection, zoom and the order of
// the notifications a pane click produces. Plain C++ so the widgets only move panes where this says.
#pragma once

#include <array>
#include <vector>

namespace liveview {

inline constexpr int kPaneCount = 16;

struct PaneRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const {  // all four edges included
        return !empty() && x >= left && x <= right && y >= top && y <= bottom;
    }
    bool operator==(const PaneRect&) const = default;
};

using PaneRects = std::array<PaneRect, kPaneCount>;

// Rectangles of the 16 panes for a layout code in an area cx x cy (both already even). selected is the
// pane shown alone by code 1 when zoomed.
PaneRects LayoutPanes(int code, int cx, int cy, bool zoomed = false, int selected = 0);

// Notifications the split window passes to its owner.
enum class PaneNote { LButtonDown, RButtonDown, MouseMove, LButtonUp, DblClk };
struct Notice {
    PaneNote note;
    int wparam;
    int x, y;
    bool operator==(const Notice&) const = default;
};

class SplitState {
  public:
    // Stores the client size, each odd value reduced by one, and lays out again.
    void Resize(int width, int height);
    // Applies a layout code; returns the notices for the owner (code 1 selects pane 0).
    std::vector<Notice> SetSplit(int code);
    // Relays of the pane notifications; each returns what the owner receives, in order.
    std::vector<Notice> OnLButtonDown(int pane, int x, int y);
    std::vector<Notice> OnRButtonDown(int pane, int x, int y);
    std::vector<Notice> OnDblClk(int pane, int x, int y);
    // Index of the first shown pane holding the point (split-window coordinates), -1 for none; a hit
    // selects the pane as a click would and its notice is appended to out.
    int HitTestPane(int x, int y, std::vector<Notice>* out = nullptr);
    void SetFullScreen(bool on, int screenWidth, int screenHeight);

    int layoutCode() const { return m_code; }
    int selected() const { return m_selected; }
    bool zoomed() const { return m_zoomed; }
    bool fullScreen() const { return m_fullScreen; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const PaneRects& rects() const { return m_rects; }

  private:
    void Apply();

    int m_code = -1;
    int m_selected = 0;
    bool m_zoomed = false;
    bool m_fullScreen = false;
    int m_width = 0, m_height = 0;
    int m_savedWidth = 0, m_savedHeight = 0;
    PaneRects m_rects{};
};

}  // namespace liveview
