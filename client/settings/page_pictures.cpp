#include "client/settings/page_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A small camera: body, lens and a mount, in `body` on a transparent square of `size`.
void DrawCamera(QPainter& p, int size, const QColor& body, const QColor& edge) {
    const double s = size / 32.0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(edge, 1.5 * s));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3 * s, 8 * s, 19 * s, 12 * s), 2.5 * s, 2.5 * s);
    QPainterPath lens;
    lens.moveTo(22 * s, 11 * s);
    lens.lineTo(29 * s, 8 * s);
    lens.lineTo(29 * s, 20 * s);
    lens.lineTo(22 * s, 17 * s);
    lens.closeSubpath();
    p.drawPath(lens);
    p.drawLine(QPointF(10 * s, 20 * s), QPointF(10 * s, 27 * s));
    p.drawLine(QPointF(5 * s, 27 * s), QPointF(15 * s, 27 * s));
    p.setBrush(QColor(40, 200, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(7 * s, 12 * s), 1.6 * s, 1.6 * s);
}

}  // namespace

QPixmap MapIconPicture() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A light disc behind the camera keeps the icon visible on dark and bright maps alike.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 110), 1));
    p.setBrush(QColor(235, 242, 250, 230));
    p.drawEllipse(QRectF(0.5, 0.5, 31, 31));
    p.translate(3, 3);
    p.scale(26.0 / 32, 26.0 / 32);
    DrawCamera(p, 32, QColor(58, 132, 214), QColor(20, 60, 110));
    return pm;
}

QCursor PanCursor() {
    // Four arrows around a dot, hot spot in the centre.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    QPainterPath path;
    const QPointF c(16, 16);
    for (int k = 0; k < 4; ++k) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(90 * k);
        QPolygonF arrow({{-3, -5}, {-3, -10}, {-6, -10}, {0, -15}, {6, -10}, {3, -10}, {3, -5}});
        path.addPolygon(t.map(arrow));
        path.closeSubpath();
    }
    path.addEllipse(c, 3, 3);
    p.drawPath(path);
    return QCursor(pm, 16, 16);
}

QPixmap MapDragPicture() {
    // The icon with a dashed frame, half transparent, so the map shows through while dragging.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setOpacity(0.75);
    p.drawPixmap(0, 0, MapIconPicture());
    p.setOpacity(1);
    p.setPen(QPen(QColor(255, 210, 60), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 31, 31);
    return pm;
}

QPixmap LogStripImage(int index, const QColor& mask) {
    QPixmap pm(16, 16);
    pm.fill(mask);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor kColors[kLogStripImages] = {{120, 130, 140}, {58, 132, 214}, {40, 170, 90},
                                                    {220, 150, 40},  {200, 60, 60},  {90, 160, 220}};
    const QColor c = kColors[index >= 0 && index < kLogStripImages ? index : 0];
    // A sheet with three text lines: a log entry.
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(QColor(240, 244, 248));
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.5, 1.5);
    p.setPen(QPen(c, 1.4));
    for (int y : {5, 8, 11}) p.drawLine(QPointF(5, y), QPointF(y == 11 ? 9 : 11, y));
    return pm;
}

QPixmap LogStripPicture(const QColor& mask) {
    QPixmap strip(16 * kLogStripImages, 16);
    strip.fill(mask);
    QPainter p(&strip);
    for (int i = 0; i < kLogStripImages; ++i) p.drawPixmap(16 * i, 0, LogStripImage(i, mask));
    return strip;
}
