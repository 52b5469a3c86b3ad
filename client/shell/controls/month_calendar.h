#pragma once
// CMonthCalendarWnd: the playback page's month calendar: the month with arrows to change it, a week
// header and a grid of days, days with recordings marked. A picked day or a changed month emits the
// queued signal WM_CALENDAR_CHANGED (0 day, 1 month; lParam 0); the parent then reads GetDate.
#include <QWidget>
#include <cstdint>

#include "client/shell/controls/calendar_model.h"

class CMonthCalendarWnd : public QWidget {
    Q_OBJECT
public:
    // Selection: today's local date; no marks.
    explicit CMonthCalendarWnd(QWidget* parent = nullptr);

    void GetDate(uint16_t* year, uint16_t* month, uint16_t* day) const;
    // 1901..2050 and a valid day, else false and nothing changes; does not repaint.
    bool SetDate(uint16_t year, uint16_t month, uint16_t day);
    // Marks day index + 1 (0..30); does not repaint. Returns 0.
    int SetDayMark(uint16_t dayIndex, uint8_t mark);

    const CalendarModel& Model() const { return m_model; }

signals:
    void WM_CALENDAR_CHANGED(int wParam, int lParam);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CalendarModel m_model;
};
