#pragma once
// The time bar's geometry, blocks and mouse rules: one scale row and one row per playback pane, with a
// block for each recording of the pane's result list. Plain C++; the widget only paints what this says.
#include <string>
#include <vector>

struct FILE_RECORD_INFO;

inline constexpr int kTimeBarLabelWidth = 100;  // the row label column left of the scale
inline constexpr int kTimeBarRows = 4;

struct TimeBarBlock {
    int row = 0;   // pane 0..3
    int kind = 1;  // brush kind: 1 manual (also every unknown kind), 2 alarm, 3 plan
    int left = 0, top = 0, right = 0, bottom = 0;
};

class TimeBarModel {
  public:
    void SetSize(int width, int height) {
        m_scaleWidth = width - 120;
        m_height = height;
    }
    void ResetZoom() {
        m_hoursShown = 24;
        m_firstHour = 0;
    }

    int HoursShown() const { return m_hoursShown; }
    int FirstHour() const { return m_firstHour; }
    int RowHeight() const { return m_height / 5; }
    int HourWidth() const { return m_hoursShown > 0 ? m_scaleWidth / m_hoursShown : 0; }
    // x of the scale's right end; blocks never reach past it.
    int RightLimit() const { return kTimeBarLabelWidth + HourWidth() * m_hoursShown; }
    int CursorX() const { return m_cursorX; }
    int CursorTime() const { return m_cursorTime; }
    // Hour ticks and labels: every hour when zoomed, even hours in the day view.
    bool HourMarked(int i) const { return m_hoursShown != 24 || i % 2 == 0; }

    // Blocks of the four lists, row by row in list order. A block that reaches the right limit hides the
    // rest of its row.
    std::vector<TimeBarBlock> Blocks(const FILE_RECORD_INFO* const lists[kTimeBarRows]) const;

    // Mouse move: updates the cursor; true when the old cursor label must be repainted.
    bool MouseMove(int x, int y);
    // Left press: the pane row clicked (0..3), or -1. The second is CursorTime() of the last move.
    int Click(int x, int y) const;
    // Right press: the day view zooms to the two hours around the cursor, the two-hour view goes back.
    void ToggleZoom();

  private:
    int m_scaleWidth = 0;
    int m_height = 0;
    int m_hoursShown = 24;
    int m_firstHour = 0;
    int m_cursorX = -100;
    int m_cursorTime = 0;
};

// "%d:%02d:%02d" of a second count.
std::string FormatClock(int seconds);
