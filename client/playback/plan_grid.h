#pragma once
// The weekly record plan grid: 7 days by 48 half hours of one channel's RECORD_PLAN, edited by dragging a
// rectangle of cells. The widget paints from this state (cells, selection rectangle) and shows the
// message when an operation reports that no channel is set.
#include "client/store/device_table.h"

inline constexpr int kPlanCells = 48;
inline constexpr int kPlanLabelWidth = 80;
inline constexpr int kPlanHeaderHeight = 25;

class PlanGrid {
  public:
    PlanGrid();

    void SetSize(int width, int height) {
        m_gridWidth = width - kPlanLabelWidth;
        m_gridHeight = height - kPlanHeaderHeight;
    }
    int CellWidth() const { return m_gridWidth / kPlanCells; }
    int RowHeight() const { return m_gridHeight / kDaysPerWeek; }

    // False (nothing reloaded) when `key` is already shown; a negative key clears the plan. A day shorter
    // than 48 flags is padded with 'N' so that every cell the grid shows is saved.
    bool SetPlan(int key, const RECORD_PLAN* plan);
    // False without a channel.
    bool GetPlan(int* key, RECORD_PLAN* plan) const;
    int Key() const { return m_key; }
    bool Planned(int day, int cell) const { return m_key >= 0 && m_plan.day[day][cell] == L'P'; }

    enum class MouseResult { kNoChannel, kIgnored, kChanged };
    MouseResult Press(int x, int y);
    // `buttonDown`: a mouse button or modifier key is reported down with the move.
    MouseResult Move(int x, int y, bool buttonDown);
    // Toggles every cell inside the selection.
    MouseResult Release();

    bool IsModified() const { return m_selecting; }
    void ClearModified() { m_selecting = false; }
    bool Selecting() const { return m_selecting; }
    void Selection(int* x0, int* y0, int* x1, int* y1) const {
        *x0 = m_x0, *y0 = m_y0, *x1 = m_x1, *y1 = m_y1;
    }

  private:
    int m_key = -1;
    RECORD_PLAN m_plan{};
    bool m_selecting = false;
    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    int m_gridWidth = 0, m_gridHeight = 0;
};
