/*
 * Draws one month as a grid of day cells and turns left clicks into date changes. The calendar
 * model holds the date and the marks and works out the cells; painting and clicking both hand it
 * the widget's current size, so a resize needs no extra bookkeeping here. A click goes to the
 * model first and the signal is queued after it, so the receiver reads the date from a model that
 * has already handled the click.
 */
#include "client/shell/controls/month_calendar.h"

#include <QDate>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>

#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/skin_resources.h"

namespace {
CalendarModel Today() {
    const QDate d = QDate::currentDate();
    return CalendarModel(d.year(), d.month(), d.day());
}
}  // namespace

CMonthCalendarWnd::CMonthCalendarWnd(QWidget* parent) : QWidget(parent), m_model(Today()) {
    setFocusPolicy(Qt::ClickFocus);
}

void CMonthCalendarWnd::GetDate(uint16_t* year, uint16_t* month, uint16_t* day) const {
    // A caller that needs only some of the parts passes null for the others.
    if (year) *year = uint16_t(m_model.Year());
    if (month) *month = uint16_t(m_model.Month());
    if (day) *day = uint16_t(m_model.Day());
}

bool CMonthCalendarWnd::SetDate(uint16_t year, uint16_t month, uint16_t day) {
    return m_model.SetDate(year, month, day);
}

int CMonthCalendarWnd::SetDayMark(uint16_t dayIndex, uint8_t mark) {
    m_model.SetDayMark(dayIndex, mark);
    return 0;
}

void CMonthCalendarWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = width(), CH = height();
    const int cw = CalendarModel::ColumnWidth(W), rh = CalendarModel::RowHeight(CH);
    p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
    const QColor control = SkinContrastColor(g_SkinControlColor, g_SkinDialogColor);
    p.setPen(Qt::NoPen);
    p.setBrush(control);
    p.drawPolygon(QPolygon({QPoint(4, 13), QPoint(17, 4), QPoint(17, 21)}));
    p.drawPolygon(QPolygon({QPoint(W - 4, 13), QPoint(W - 17, 4), QPoint(W - 17, 21)}));
    p.setBrush(Qt::NoBrush);

    p.setFont(SkinBoldFont(14));
    p.setPen(Qt::white);
    p.drawText(QRect(0, 5, W, 20), Qt::AlignCenter,
               QString("%1/%2").arg(m_model.Year()).arg(m_model.Month(), 2, 10, QChar('0')));
    static const char* const kWeek[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    QString names[7];
    int widest = 0;
    for (int i = 0; i < 7; ++i) {
        names[i] = ControlText(kWeek[i]);
        widest = std::max(widest, p.fontMetrics().horizontalAdvance(names[i]));
    }
    // Names wider than their column would run into each other: shrink the font until they fit.
    for (int px = 13; widest > cw - 2 && px >= 9; --px) {
        // The names are measured again at each size; 9 pixels is the last one tried, whether they
        // fit or not.
        p.setFont(SkinBoldFont(px));
        widest = 0;
        for (const QString& name : names) widest = std::max(widest, p.fontMetrics().horizontalAdvance(name));
    }
    for (int i = 0; i < 7; ++i)
        p.drawText(QRect(3 + i * cw, 31, cw, 19), Qt::AlignHCenter | Qt::AlignTop, names[i]);

    p.setFont(SkinBoldFont(14));
    const int n = CalendarModel::MonthLength(m_model.Year(), m_model.Month());
    for (int day = 1; day <= n; ++day) {
        const CtlRect c = m_model.DayCell(day, W, CH);
        const QRect cell(c.x, c.y, c.w, c.h);
        // The mark is filled before the number is drawn, or it would cover it.
        if (m_model.DayMark(day)) p.fillRect(cell, QColor(23, 156, 193));
        p.setPen(day == m_model.Day() ? QColor(0, 255, 0) : control);
        // Top of a 14-pixel line centred in the cell: a cell at y 50 with height 30 gives (50 + 50
        // + 30) / 2 - 7 = 58.
        const int top = (cell.top() + cell.top() + cell.height()) / 2 - 7;
        p.drawText(QRect(cell.left(), top, cell.width(), cell.bottom() + 1 - top), Qt::AlignHCenter | Qt::AlignTop,
                   QString("%1").arg(day, 2, 10, QChar('0')));
    }

    // The grid comes last so that its lines stay visible over the filled cells.
    p.setPen(QColor(80, 80, 80));
    p.drawLine(2, 25, 7 * cw + 2, 25);
    // Six rows are needed at most: a month of 31 days that starts on a Saturday reaches into a
    // sixth week.
    for (int k = 0; k <= 6; ++k) p.drawLine(2, 50 + k * rh, 7 * cw + 3, 50 + k * rh);
    for (int k = 0; k <= 7; ++k) p.drawLine(2 + k * cw, 25, 2 + k * cw, 6 * rh + 50);
}

void CMonthCalendarWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const CalendarModel::EClick click = m_model.Click(pos.x(), pos.y(), width(), height());
    if (pos.y() > 50) setFocus(Qt::MouseFocusReason);
    if (click == CalendarModel::kNothing) return;
    const int wParam = click == CalendarModel::kMonthChanged ? 1 : 0;
    // Queued, so the receiver runs from the event loop after this press is finished. With this
    // widget as the context, the call is dropped if the widget is destroyed first.
    QMetaObject::invokeMethod(this, [this, wParam] { emit WM_CALENDAR_CHANGED(wParam, 0); }, Qt::QueuedConnection);
    update();
}
