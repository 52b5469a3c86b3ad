/*
 * Paints small event pictures in code and fills a four-column table of icon, source, time and
 * event. AddEvent puts each new event in row 0 and trims from the bottom, so the table holds at
 * most kEventRowsMax rows after every call. The icon number and the time come from the EventRow,
 * while source and text are passed separately as strings ready to show.
 */
#include "client/liveview/event_list_widget.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/skin_resources.h"

namespace liveview {

// Paints a new image on each call. An index without a case, such as 1 or 4, gives a fully
// transparent icon, so the row keeps its layout.
QIcon EventImage(int index) {
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case 0: {  // alarm: a red bell-like triangle with a mark
            QPainterPath tri;
            tri.moveTo(8, 1.5);
            tri.lineTo(15, 14.5);
            tri.lineTo(1, 14.5);
            tri.closeSubpath();
            p.fillPath(tri, QColor(220, 60, 50));
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(8, 6), QPointF(8, 10));
            p.drawPoint(QPointF(8, 12.5));
            break;
        }
        case 2:  // connection lost or failed: a broken link
            p.setPen(QPen(QColor(240, 150, 40), 2));
            p.drawLine(QPointF(2, 8), QPointF(6, 8));
            p.drawLine(QPointF(10, 8), QPointF(14, 8));
            p.drawLine(QPointF(6, 4), QPointF(10, 12));
            break;
        case 3:  // rotation or disk: a circular arrow
            p.setPen(QPen(QColor(90, 160, 230), 2));
            // Qt counts arc angles in sixteenths of a degree: the arc starts at 60 degrees and
            // runs 280 counter-clockwise, leaving an 80 degree gap near the arrow head.
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
            p.setBrush(QColor(90, 160, 230));
            p.drawPolygon(QPolygonF({QPointF(11, 1), QPointF(14, 5), QPointF(9.5, 5.5)}));
            break;
        case 5:  // connected: a green tick
            p.setPen(QPen(QColor(70, 190, 90), 2.2));
            p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
            break;
        default:
            break;
    }
    // Painting has to be finished before the image is converted to a pixmap.
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

CEventListWidget::CEventListWidget(QWidget* parent) : CSkinListCtrl(parent) {
    setObjectName("1007");
    setColumnCount(4);
    setHorizontalHeaderLabels({QString(), ControlText("Source"), ControlText("Time"), ControlText("Event")});
    setColumnWidth(0, 20);
    setColumnWidth(1, 230);
    setColumnWidth(2, 150);
    setColumnWidth(3, 150);
    setIconSize(QSize(16, 16));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
}

void CEventListWidget::AddEvent(const EventRow& row, const QString& source, const QString& text) {
    // The row must exist before its cells are set. The cells are addressed as row 0, so automatic
    // sorting would break this by moving the row half filled. The table takes ownership of the
    // items.
    insertRow(0);
    auto* icon = new QTableWidgetItem(EventImage(row.icon), QString());
    setItem(0, 0, icon);
    setItem(0, 1, new QTableWidgetItem(source));
    setItem(0, 2, new QTableWidgetItem(QString::fromStdWString(row.time)));
    setItem(0, 3, new QTableWidgetItem(text));
    while (rowCount() > int(kEventRowsMax)) removeRow(rowCount() - 1);
}

}  // namespace liveview
