#include "client/shell/controls/month_calendar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "client/shell/controls/calendar_model.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

TEST(CalendarModelTest, DateMath) {
    struct Case {
        int year, month, day, weekday;
    } cases[] = {{2000, 2, 1, 2},  {2000, 3, 1, 3},  {2024, 1, 1, 1},  {1901, 1, 1, 2},
                 {2050, 12, 31, 6}, {2026, 12, 14, 1}, {1900, 3, 1, 4}, {2100, 3, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CalendarModel::Weekday(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month;
    EXPECT_EQ(CalendarModel::MonthLength(2000, 2), 29);
    EXPECT_EQ(CalendarModel::MonthLength(1900, 2), 28);
    EXPECT_EQ(CalendarModel::MonthLength(2024, 2), 29);
    EXPECT_EQ(CalendarModel::MonthLength(2023, 2), 28);
    EXPECT_EQ(CalendarModel::MonthLength(2023, 4), 30);
    EXPECT_EQ(CalendarModel::MonthLength(2023, 12), 31);
}

TEST(CalendarModelTest, SetDateLimits) {
    CalendarModel m(2020, 5, 5);
    EXPECT_FALSE(m.SetDate(1900, 1, 1));
    EXPECT_FALSE(m.SetDate(2051, 1, 1));
    EXPECT_FALSE(m.SetDate(2023, 2, 29));
    EXPECT_FALSE(m.SetDate(2023, 13, 1));
    EXPECT_FALSE(m.SetDate(2023, 1, 0));
    EXPECT_EQ(m.Day(), 5);
    EXPECT_TRUE(m.SetDate(1901, 1, 1));
    EXPECT_TRUE(m.SetDate(2050, 12, 31));
}

// A 216 x 110 calendar: columns of 30 (6 pixels left over on the right), rows of 10 from y 50.
constexpr int kW = 216, kH = 110;

TEST(CalendarModelTest, HitTable) {
    CalendarModel m(2000, 2, 15);  // 29 days from a Tuesday
    struct Case {
        int x, y, day;
    } cases[] = {
        {65, 55, 1},    // row 0, column 2
        {35, 55, 0},    // before day 1
        {185, 55, 5},   // Saturday
        {213, 55, 5},   // the last pixels belong to the seventh column, not the next row
        {5, 65, 6},     {65, 95, 29},  // row 4, column 2
        {95, 95, 0},    // after day 29
        {5, 105, 0},    // below the last used row
        {5, 50, 0},     // the grid starts below y 50
        {-1, 55, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(m.DayAt(c.x, c.y, kW, kH), c.day) << c.x << "," << c.y;
    EXPECT_EQ(m.DayCell(1, kW, kH), (CtlRect{64, 52, 27, 7}));
}

TEST(CalendarModelTest, ClicksOnDaysArrowsAndTitle) {
    CalendarModel m(2023, 1, 31);
    m.SetDayMark(4, 1);
    m.SetDayMark(31, 1);  // ignored
    EXPECT_EQ(m.DayMark(5), 1);
    // Between the arrows: nothing changes, the marks stay.
    EXPECT_EQ(m.Click(100, 10, kW, kH), CalendarModel::kNothing);
    EXPECT_EQ(m.DayMark(5), 1);
    EXPECT_EQ(m.Click(10, 21, kW, kH), CalendarModel::kNothing);  // just below the arrow
    // Forward to February of a non-leap year: day 31 becomes 28, marks go with the old month.
    EXPECT_EQ(m.Click(kW - 10, 20, kW, kH), CalendarModel::kMonthChanged);
    EXPECT_EQ(m.Month(), 2);
    EXPECT_EQ(m.Day(), 28);
    EXPECT_EQ(m.DayMark(5), 0);
    EXPECT_EQ(m.Click(10, 20, kW, kH), CalendarModel::kMonthChanged);
    EXPECT_EQ(m.Month(), 1);
    EXPECT_EQ(m.Click(5, 10, kW, kH), CalendarModel::kMonthChanged);  // back over the year
    EXPECT_EQ(m.Year(), 2022);
    EXPECT_EQ(m.Month(), 12);
    // Days: another day changes, the selected one or an empty cell does not.
    const int selectedX = 5 + 30 * ((CalendarModel::Weekday(2022, 12, 1) + 27) % 7);
    const int selectedY = 50 + 10 * ((CalendarModel::Weekday(2022, 12, 1) + 27) / 7) + 5;
    EXPECT_EQ(m.DayAt(selectedX, selectedY, kW, kH), 28);
    EXPECT_EQ(m.Click(selectedX, selectedY, kW, kH), CalendarModel::kNothing);
    EXPECT_EQ(m.Click(5, 55, kW, kH), CalendarModel::kNothing);  // Dec 2022 starts on Thursday
    EXPECT_EQ(m.Click(125, 55, kW, kH), CalendarModel::kDayChanged);
    EXPECT_EQ(m.Day(), 1);
    CalendarModel end(2050, 12, 1);
    end.Click(kW - 10, 10, kW, kH);
    EXPECT_EQ(end.Year(), 2051) << "the arrows have no year limit";
}

TEST(MonthCalendarTest, ClicksEmitQueuedChanges) {
    CMonthCalendarWnd cal;
    cal.resize(kW, kH);
    ASSERT_TRUE(cal.SetDate(2000, 2, 15));
    cal.SetDayMark(0, 1);
    cal.show();
    QSignalSpy spy(&cal, &CMonthCalendarWnd::WM_CALENDAR_CHANGED);
    Press(&cal, QPoint(65, 55));
    Press(&cal, QPoint(100, 10));  // title text: nothing
    Press(&cal, QPoint(10, 10));
    EXPECT_EQ(spy.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 0);
    EXPECT_EQ(spy[1][0].toInt(), 1);
    uint16_t y, m, d;
    cal.GetDate(&y, &m, &d);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(cal.SetDayMark(40, 1), 0);
}

}  // namespace
