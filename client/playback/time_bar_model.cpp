/*
 * Turns recordings into pixel blocks and mouse positions into seconds, using the integer hour
 * width and row height that follow from size and zoom. MouseMove stores the cursor's second. Click
 * only picks a row and ToggleZoom builds its window from the stored second, so both depend on an
 * earlier move.
 */
#include "client/playback/time_bar_model.h"

#include <algorithm>
#include <cstdio>

#include "client/store/store_types.h"

std::vector<TimeBarBlock> TimeBarModel::Blocks(const FILE_RECORD_INFO* const lists[kTimeBarRows]) const {
    std::vector<TimeBarBlock> out;
    const int p = HourWidth();
    const int r = RowHeight();
    const int limit = RightLimit();
    const int s0 = m_firstHour * 3600;
    for (int j = 0; j < kTimeBarRows; ++j) {
        for (const FILE_RECORD_INFO* n = lists[j]; n != nullptr; n = n->next) {
            // Also drops a file ending exactly at the view's start, which would have no visible
            // length.
            if (n->end < n->start || n->end <= s0) continue;
            TimeBarBlock b;
            b.row = j;
            b.kind = (n->kind == 2 || n->kind == 3) ? n->kind : 1;
            b.left = 101 + std::max(0, p * (n->start - s0) / 3600 - 1);
            // A file that began before the view is measured from the view's start, not its own.
            const int from = std::max(n->start, s0);
            b.right = std::min(b.left + (n->end - from) * p / 3600 + 2, limit);
            b.top = (j + 1) * r + 4;
            b.bottom = (j + 2) * r - 3;
            // Checked before the break below, so a file past the view does not end the row: a
            // later one in the list may still be visible.
            if (b.left >= limit) continue;
            out.push_back(b);
            if (b.right == limit) break;
        }
    }
    return out;
}

bool TimeBarModel::MouseMove(int x, int y) {
    const int p = HourWidth();
    if (p <= 0 || RowHeight() <= 0) return false;
    const bool repaint = m_cursorX >= 95;
    if (x > 95 && x < p * m_hoursShown + 100 && y > 10) {
        m_cursorX = x;
        m_cursorTime = (x * 3600 - 360000) / p + m_firstHour * 3600;
        if (m_cursorTime < 0) m_cursorX = -100;
    } else {
        m_cursorX = -100;
    }
    return repaint;
}

int TimeBarModel::Click(int x, int y) const {
    const int r = RowHeight();
    if (r <= 0) return -1;
    if (!(x > 95 && x < HourWidth() * m_hoursShown + 100 && y > r)) return -1;
    // A height not divisible by 5 leaves a strip below the last row: at 104 pixels, y = 102 gives
    // row 4, which is refused.
    const int row = y / r - 1;
    return row >= 0 && row < kTimeBarRows ? row : -1;
}

void TimeBarModel::ToggleZoom() {
    if (m_hoursShown == 24) {
        m_hoursShown = 2;
        m_firstHour = std::min(m_cursorTime / 3600, 22);
    } else {
        ResetZoom();
    }
}

std::string FormatClock(int seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return buf;
}
