/*
 * Shows a balloon tip driven by two timers. Show stores the text and anchor and starts the delay;
 * OnShowTimer sizes, masks and shows the window, then starts polling; OnPollTimer hides it once
 * the cursor is off the anchor. MakeBalloon supplies the shape for both the window mask and the
 * painting, so the two agree as long as text, font and anchor are the same.
 */
#include "client/shell/controls/info_tip.h"

#include <QCursor>
#include <QPainter>
#include <QPolygon>

#include "client/shell/controls/round_region.h"

// A text of 100 x 16 gives a box of 124 x 36 and a window of 124 x 61. For the anchor (500, 400)
// the window goes to (388, 349), which puts the pointer's tip, (112, 51) inside the window, on the
// anchor.
BalloonShape MakeBalloon(QSize textSize, QPoint anchor) {
    BalloonShape b;
    b.bw = textSize.width() + 24;
    b.bh = textSize.height() + 20;
    b.windowSize = QSize(b.bw, b.bh + 25);
    b.topLeft = QPoint(anchor.x() - b.bw + 12, anchor.y() - (b.bh + 25) + 10);
    for (const CtlRect& row : RoundRectRows(b.bw, b.bh, 12, 10)) b.region += QRect(row.x, row.y, row.w, row.h);
    const QPolygon pointer({QPoint(b.bw - 12, b.bh - 10), QPoint(b.bw - 12, b.bh + 15), QPoint(b.bw - 37, b.bh - 10)});
    b.region += QRegion(pointer);
    // The tip pixel itself belongs to the pointer, so that it sits exactly on the anchor.
    b.region += QRect(b.bw - 12, b.bh - 10, 1, 26);
    return b;
}

CInfoTipWnd::CInfoTipWnd(const ControlTimerFactory& timerFactory, CursorSource cursor)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_cursor(cursor ? std::move(cursor) : CursorSource([] { return QCursor::pos(); })),
      m_showTimer(timerFactory ? timerFactory() : NewQtControlTimer(this)),
      m_pollTimer(timerFactory ? timerFactory() : NewQtControlTimer(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_showTimer->onTimeout = [this] { OnShowTimer(); };
    m_pollTimer->onTimeout = [this] { OnPollTimer(); };
}

CInfoTipWnd::~CInfoTipWnd() {
    // The timers are members and are destroyed before the QWidget base, so even the default ones,
    // which are its children, still exist here.
    m_showTimer->Stop();
    m_pollTimer->Stop();
}

void CInfoTipWnd::Create(QWidget* parent) {
    // The flags are passed again because setParent without them resets the window flags, and the
    // tip would become an ordinary child widget.
    if (parent) setParent(parent->window(), windowFlags());
    hide();
}

void CInfoTipWnd::Show(const QString& text, const QPoint* anchor) {
    m_text = text;
    m_anchor = anchor ? *anchor : m_cursor();
    // Polling pauses during the delay; OnShowTimer resumes it for the new anchor.
    m_pollTimer->Stop();
    m_showTimer->Start(kShowDelayMs);
}

QSize CInfoTipWnd::TextSize() const {
    // No word wrap is asked for, so only line breaks in the text make new lines.
    return fontMetrics().boundingRect(QRect(), Qt::AlignLeft, m_text).size();
}

void CInfoTipWnd::OnShowTimer() {
    // The timer repeats until stopped, so this makes the delay fire once per Show.
    m_showTimer->Stop();
    const BalloonShape b = MakeBalloon(TextSize(), m_anchor);
    setGeometry(QRect(b.topLeft, b.windowSize));
    setMask(b.region);
    show();
    raise();
    m_pollTimer->Start(kPollMs);
}

void CInfoTipWnd::OnPollTimer() {
    // The comparison is exact: a move of a single pixel hides the tip.
    if (m_cursor() != m_anchor) {
        m_pollTimer->Stop();
        hide();
    }
}

void CInfoTipWnd::paintEvent(QPaintEvent*) {
    const BalloonShape b = MakeBalloon(TextSize(), m_anchor);
    // The shape shrunk by n pixels: what is left of it moved by n in each direction.
    auto shrunk = [&](int n) {
        return b.region & b.region.translated(n, 0) & b.region.translated(-n, 0) & b.region.translated(0, n) &
               b.region.translated(0, -n);
    };
    // The layers go from the outside in, each smaller one covering the middle of the last, so only
    // a rim of black and then of grey stays visible.
    QPainter p(this);
    for (const QRect& r : b.region) p.fillRect(r, QColor(0, 0, 0));                // 1-pixel outline
    for (const QRect& r : shrunk(1)) p.fillRect(r, QColor(200, 200, 200));         // 3-pixel frame
    for (const QRect& r : shrunk(3)) p.fillRect(r, QColor(255, 255, 255));         // the face
    p.setPen(Qt::black);
    // The offset (12, 10) is half of the (24, 20) that MakeBalloon adds to the text size.
    p.drawText(QRect(12, 10, b.bw - 12, b.bh - 10), Qt::AlignLeft | Qt::AlignTop, m_text);
}
