/*
 * Keeps one shown date with the marks of its month, and maps between days and pixels of the grid.
 * Weekday of the 1st gives the offset of the first row, and both DayAt and DayCell build on it.
 * Click uses DayAt below the title band and StepMonth on the arrows, and its result tells the
 * caller what changed.
 */
#include "client/shell/controls/calendar_model.h"

#include <algorithm>

bool CalendarModel::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int CalendarModel::MonthLength(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Adds the day, a month offset and the weekday shift of the completed years. 1 March 2024: 1 + 3 +
// 0 + 505 - 20 + 5 + 1 = 495, and 495 % 7 = 5, a Friday. The month must be 1..12, since it indexes
// the table unchecked.
int CalendarModel::Weekday(int year, int month, int day) {
    static const int kT[12] = {0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5};
    const int y = year - 1;
    // The leap day of the year itself counts only from March on; earlier years' leap days are in
    // the y / 4 - y / 100 + y / 400 terms.
    const int leap = month > 2 && IsLeapYear(year) ? 1 : 0;
    return (day + kT[month - 1] + y % 7 + y / 4 - y / 100 + y / 400 + leap) % 7;
}

CalendarModel::CalendarModel(int year, int month, int day) : m_year(year), m_month(month), m_day(day) {}

bool CalendarModel::SetDate(int year, int month, int day) {
    if (year < 1901 || year > 2050 || month < 1 || month > 12 || day < 1 || day > MonthLength(year, month))
        return false;
    m_year = year;
    m_month = month;
    m_day = day;
    return true;
}

void CalendarModel::SetDayMark(int index, uint8_t mark) {
    if (index >= 0 && index < 31) m_marks[index] = mark;
}

int CalendarModel::DayAt(int x, int y, int w, int ch) const {
    const int cw = ColumnWidth(w), rh = RowHeight(ch);
    if (y <= 50 || x < 0 || x >= w || cw <= 0 || rh <= 0) return 0;
    const int row = (y - 50) / rh;
    const int col = std::min(x / cw, 6);  // the pixels right of the seventh column belong to it
    const int d1 = Weekday(m_year, m_month, 1), n = MonthLength(m_year, m_month);
    const int lastRow = (n + d1 - 1) / 7;
    // With the 1st on a Friday (d1 = 5), row 1, column 0 gives 7 + 0 - 5 + 1 = day 3; cells before
    // the 1st come out below 1.
    const int day = row * 7 + col - d1 + 1;
    if (row > lastRow || day < 1 || day > n) return 0;
    return day;
}

CtlRect CalendarModel::DayCell(int day, int w, int ch) const {
    const int cw = ColumnWidth(w), rh = RowHeight(ch);
    const int cell = day - 1 + Weekday(m_year, m_month, 1);
    const int row = cell / 7, col = cell % 7;
    const int left = 4 + col * cw, top = row * rh + 52;
    // The cell is 3 pixels smaller than its grid step both ways: with columns and rows of 30, a
    // day in row 0 gets top 52 and height 30 + 49 - 52 = 27.
    return {left, top, cw - 3, (row + 1) * rh + 49 - top};
}

void CalendarModel::StepMonth(int delta) {
    m_month += delta;
    if (m_month < 1) {
        m_month = 12;
        --m_year;
    } else if (m_month > 12) {
        m_month = 1;
        ++m_year;
    }
    // The day is cut to the new month's length, so 31 March 2024 steps back to 29 February.
    m_day = std::min(m_day, MonthLength(m_year, m_month));
    m_marks.fill(0);  // the marks belong to the month that was shown
}

CalendarModel::EClick CalendarModel::Click(int x, int y, int w, int ch) {
    if (y > 50) {
        const int day = DayAt(x, y, w, ch);
        if (day == 0 || day == m_day) return kNothing;
        m_day = day;
        return kDayChanged;
    }
    if (y > 4 && y < 21) {
        if (x >= 5 && x <= 16) {
            StepMonth(-1);
            return kMonthChanged;
        }
        // Mirrors the left arrow's 12 pixels: for w = 210 this accepts x 194..205.
        if (x > w - 17 && x < w - 4) {
            StepMonth(+1);
            return kMonthChanged;
        }
    }
    return kNothing;
}
