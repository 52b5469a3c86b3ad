/*
 * Holds one channel's weekly plan and edits it by mouse. Press anchors a selection on a cell
 * corner, Move stretches it right and down, and Release toggles the enclosed cells. SetPlan loads
 * the plan and GetPlan hands the edited one back; without a channel Press and Release only report
 * that.
 */
#include "client/playback/plan_grid.h"

PlanGrid::PlanGrid() = default;

bool PlanGrid::SetPlan(int key, const RECORD_PLAN* plan) {
    // Only the key is compared, so a changed plan for the same key is not loaded until another key
    // has been set in between.
    if (key == m_key) return false;
    m_key = key;
    m_plan = RECORD_PLAN{};
    if (key < 0 || plan == nullptr) return true;
    for (int d = 0; d < kDaysPerWeek; ++d) {
        bool ended = false;
        for (int k = 0; k < kPlanCells; ++k) {
            // Nothing is read past a day's terminator: a day holding "PP" becomes two P cells and
            // 46 N cells.
            const wchar_t c = ended ? L'\0' : plan->day[d][k];
            if (c == L'\0') ended = true;
            m_plan.day[d][k] = ended ? L'N' : c;
        }
        m_plan.day[d][kPlanCells] = L'\0';
    }
    return true;
}

bool PlanGrid::GetPlan(int* key, RECORD_PLAN* plan) const {
    if (m_key < 0) return false;
    *key = m_key;
    *plan = m_plan;
    return true;
}

PlanGrid::MouseResult PlanGrid::Press(int x, int y) {
    if (m_key < 0) return MouseResult::kNoChannel;
    const int cw = CellWidth();
    const int rh = RowHeight();
    if (cw <= 0 || rh <= 0) return MouseResult::kIgnored;
    if (!(x > kPlanLabelWidth && x < kPlanLabelWidth + kPlanCells * cw && y > kPlanHeaderHeight &&
          y < kPlanHeaderHeight + kDaysPerWeek * rh))
        return MouseResult::kIgnored;
    m_selecting = true;
    // A press exactly on a grid line keeps that corner coordinate as it was.
    if ((x - kPlanLabelWidth) % cw != 0) m_x0 = m_x1 = kPlanLabelWidth + (x - kPlanLabelWidth) / cw * cw;
    if ((y - kPlanHeaderHeight) % rh != 0)
        m_y0 = m_y1 = kPlanHeaderHeight + (y - kPlanHeaderHeight) / rh * rh;
    return MouseResult::kChanged;
}

PlanGrid::MouseResult PlanGrid::Move(int x, int y, bool buttonDown) {
    const int cw = CellWidth();
    const int rh = RowHeight();
    if (!m_selecting || !buttonDown || x < m_x0 || y < m_y0 || cw <= 0 || rh <= 0)
        return MouseResult::kIgnored;
    const int gx = x - kPlanLabelWidth;
    const int gy = y - kPlanHeaderHeight;
    // The far edge lies one pixel past the cell under the mouse: with cells 10 wide, x = 117 gives
    // gx = 37 and m_x1 = 121.
    if (gx > 0 && gx % cw != 0 && gx / cw < kPlanCells) m_x1 = kPlanLabelWidth + 1 + (gx / cw + 1) * cw;
    if (gy > 0 && gy % rh != 0 && gy / rh < kDaysPerWeek) m_y1 = kPlanHeaderHeight + 1 + (gy / rh + 1) * rh;
    return MouseResult::kChanged;
}

PlanGrid::MouseResult PlanGrid::Release() {
    if (m_key < 0) return MouseResult::kNoChannel;
    if (!m_selecting) return MouseResult::kIgnored;
    m_selecting = false;
    const int cw = CellWidth();
    const int rh = RowHeight();
    for (int d = 0; d < kDaysPerWeek; ++d) {
        for (int k = 0; k < kPlanCells; ++k) {
            const int left = kPlanLabelWidth + k * cw;
            const int top = kPlanHeaderHeight + d * rh;
            // Cells must end strictly before the far edge, which the extra pixel from Move allows:
            // 110 + 10 < 121. After a press without a move both corners can coincide, and then no
            // cell is toggled.
            if (left >= m_x0 && top >= m_y0 && left + cw < m_x1 && top + rh < m_y1) {
                wchar_t& c = m_plan.day[d][k];
                c = c == L'P' ? L'N' : L'P';
            }
        }
    }
    return MouseResult::kChanged;
}
