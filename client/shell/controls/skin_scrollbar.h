#pragma once
// CSkinScrollBar: a scroll bar drawn from the skin's scroll-bar bitmap, cut into 9 x 3 square cells
// (columns: up, down, thumb, track of a vertical bar; left, right, thumb, track of a horizontal one;
// size box; rows: normal, hover, pressed). Arrows and track repeat their step 500 ms after the press,
// then every 100 ms, while the cursor stays on the pressed part.
// AttachSkinScrollBars puts two of them on a list or tree in place of its own bars.
#include <QImage>
#include <QScrollBar>
#include <memory>

#include "client/shell/controls/control_timer.h"
#include "client/shell/controls/scrollbar_geometry.h"

class QAbstractScrollArea;

class CSkinScrollBar : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kFirstRepeatMs = 500;
    static constexpr int kRepeatMs = 100;

    // timerFactory: the repeat timer (a QTimer when empty).
    explicit CSkinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr,
                            const ControlTimerFactory& timerFactory = {});
    ~CSkinScrollBar() override;

    // The skin (shared); the cell size and the bar's thickness follow from its width / 9.
    void SetSkin(const QImage& skin);
    int CellSize() const { return m_cell; }
    ScrollBarGeometry Geometry() const;

    int PressedPart() const { return m_pressedPart; }
    int HoverPart() const { return m_hoverPart; }
    bool IsDragging() const { return m_dragging; }
    IControlTimer* RepeatTimer() const { return m_timer.get(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int Along(const QPoint& p) const;
    bool InsidePart(int part, const QPoint& p) const;
    void Step(int part);
    void OnRepeat();
    void DrawCell(class QPainter& painter, int column, int row, const QRect& target, bool tile) const;
    void DrawThumb(class QPainter& painter, int row, const QRect& target) const;

    QImage m_skin;
    int m_cell = 16;
    bool m_dragging = false;
    int m_dragStart = 0;
    int m_dragStartPosition = 0;
    int m_pressedPart = kScrollNone;
    bool m_repeating = false;
    int m_hoverPart = kScrollNone;
    bool m_cursorOutside = false;
    QPoint m_lastPos;
    std::unique_ptr<IControlTimer> m_timer;
};

// Gives the control skinned bars (cell from skin's width / 9) and a skinned size box; nothing
// without a skin (returns false).
bool AttachSkinScrollBars(QAbstractScrollArea* control, const QImage& skin);
// Gives the control plain bars again; a control without skinned bars is left alone. Returns true.
bool DetachSkinScrollBars(QAbstractScrollArea* control);
