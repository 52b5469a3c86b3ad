// Draws the device trees' image strip (bitmap 302: thirteen 16 x 16 images, white as the transparent
// colour) into <folder>/tree_icons.bmp at build time, in the skin's palette.
//   0 area or group (a folder), 1 device (a recorder box), 2 armed device or group member (the box with
//   an alarm mark), 3..7 a channel of device type 0 (box camera), 8..12 of type 1 (dome camera); within
//   each five: not connected, connected, recording, alarm, recording and alarm.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "sdk/skin/skin_colors.h"

namespace {

QColor Q(SkinRgb c) {
    return QColor(c.r, c.g, c.b);
}

void Folder(QPainter& p, QRectF r) {
    QPainterPath tab;
    tab.moveTo(r.left() + 1.5, r.top() + 4.5);
    tab.lineTo(r.left() + 1.5, r.top() + 2.5);
    tab.lineTo(r.left() + 6.5, r.top() + 2.5);
    tab.lineTo(r.left() + 8, r.top() + 4.5);
    p.setPen(QPen(Q(kSkinAccentDark), 1));
    p.setBrush(QColor(240, 190, 80));
    p.drawPath(tab);
    p.drawRoundedRect(QRectF(r.left() + 1.5, r.top() + 4.5, 13, 9), 1.5, 1.5);
}

void Recorder(QPainter& p, QRectF r, bool armed) {
    p.setPen(QPen(QColor(20, 24, 30), 1));
    p.setBrush(QColor(178, 188, 202));
    p.drawRoundedRect(QRectF(r.left() + 1.5, r.top() + 4.5, 13, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Q(kSkinAccent));
    p.drawRect(QRectF(r.left() + 3, r.top() + 7, 6, 2));
    p.setBrush(QColor(90, 210, 110));
    p.drawEllipse(QPointF(r.left() + 12, r.top() + 8), 1.2, 1.2);
    if (armed) {
        p.setBrush(QColor(245, 190, 40));
        p.drawEllipse(QPointF(r.left() + 13, r.top() + 13), 2.2, 2.2);
    }
}

QColor StateColor(int state) {
    switch (state) {
        case 1: return QColor(70, 200, 90);    // connected
        case 2: return QColor(225, 60, 60);    // recording
        case 3: return QColor(245, 190, 40);   // alarm
        case 4: return QColor(225, 60, 60);    // recording (and alarm: a second mark)
        default: return Q(kSkinAccent);        // not connected
    }
}

void Camera(QPainter& p, QRectF r, int type, int state) {
    // Light bodies, so the images read on the trees' dark background as well as on white.
    const QColor body(178, 188, 202);
    p.setPen(QPen(QColor(20, 24, 30), 1));
    p.setBrush(body);
    if (type == 0) {
        // Box camera: body, lens and a short mount.
        p.drawRoundedRect(QRectF(r.left() + 1.5, r.top() + 4.5, 10, 6), 1, 1);
        p.drawRect(QRectF(r.left() + 11.5, r.top() + 5.5, 3, 4));
        p.drawLine(QPointF(r.left() + 5.5, r.top() + 10.5), QPointF(r.left() + 5.5, r.top() + 13.5));
    } else {
        // Dome camera: a half sphere under a ceiling plate.
        p.drawRect(QRectF(r.left() + 2.5, r.top() + 3.5, 11, 2));
        QPainterPath dome;
        dome.moveTo(r.left() + 3.5, r.top() + 5.5);
        dome.arcTo(QRectF(r.left() + 3.5, r.top() + 0.5, 9, 10), 180, 180);
        dome.closeSubpath();
        p.drawPath(dome);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(StateColor(state));
    p.drawEllipse(QPointF(r.left() + (type == 0 ? 6.5 : 8), r.top() + (type == 0 ? 7.5 : 7.5)), 1.8, 1.8);
    if (state >= 2) p.drawEllipse(QPointF(r.left() + 13, r.top() + 13), 2.2, 2.2);
    if (state == 4) {
        p.setBrush(StateColor(3));
        p.drawEllipse(QPointF(r.left() + 13, r.top() + 2.8), 2.2, 2.2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tree_strip_generator <output folder>\n");
        return 2;
    }
    QImage strip(13 * 16, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    auto cell = [](int i) { return QRectF(i * 16, 0, 16, 16); };
    Folder(p, cell(0));
    Recorder(p, cell(1), false);
    Recorder(p, cell(2), true);
    for (int type = 0; type < 2; ++type)
        for (int state = 0; state < 5; ++state) Camera(p, cell(type * 5 + 3 + state), type, state);
    p.end();
    return strip.save(QString::fromLocal8Bit(argv[1]) + "/tree_icons.bmp", "BMP") ? 0 : 1;
}
