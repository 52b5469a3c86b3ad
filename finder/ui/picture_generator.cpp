// Draws the finder's pictures at build time into <folder>: the wizard's connection pictures per
// language (JPEG, 961 x 552), the network socket's lights, the logo and the device label.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// Set once by main before anything is drawn; Save puts it in front of each file name.
QString g_folder;
int g_failures = 0;

// A failed write is counted, not fatal, so the remaining pictures are still tried and main reports
// the failure in its exit code. Quality -1 leaves the choice to Qt.
void Save(const QImage& img, const QString& name, const char* format, int quality = -1) {
    if (!img.save(g_folder + "/" + name, format, quality)) {
        fprintf(stderr, "picture_generator: cannot write %s\n", qPrintable(name));
        ++g_failures;
    }
}

// Sizes are in pixels, not points, so text keeps its proportion to the fixed pixel layouts. The
// style hint steers the substitute when the named family is not installed.
QFont Font(int px, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Text starts at the top of r and wraps downwards, centred. The pen and font stay changed on p
// afterwards.
void Caption(QPainter& p, QRectF r, const QString& text, int px = 26) {
    p.setPen(QColor(40, 48, 60));
    p.setFont(Font(px, true));
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

// c is the anchor, not the exact middle: the body runs from x-110 to x+90 and the stand ends at
// y+116. Later shapes cover earlier ones, so the lens rings go from large to small.
void Camera(QPainter& p, QPointF c) {
    p.setPen(QPen(QColor(60, 66, 76), 3));
    // Gradient points are in picture coordinates, not relative to the shape, so they are built
    // from c and move with it.
    QLinearGradient g(c + QPointF(0, -60), c + QPointF(0, 60));
    g.setColorAt(0, QColor(245, 246, 248));
    g.setColorAt(1, QColor(196, 202, 210));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(c.x() - 110, c.y() - 55, 200, 110), 22, 22);
    p.setBrush(QColor(30, 36, 46));
    p.drawEllipse(c + QPointF(60, 0), 42, 42);
    p.setBrush(QColor(70, 120, 190));
    p.drawEllipse(c + QPointF(60, 0), 24, 24);
    p.setBrush(Qt::white);
    // From here on the shapes have no outline; the next drawing helper must set its own pen.
    p.setPen(Qt::NoPen);
    p.drawEllipse(c + QPointF(52, -8), 7, 7);
    p.setBrush(QColor(60, 66, 76));
    p.drawRect(QRectF(c.x() - 20, c.y() + 55, 24, 50));
    p.drawRoundedRect(QRectF(c.x() - 60, c.y() + 100, 104, 16), 6, 6);
    p.setBrush(QColor(60, 200, 90));
    p.drawEllipse(c + QPointF(-80, -30), 6, 6);
}

void Router(QPainter& p, QPointF c) {
    p.setPen(QPen(QColor(60, 66, 76), 3));
    // The antennas come before the body, whose top edge at y-40 then covers their feet.
    p.drawLine(c + QPointF(-70, -40), c + QPointF(-90, -110));
    p.drawLine(c + QPointF(70, -40), c + QPointF(90, -110));
    QLinearGradient g(c + QPointF(0, -40), c + QPointF(0, 40));
    g.setColorAt(0, QColor(90, 110, 140));
    g.setColorAt(1, QColor(50, 64, 86));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(c.x() - 120, c.y() - 40, 240, 80), 14, 14);
    p.setPen(Qt::NoPen);
    // Five lights 40 apart, from x-80 to x+80: even ones green, odd ones amber.
    for (int i = 0; i < 5; ++i) {
        p.setBrush(i % 2 ? QColor(250, 190, 40) : QColor(80, 220, 110));
        p.drawEllipse(c + QPointF(-80 + i * 40, 0), 7, 7);
    }
}

void Computer(QPainter& p, QPointF c) {
    p.setPen(QPen(QColor(60, 66, 76), 3));
    p.setBrush(QColor(40, 46, 56));
    p.drawRoundedRect(QRectF(c.x() - 120, c.y() - 90, 240, 160), 10, 10);
    QLinearGradient g(c + QPointF(0, -80), c + QPointF(0, 60));
    g.setColorAt(0, QColor(120, 180, 240));
    g.setColorAt(1, QColor(50, 100, 180));
    p.setBrush(g);
    p.drawRect(QRectF(c.x() - 106, c.y() - 78, 212, 134));
    p.setBrush(QColor(60, 66, 76));
    p.drawRect(QRectF(c.x() - 18, c.y() + 70, 36, 34));
    // The base starts at y+100 while the neck ends at y+104, so the two overlap without a gap.
    p.drawRoundedRect(QRectF(c.x() - 80, c.y() + 100, 160, 14), 6, 6);
}

// Both control points lie 80 below the mean height of the ends, which makes the curve hang 60
// below that mean at its middle. From (170,400) to (420,330) the mean is 365, the control points
// are at 445 and the middle passes y 425.
void Cable(QPainter& p, QPointF a, QPointF b) {
    QPainterPath path(a);
    path.cubicTo(QPointF(a.x(), (a.y() + b.y()) / 2 + 80), QPointF(b.x(), (a.y() + b.y()) / 2 + 80), b);
    p.setPen(QPen(QColor(40, 120, 220), 8, Qt::SolidLine, Qt::RoundCap));
    // An open path is still filled when a brush is set, so without this a leftover brush would
    // colour the area inside the curve.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// RGB32 has no transparency, which JPEG could not store anyway. A new QImage holds undefined
// pixels, so the gradient has to cover the whole rectangle.
QImage Canvas() {
    QImage img(961, 552, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 552);
    g.setColorAt(0, QColor(250, 251, 253));
    g.setColorAt(1, QColor(225, 231, 240));
    p.fillRect(img.rect(), g);
    return img;
}

// One language's texts in UTF-8; code becomes part of the file names, so it must differ between
// entries.
struct Texts {
    const char* code;
    const char *camera, *router, *computer, *routerTitle, *directTitle;
};

void ConnectionPictures(const Texts& t) {
    {
        QImage img = Canvas();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Caption(p, QRectF(0, 20, 961, 60), QString::fromUtf8(t.routerTitle), 30);
        // Cables are drawn first so that the router, whose body spans x 360 to 600, hides the ends
        // at x 420 and 540.
        Cable(p, QPointF(170, 400), QPointF(420, 330));
        Cable(p, QPointF(540, 330), QPointF(790, 420));
        Camera(p, QPointF(180, 250));
        Router(p, QPointF(480, 300));
        Computer(p, QPointF(780, 270));
        Caption(p, QRectF(60, 440, 260, 60), QString::fromUtf8(t.camera));
        Caption(p, QRectF(350, 440, 260, 60), QString::fromUtf8(t.router));
        Caption(p, QRectF(650, 440, 260, 60), QString::fromUtf8(t.computer));
        // Painting ends before Save reads the image.
        p.end();
        Save(img, QString("connectrouter_%1.jpg").arg(t.code), "JPG", 92);
    }
    {
        QImage img = Canvas();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Caption(p, QRectF(0, 20, 961, 60), QString::fromUtf8(t.directTitle), 30);
        Cable(p, QPointF(250, 400), QPointF(700, 400));
        Camera(p, QPointF(260, 260));
        Computer(p, QPointF(700, 260));
        Caption(p, QRectF(120, 440, 280, 60), QString::fromUtf8(t.camera));
        Caption(p, QRectF(560, 440, 280, 60), QString::fromUtf8(t.computer));
        p.end();
        Save(img, QString("connectcomputer_%1.jpg").arg(t.code), "JPG", 92);
    }
}

void SocketLights() {
    // The alpha channel keeps the area outside the rounded corners transparent, which is why this
    // one is stored as PNG.
    QImage img(120, 90, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 66, 76), 2));
    p.setBrush(QColor(200, 204, 210));
    p.drawRoundedRect(QRectF(4, 4, 112, 82), 8, 8);
    p.setBrush(QColor(40, 44, 52));
    QPolygonF socket;
    // A 60 by 40 opening with a notch 24 wide and 8 deep below it; drawPolygon joins the last
    // point to the first.
    socket << QPointF(30, 30) << QPointF(90, 30) << QPointF(90, 70) << QPointF(72, 70) << QPointF(72, 78)
           << QPointF(48, 78) << QPointF(48, 70) << QPointF(30, 70);
    p.drawPolygon(socket);
    p.setBrush(QColor(70, 220, 100));  // steady: link
    p.drawRect(QRectF(14, 12, 18, 10));
    p.setBrush(QColor(250, 180, 40));  // flashing: data
    p.drawRect(QRectF(88, 12, 18, 10));
    p.end();
    Save(img, "socketlights.png", "PNG");
}

void Logo() {
    QImage img(120, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 200));
    p.drawEllipse(QRectF(2, 4, 24, 24));
    p.setBrush(Qt::white);
    // Same centre as the blue disc, (14,16), which leaves a ring. The middle is painted white, not
    // transparent.
    p.drawEllipse(QRectF(9, 11, 10, 10));
    // The discs were drawn without a pen, and text needs one to show.
    p.setPen(QColor(40, 60, 90));
    p.setFont(Font(16, true));
    p.drawText(QRectF(32, 0, 88, 32), Qt::AlignVCenter | Qt::AlignLeft, "Lanscout");
    p.end();
    Save(img, "logo.png", "PNG");
}

// A sample label with fixed example values, the same for every language.
void DeviceLabel() {
    QImage img(220, 96, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 96, 106), 2));
    p.setBrush(QColor(255, 255, 250));
    p.drawRoundedRect(QRectF(2, 2, 216, 92), 8, 8);
    p.setPen(QColor(30, 34, 40));
    p.setFont(Font(12, true));
    p.drawText(QRectF(12, 8, 200, 18), "IP CAMERA");
    p.setFont(Font(11));
    p.drawText(QRectF(12, 30, 200, 18), "Server: www.ddns.example");
    p.drawText(QRectF(12, 48, 200, 18), "MachineNo: ab1234");
    p.drawText(QRectF(12, 66, 200, 18), "Password: ******");
    p.setPen(QPen(QColor(200, 40, 40), 2));
    // The label's fill is still set; without this the red frame would paint over the three lines
    // it surrounds, from y 28 to 86.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 28, 180, 58), 4, 4);
    p.end();
    Save(img, "devicelabel.png", "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts and text drawing need the application object, so it is created before any picture.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: picture_generator <folder>\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    const Texts texts[] = {
        {"en", "IP Camera", "Router / Switch", "Computer", "Camera and computer cabled to a router",
         "Camera cabled straight to a computer"},
        {"cs", "网络摄像机", "路由器 / 交换机", "电脑", "摄像机和电脑都连接到路由器", "摄像机直接连接到电脑"},
        {"ct", "網絡攝像機", "路由器 / 交換機", "電腦", "攝像機和電腦都連接到路由器", "攝像機直接連接到電腦"},
    };
    // Two pictures per language, so three entries give six files such as connectrouter_en.jpg.
    for (const Texts& t : texts) ConnectionPictures(t);
    SocketLights();
    Logo();
    DeviceLabel();
    // Exit codes: 0 when every picture was written, 1 when at least one failed, 2 when the folder
    // argument is absent.
    return g_failures == 0 ? 0 : 1;
}
