#pragma once
// CInfoTipWnd: a balloon tip (a rounded box with a pointer at its bottom right) that appears 500 ms
// after Show with the pointer's tip on the anchor point, and hides once the cursor leaves that point
// (checked every 50 ms). The timers and the cursor are injectable for tests.
#include <QPoint>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>

#include "client/shell/controls/control_timer.h"

struct BalloonShape {
    int bw = 0, bh = 0;  // the box: text size + (24, 20)
    QSize windowSize;    // bw x (bh + 25)
    QPoint topLeft;      // places the pointer's tip (bw - 12, bh + 15) on the anchor
    QRegion region;      // rounded box united with the pointer
};
BalloonShape MakeBalloon(QSize textSize, QPoint anchor);

class CInfoTipWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 500;
    static constexpr int kPollMs = 50;
    using CursorSource = std::function<QPoint()>;

    explicit CInfoTipWnd(const ControlTimerFactory& timerFactory = {}, CursorSource cursor = {});
    ~CInfoTipWnd() override;

    // Makes the tip a hidden pop-up owned by `parent`'s window.
    void Create(QWidget* parent);
    // Shows `text` at the anchor (the cursor when null) after the delay; each call restarts the delay.
    void Show(const QString& text, const QPoint* anchor = nullptr);

    QString Text() const { return m_text; }
    QPoint Anchor() const { return m_anchor; }
    IControlTimer* ShowTimer() const { return m_showTimer.get(); }
    IControlTimer* PollTimer() const { return m_pollTimer.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnShowTimer();
    void OnPollTimer();
    QSize TextSize() const;

    CursorSource m_cursor;
    QString m_text;
    QPoint m_anchor;
    std::unique_ptr<IControlTimer> m_showTimer;
    std::unique_ptr<IControlTimer> m_pollTimer;
};
