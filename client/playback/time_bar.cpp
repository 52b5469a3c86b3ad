/*
 * Paints the day's recordings and turns mouse input into seek requests, leaving the geometry to
 * m_model. A resize sets the model's size and a move updates its cursor; moves and zoom changes
 * then request a repaint, which reads the model afresh. A left press on a pane row hands onSeek
 * that row and the second stored by the last move.
 */
#include "client/playback/time_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "client/playback/playback_texts.h"
#include "client/shell/controls/skin_resources.h"
#include "client/store/store_types.h"

namespace {
// COLORREF keeps red in the low byte, so 0x0000FF is red and 0xFF0000 is blue. Blocks yields only
// kinds 1 to 3, which keeps the index in range.
constexpr uint32_t kKindColors[4] = {0x00FF00, 0x00FF00, 0x0000FF, 0xFF0000};  // COLORREF by kind
}

CTimeBar::CTimeBar(QWidget* parent) : QWidget(parent), m_font(SkinBoldFont(14)) {
    // Without tracking, Qt sends moves only while a button is held, and a click would seek to a
    // stale second.
    setMouseTracking(true);
    // Reads the global at each paint, so a new list head shows up without setting this again.
    listHead = [](int row) { return g_RecordFileLists[row]; };
}

void CTimeBar::SetRowLabel(int row, const QString& label) {
    if (row >= 0 && row < kTimeBarRows) m_labels[row] = label;
}

void CTimeBar::resizeEvent(QResizeEvent*) {
    m_model.SetSize(width(), height());
}

void CTimeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor background = fromColorRef(g_SkinControlColor);
    p.fillRect(rect(), background);
    const int r = m_model.RowHeight();
    const int hw = m_model.HourWidth();
    const int hours = m_model.HoursShown();

    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    for (int k = 1; k <= 5; ++k) {
        const int y = k * r;
        p.drawLine(0, y, width(), y);
        // Runs to hours inclusive to mark the scale's right end too.
        for (int i = 0; i <= hours; ++i)
            if (m_model.HourMarked(i)) p.drawLine(100 + hw * i, y - 2, 100 + hw * i, y + 3);
    }

    p.setFont(m_font);
    p.setPen(Qt::white);
    const QFontMetrics fm(m_font);
    for (int i = 0; i <= hours; ++i) {
        if (!m_model.HourMarked(i)) continue;
        const QString text = QString::asprintf("%02d:00", m_model.FirstHour() + i);
        // Centred on its tick; the bold face needs more than 40 pixels.
        QRect box(70 + hw * i, r / 2 - 7, 60, fm.height());
        // At 600 pixels wide the 24:00 box would span 550 to 609; it is moved to end at 599.
        if (box.right() >= width()) box.moveRight(width() - 1);  // the last hour stays whole
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
    }
    for (int row = 0; row < kTimeBarRows; ++row) {
        QString label = m_labels[row];
        if (label.isEmpty()) label = QString("%1 %2").arg(PbText("Channel")).arg(row + 1);
        // The label column is 100 pixels wide: a longer name loses its middle, keeping the channel number.
        label = fm.elidedText(label, Qt::ElideMiddle, 98);
        p.drawText(QRect(0, r * (row + 1) + r / 2 - 7, 100, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   label);
    }

    const int cx = m_model.CursorX();
    // A hidden cursor has x = -100, which puts this box at -140 to -60, outside the widget, so no
    // visibility test is needed.
    const QRect cursorBox(cx - 40, r / 2 - 7, 81, fm.height());
    p.fillRect(cursorBox, background);
    p.setPen(QColor(0, 255, 0));
    p.drawText(cursorBox, Qt::AlignCenter, QString::fromStdString(FormatClock(m_model.CursorTime())));

    const FILE_RECORD_INFO* lists[kTimeBarRows];
    for (int i = 0; i < kTimeBarRows; ++i) lists[i] = listHead ? listHead(i) : nullptr;
    // QRect built from two points includes both corners, while the model's right and bottom are
    // exclusive, hence the - 1.
    for (const TimeBarBlock& b : m_model.Blocks(lists))
        p.fillRect(QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1)),
                   fromColorRef(kKindColors[b.kind]));
}

void CTimeBar::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    m_model.MouseMove(pt.x(), pt.y());
    update();  // the cursor label moves; the blocks are cheap to paint again
}

void CTimeBar::mousePressEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        const int row = m_model.Click(pt.x(), pt.y());
        if (row >= 0 && onSeek) onSeek(row, m_model.CursorTime());
    } else if (e->button() == Qt::RightButton) {
        // The zoom window also comes from the last move's second, not from this press's position.
        m_model.ToggleZoom();
        update();
    }
}
