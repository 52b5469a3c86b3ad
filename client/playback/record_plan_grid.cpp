/*
 * Paints a week of planned cells, one row per day and two cells per hour, and feeds the mouse to
 * the model. The model holds the plan, the selection and the cell sizes; the widget hands it sizes
 * and positions and repaints when its answer calls for it. The size must reach the model before
 * painting, which takes its cell sizes from there. Calls that find no channel end in a message
 * through showMessage.
 */
#include "client/playback/record_plan_grid.h"

#include <QMouseEvent>
#include <QPainter>

#include "client/shell/controls/message_box.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/ui_text.h"

namespace {
// Indexed by plan row, so row 0 is Sunday and row 3 is Wednesday.
constexpr const char* kDayLabels[kDaysPerWeek] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
}  // namespace

CRecordPlanGrid::CRecordPlanGrid(QWidget* parent) : QWidget(parent) {
    m_font.setFamilies({"Liberation Sans", "DejaVu Sans"});
    m_font.setPixelSize(14);
    m_font.setBold(true);
    // Without tracking, Qt sends moves only while a button is held, and the model would not hear
    // of moves with nothing down.
    setMouseTracking(true);
    showMessage = [this](const QString& text) { ShowMessageBox(text, QString(), false, this); };
}

void CRecordPlanGrid::NoChannel() {
    // showMessage is public and may have been emptied; calling an empty std::function throws.
    if (showMessage) showMessage(QString::fromStdString(UiText("Please choose channels!")));
}

void CRecordPlanGrid::SetPlan(int key, const RECORD_PLAN* plan) {
    if (m_model.SetPlan(key, plan)) update();
}

bool CRecordPlanGrid::GetPlan(int* key, RECORD_PLAN* plan) {
    if (m_model.GetPlan(key, plan)) return true;
    NoChannel();
    return false;
}

void CRecordPlanGrid::ClearModified() {
    m_model.ClearModified();
    update();
}

void CRecordPlanGrid::resizeEvent(QResizeEvent*) {
    // No update() is needed here: Qt repaints a resized widget itself.
    m_model.SetSize(width(), height());
}

void CRecordPlanGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int cw = m_model.CellWidth();
    const int rh = m_model.RowHeight();
    const int right = kPlanLabelWidth + kPlanCells * cw;
    const int bottom = kPlanHeaderHeight + kDaysPerWeek * rh;
    // With a negative key there is no channel: the grid is drawn with no cell filled.
    if (m_model.Key() >= 0) {
        for (int d = 0; d < kDaysPerWeek; ++d)
            for (int k = 0; k < kPlanCells; ++k)
                if (m_model.Planned(d, k))
                    p.fillRect(
                        QRect(QPoint(kPlanLabelWidth + k * cw, kPlanHeaderHeight + d * rh),
                              QPoint(kPlanLabelWidth + (k + 1) * cw, kPlanHeaderHeight + (d + 1) * rh)),
                        fromColorRef(0x00FF00));
    }
    // The lines go over the fills, which reach one pixel into the next cell because QRect's second
    // corner is inclusive.
    p.setPen(QPen(fromColorRef(0xC0C0C0), 1));
    for (int j = 1; j < kDaysPerWeek; ++j)
        p.drawLine(0, kPlanHeaderHeight + j * rh, right, kPlanHeaderHeight + j * rh);
    // Odd boundaries are the half hours and start below the header; the even ones drawn next are
    // full hours and run up through it.
    for (int i = 1; i < kPlanCells; i += 2)
        p.drawLine(kPlanLabelWidth + i * cw, kPlanHeaderHeight, kPlanLabelWidth + i * cw, bottom + 1);
    p.setPen(QPen(fromColorRef(0x960000), 1));
    for (int i = 2; i <= kPlanCells; i += 2)
        p.drawLine(kPlanLabelWidth + i * cw, 0, kPlanLabelWidth + i * cw, bottom + 1);
    p.setPen(QPen(fromColorRef(0x505050), 2));
    // Inset by one pixel so that the two-pixel pen stays inside the widget.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    p.drawLine(0, kPlanHeaderHeight, width(), kPlanHeaderHeight);
    p.drawLine(kPlanLabelWidth, 0, kPlanLabelWidth, height());

    // The selection being dragged, from the model's corners.
    if (m_model.Selecting()) {
        int x0, y0, x1, y1;
        m_model.Selection(&x0, &y0, &x1, &y1);
        // A drag that does not span an area yet draws nothing.
        if (x1 > x0 && y1 > y0) {
            p.setPen(QPen(fromColorRef(0x505050), 1, Qt::DashLine));
            p.setBrush(QColor(128, 128, 128, 90));
            p.drawRect(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)));
            p.setBrush(Qt::NoBrush);
        }
    }

    p.setFont(m_font);
    p.setPen(fromColorRef(0x000064));
    // Hour n is centred over its two cells: hour 9 over cells 18 and 19.
    for (int n = 0; n < 24; ++n)
        p.drawText(QRect(kPlanLabelWidth + 2 * n * cw, 5, 2 * cw, kPlanHeaderHeight - 5),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(n));
    for (int d = 0; d < kDaysPerWeek; ++d)
        p.drawText(QRect(0, kPlanHeaderHeight + d * rh, kPlanLabelWidth, rh), Qt::AlignCenter, kDayLabels[d]);
}

void CRecordPlanGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const QPoint pt = e->position().toPoint();
    if (m_model.Press(pt.x(), pt.y()) == PlanGrid::MouseResult::kNoChannel) NoChannel();
    update();
}

// During a drag Qt keeps sending moves to the widget where the button went down, so positions can
// lie outside it, even below zero.
void CRecordPlanGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    // A held keyboard modifier counts as down, just like a button.
    const bool down = e->buttons() != Qt::NoButton || e->modifiers() != Qt::NoModifier;
    if (m_model.Move(pt.x(), pt.y(), down) == PlanGrid::MouseResult::kChanged) update();
}

void CRecordPlanGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    if (m_model.Release() == PlanGrid::MouseResult::kNoChannel) NoChannel();
    update();
}
