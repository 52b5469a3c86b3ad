// Draws the client's own pictures at build time: "splash.bmp" (shown while the client starts and ends)
// and "logo.bmp" (the navigation bar's logo), in the skin's colours.
//   vistrel_pictures <program folder>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

#include "sdk/skin/skin_colors.h"

namespace {

QColor Q(SkinRgb c) {
    return QColor(c.r, c.g, c.b);
}

// Sizes are in pixels, not points, so the text keeps its fit in the fixed rectangles whatever the
// screen's DPI. The style hint steers Qt to another sans serif font where the named family is not
// installed.
QFont Font(int pixels, bool bold) {
    QFont f("Liberation Sans");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A camera lens: rings around a dark pupil with a highlight.
void Lens(QPainter& p, QPointF c, qreal r) {
    // Without a pen the circles keep their exact radii. The painter is left this way, so a caller
    // must set a pen before it draws text or lines.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 24, 30));
    p.drawEllipse(c, r, r);
    QRadialGradient g(c, r * 0.8);
    g.setColorAt(0, Q(kSkinAccent));
    g.setColorAt(1, Q(kSkinAccentDark));
    p.setBrush(g);
    p.drawEllipse(c, r * 0.78, r * 0.78);
    p.setBrush(QColor(12, 14, 18));
    p.drawEllipse(c, r * 0.4, r * 0.4);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(c + QPointF(-r * 0.16, -r * 0.18), r * 0.1, r * 0.1);
}

QImage Splash() {
    // A new QImage holds uninitialised pixels; the gradient fill below covers the whole picture
    // before anything else is drawn.
    QImage img(480, 300, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 300);
    bg.setColorAt(0, QColor(44, 54, 68));
    bg.setColorAt(1, Q(kSkinControl));
    p.fillRect(img.rect(), bg);
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    // Lines rising at 45 degrees. Starting at -300 covers the upper left too: that first line runs
    // from (-300, 300) to (0, 0).
    for (int x = -300; x < 480; x += 24) p.drawLine(x, 300, x + 300, 0);
    Lens(p, QPointF(92, 120), 52);
    p.setPen(Q(kSkinText));
    p.setFont(Font(46, true));
    p.drawText(QRect(170, 70, 300, 56), Qt::AlignLeft | Qt::AlignVCenter, "Vistrel");
    p.setPen(QColor(160, 176, 196));
    p.setFont(Font(17, false));
    p.drawText(QRect(172, 128, 300, 26), Qt::AlignLeft | Qt::AlignVCenter, "Camera management client");
    p.setPen(QPen(Q(kSkinAccent), 2));
    p.drawLine(172, 162, 440, 162);
    // The band the version and status lines are written on.
    p.fillRect(QRect(0, 265, 480, 35), QColor(14, 17, 22));
    p.setPen(QColor(255, 255, 255, 30));
    p.drawLine(0, 265, 480, 265);
    return img;
}

QImage Logo() {
    QImage img(200, 58, QImage::Format_RGB32);
    img.fill(Q(kSkinDialog));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Radius 20 around (30, 29) spans x 10 to 50 and is centred in the height of 58, clear of the
    // text at x 60.
    Lens(p, QPointF(30, 29), 20);
    p.setPen(Q(kSkinText));
    p.setFont(Font(28, true));
    p.drawText(QRect(60, 6, 140, 34), Qt::AlignLeft | Qt::AlignVCenter, "Vistrel");
    p.setPen(QColor(140, 156, 176));
    p.setFont(Font(11, false));
    p.drawText(QRect(62, 38, 140, 14), Qt::AlignLeft | Qt::AlignVCenter, "CAMERA CLIENT");
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vistrel_pictures <program folder>\n");
        return 2;
    }
    // Qt needs the application object before fonts can be used to draw text.
    QGuiApplication app(argc, argv);
    QString folder = QString::fromLocal8Bit(argv[1]);
    // A failed splash skips the logo; a failed logo leaves the splash already written. Either
    // gives exit code 1.
    bool ok = Splash().save(folder + "/splash.bmp", "BMP") && Logo().save(folder + "/logo.bmp", "BMP");
    if (!ok) std::fprintf(stderr, "vistrel_pictures: cannot write the pictures\n");
    return ok ? 0 : 1;
}
