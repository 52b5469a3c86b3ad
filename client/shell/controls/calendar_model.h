#pragma once
// The month calendar's date arithmetic, layout and clicks (plain C++; the widget paints and wires it).
#include <array>
#include <cstdint>

#include "client/shell/controls/geometry_types.h"

class CalendarModel {
public:
    enum EClick { kNothing, kDayChanged, kMonthChanged };

    static bool IsLeapYear(int year);
    static int MonthLength(int year, int month);
    // 0 Sunday .. 6 Saturday.
    static int Weekday(int year, int month, int day);

    CalendarModel(int year, int month, int day);

    // Accepted for 1901..2050, a valid month and a day within it; otherwise false and nothing changes.
    bool SetDate(int year, int month, int day);
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }

    // Marks day index + 1 (indexes 0..30; others ignored).
    void SetDayMark(int index, uint8_t mark);
    uint8_t DayMark(int day) const { return day >= 1 && day <= 31 ? m_marks[day - 1] : 0; }

    // Layout of a W x CH client area: columns of W / 7, six rows of (CH - 50) / 6 from y 50.
    static int ColumnWidth(int w) { return w / 7; }
    static int RowHeight(int ch) { return (ch - 50) / 6; }
    // The day shown at a point of the grid, 0 for an empty cell or a point outside the grid.
    int DayAt(int x, int y, int w, int ch) const;
    // The cell of a day of the shown month.
    CtlRect DayCell(int day, int w, int ch) const;

    // A left click at (x, y): selects a day of the grid, or changes the month with an arrow of the
    // title band; anything else changes nothing (the marks stay).
    EClick Click(int x, int y, int w, int ch);

private:
    void StepMonth(int delta);

    int m_year, m_month, m_day;
    std::array<uint8_t, 31> m_marks{};
};
