/*
 * Keeps a list of named rectangles in preview pane coordinates, lets the mouse move or redraw one
 * of them, and paints their outlines into a picture. Press chooses the current area and records
 * the starting point, and Move then derives the new rectangle from that record and reports it
 * through the callback. Draw converts pane coordinates to picture pixels at paint time, so the
 * stored areas do not depend on the picture's size. One mutex guards the whole state, and Move
 * gives it up before it runs the callback.
 */
#include "sdk/qvsdk/motion_drawing.h"

#include <algorithm>
#include <cstring>

#include "platform/text_convert.h"

namespace {

// Right and bottom are exclusive, so an empty rectangle is never hit and two areas sharing an edge
// never both match on it.
bool Inside(const QV_RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Swaps red and blue and makes the pixel opaque: 0x000000FF (red) becomes 0xFFFF0000.
uint32_t ToPixel(int32_t bgr) {
    return 0xFF000000u | (static_cast<uint32_t>(bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

}  // namespace

void CMotionDrawing::SetAreas(const QV_DRAW_ITEM* items, int count) {
    std::lock_guard lock(m_lock);
    m_areas.clear();
    // The index refers to the list just cleared, so it must not survive it.
    m_current = -1;
    for (int i = 0; i < count; ++i) {
        const QV_DRAW_ITEM& it = items[i];
        std::string name = FieldText(it.name, sizeof(it.name));
        // Unnamed items are dropped, so an index in m_areas can differ from the item's index.
        if (name.empty()) continue;
        QV_RECT r{std::min(it.left, it.right), std::min(it.top, it.bottom), std::max(it.left, it.right),
                  std::max(it.top, it.bottom)};
        // The colour is copied out, so the pen need not outlive the call; without a pen the area
        // is green.
        m_areas.push_back({name, r, it.enabled != 0, it.pen ? it.pen->colour : 0x0000FF00});
    }
    if (!m_areas.empty()) m_current = 0;
}

// Changes the first area with this name only; with duplicates the later ones keep their state.
bool CMotionDrawing::Show(const std::string& name, bool show) {
    std::lock_guard lock(m_lock);
    for (Area& a : m_areas) {
        if (a.name == name) {
            a.visible = show;
            return true;
        }
    }
    return false;
}

void CMotionDrawing::SetPenWidth(int width) {
    std::lock_guard lock(m_lock);
    // The width is in pane pixels; Draw scales it to the picture.
    m_penWidth = std::clamp(width, 1, 20);
}

void CMotionDrawing::SetCallback(QV_DrawCallback callback, void* user, int handle) {
    std::lock_guard lock(m_lock);
    m_callback = callback;
    m_user = user;
    m_handle = handle;
}

void CMotionDrawing::Press(int x, int y) {
    std::lock_guard lock(m_lock);
    m_moving = false;
    for (size_t i = 0; i < m_areas.size(); ++i) {
        if (m_areas[i].visible && Inside(m_areas[i].rect, x, y)) {
            m_current = static_cast<int>(i);
            m_moving = true;
            break;
        }
    }
    // A press outside keeps a visible current area, which Move then redraws from the press point.
    // Otherwise the first visible area takes its place.
    if (!m_moving && (m_current < 0 || !m_areas[m_current].visible)) {
        // Outside every area and no visible area chosen: nothing to edit.
        m_current = -1;
        for (size_t i = 0; i < m_areas.size(); ++i)
            if (m_areas[i].visible) {
                m_current = static_cast<int>(i);
                break;
            }
    }
    m_pressX = x;
    m_pressY = y;
    // Move works from this snapshot, not from the last position, so steps do not add up and a drag
    // held at the border returns exactly.
    if (m_current >= 0) m_pressRect = m_areas[m_current].rect;
}

// The pane must have left <= right and top <= bottom, as std::clamp requires.
void CMotionDrawing::Move(bool buttonDown, int x, int y, const QV_RECT& pane) {
    QV_DrawCallback callback;
    void* user;
    int handle;
    Area changed;
    {
        std::lock_guard lock(m_lock);
        if (!buttonDown || m_current < 0) return;
        x = std::clamp(x, pane.left, pane.right);
        y = std::clamp(y, pane.top, pane.bottom);
        QV_RECT r;
        if (m_moving) {
            int w = m_pressRect.right - m_pressRect.left, h = m_pressRect.bottom - m_pressRect.top;
            // Keeps the size and stops at the pane's border. With a pane of 0 to 352, an area of
            // 10 to 50 pressed at 20 and dragged to 350 would start at 340, but is held at 312.
            // The inner max pins an area wider than the pane to the left edge.
            int left =
                std::clamp(m_pressRect.left + x - m_pressX, pane.left, std::max(pane.left, pane.right - w));
            int top =
                std::clamp(m_pressRect.top + y - m_pressY, pane.top, std::max(pane.top, pane.bottom - h));
            r = {left, top, left + w, top + h};
        } else {
            r = {std::min(m_pressX, x), std::min(m_pressY, y), std::max(m_pressX, x), std::max(m_pressY, y)};
        }
        m_areas[m_current].rect = r;
        changed = m_areas[m_current];
        callback = m_callback;
        user = m_user;
        handle = m_handle;
    }
    // Called without the lock, so the callback may use this object again; changed is a copy, which
    // keeps the name valid meanwhile.
    if (callback)
        callback(handle, changed.rect.left, changed.rect.top, changed.rect.right, changed.rect.bottom,
                 changed.name.c_str(), user);
}

std::vector<CMotionDrawing::Area> CMotionDrawing::Areas() const {
    std::lock_guard lock(m_lock);
    return m_areas;
}

void CMotionDrawing::Draw(QVP_PICTURE* p, int paneWidth, int paneHeight, int offsetX, int offsetY) const {
    std::lock_guard lock(m_lock);
    int shownW = paneWidth - 2 * offsetX, shownH = paneHeight - 2 * offsetY;
    // Must come before px, py and pen, which divide by the shown size.
    if (!p || shownW <= 0 || shownH <= 0) return;
    // Takes off the border and scales: with a 400-wide pane, offset 20 and a 720-wide picture, 360
    // pixels are shown and x = 110 maps to 90 * 720 / 360 = 180.
    auto px = [&](int x) { return (x - offsetX) * p->width / shownW; };
    auto py = [&](int y) { return (y - offsetY) * p->height / shownH; };
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
        x0 = std::max(0, x0);
        y0 = std::max(0, y0);
        x1 = std::min(p->width, x1);
        y1 = std::min(p->height, y1);
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(p->pixels + static_cast<ptrdiff_t>(y) * p->stride);
            // Clipping can leave x1 below x0 for an area outside the picture; the max turns that
            // into an empty range.
            std::fill(row + x0, row + std::max(x0, x1), colour);
        }
    };
    // Scaled by the width alone, so all four sides are equally thick, and at least one pixel so
    // that a shrunken picture still shows them.
    int pen = std::max(1, m_penWidth * p->width / shownW);
    for (const Area& a : m_areas) {
        if (!a.visible) continue;
        int l = px(a.rect.left), t = py(a.rect.top), r = px(a.rect.right), b = py(a.rect.bottom);
        uint32_t c = ToPixel(a.colour);
        fill(l, t, r, t + pen, c);
        fill(l, b - pen, r, b, c);
        fill(l, t, l + pen, b, c);
        fill(r - pen, t, r, b, c);
    }
}
