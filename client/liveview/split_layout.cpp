/*
 * Turns a layout code and an area into pane rectangles, and keeps the selection, zoom and size
 * they depend on. Changes of size, code or zoom end in Apply, which rebuilds the whole rectangle
 * array; hit tests read that array. Mouse handlers update the state first and return the notices
 * for the caller to deliver.
 */
#include "split_layout.h"

namespace liveview {

PaneRects LayoutPanes(int code, int cx, int cy, bool zoomed, int selected) {
    PaneRects r{};
    // All panes stay empty; this also keeps a zero code from reaching the division by n.
    if (code < 1) return r;
    if (code == 16) {
        // A 3 x 3 grid with pane 0 over 2 x 2 cells. With cx 304, b is 100: pane 0 spans 2 to 200,
        // and the right column runs from 202 to 302, taking the division remainder.
        const int b = (cx - 2) / 3, c = (cy - 2) / 3;
        r[0] = {2, 2, 2 * b, 2 * c};
        r[1] = {2 * b + 2, 2, cx - 2, c};
        r[2] = {2 * b + 2, c + 2, cx - 2, 2 * c};
        r[3] = {2, 2 * c + 2, b, cy - 2};
        r[4] = {b + 2, 2 * c + 2, 2 * b, cy - 2};
        r[5] = {2 * b + 2, 2 * c + 2, cx - 2, cy - 2};
        return r;
    }
    if (code == 18) {
        const int b = (cx - 2) / 4, c = (cy - 2) / 4;
        r[0] = {2, 2, 3 * b, 3 * c};
        r[1] = {3 * b + 2, 2, cx - 2, c};
        r[2] = {3 * b + 2, c + 2, cx - 2, 2 * c};
        r[3] = {3 * b + 2, 2 * c + 2, cx - 2, 3 * c};
        r[4] = {2, 3 * c + 2, b, cy - 2};
        r[5] = {b + 2, 3 * c + 2, 2 * b, cy - 2};
        r[6] = {2 * b + 2, 3 * c + 2, 3 * b, cy - 2};
        r[7] = {3 * b + 2, 3 * c + 2, cx - 2, cy - 2};
        return r;
    }
    if (code == 1) {
        // The zoomed pane keeps its own index, and the other rectangles stay empty.
        const int pane = zoomed && selected >= 0 && selected < kPaneCount ? selected : 0;
        r[pane] = {1, 1, cx - 1, cy - 1};
        return r;
    }
    const int n = code;
    const int b = (cx - 2) / n, c = (cy - 2) / n;
    for (int i = 0; i < kPaneCount && i < n * n; ++i) {
        const int col = i % n, row = i / n;
        PaneRect& p = r[i];
        p.left = b * col + 2;
        p.top = c * row + 2;
        p.right = col == n - 1 ? cx - 2 : b * (col + 1);
        p.bottom = row == n - 1 ? cy - 2 : c * (row + 1);
    }
    return r;
}

void SplitState::Apply() {
    // m_code is untouched by zooming, so leaving zoom brings the former grid back.
    m_rects = LayoutPanes(m_zoomed ? 1 : m_code, m_width, m_height, m_zoomed, m_selected);
}

void SplitState::Resize(int width, int height) {
    m_width = width - (width & 1);
    m_height = height - (height & 1);
    Apply();
}

std::vector<Notice> SplitState::SetSplit(int code) {
    std::vector<Notice> out;
    // The same code still goes through while zoomed, since it has to end the zoom.
    if (code == m_code && !m_zoomed) return out;
    m_zoomed = false;
    if (code == 1) {
        m_selected = 0;
        out.push_back({PaneNote::LButtonDown, 0, 0, 0});
    }
    m_code = code;
    Apply();
    return out;
}

std::vector<Notice> SplitState::OnLButtonDown(int pane, int x, int y) {
    m_selected = pane;
    return {{PaneNote::LButtonDown, pane, x, y}};
}

std::vector<Notice> SplitState::OnRButtonDown(int pane, int x, int y) {
    auto out = OnLButtonDown(pane, x, y);
    out.push_back({PaneNote::RButtonDown, pane, x, y});
    return out;
}

std::vector<Notice> SplitState::OnDblClk(int pane, int x, int y) {
    // Selecting comes first because Apply zooms m_selected.
    auto out = OnLButtonDown(pane, x, y);
    if (m_code == 1) return out;
    m_zoomed = !m_zoomed;
    Apply();
    out.push_back({PaneNote::DblClk, pane, x, y});
    return out;
}

int SplitState::HitTestPane(int x, int y, std::vector<Notice>* out) {
    for (int i = 0; i < kPaneCount; ++i) {
        // Empty rectangles contain no point, so hidden panes are skipped; a point in a gap gives
        // -1.
        if (m_rects[i].contains(x, y)) {
            auto notes = OnLButtonDown(i, x, y);
            if (out) out->insert(out->end(), notes.begin(), notes.end());
            return i;
        }
    }
    return -1;
}

void SplitState::SetFullScreen(bool on, int screenWidth, int screenHeight) {
    // A repeated call would overwrite the saved window size with the full-screen one.
    if (on == m_fullScreen) return;
    if (on) {
        m_savedWidth = m_width;
        m_savedHeight = m_height;
        m_width = screenWidth;
        m_height = screenHeight;
    } else {
        m_width = m_savedWidth;
        m_height = m_savedHeight;
    }
    m_fullScreen = on;
    Apply();
}

}  // namespace liveview
