// Draws the skin's pictures into <folder>/<resource id>.bmp at build time. One look throughout: dark
// slate surfaces, a blue accent, soft vertical gradients and 1-pixel highlights. Button bitmaps hold
// six images stacked vertically (normal, pressed, hover, disabled, focused, mask).
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>

#include "sdk/skin/skin_colors.h"

namespace {

// Builds each picture in memory with QPainter and writes it as a BMP named after its resource id.
// main sets g_folder before the first Save, then pairs ids with builders. Controls with a rounded
// face go through Button, Stacked and Face and then a glyph callback, which gets the painter, one
// state's rectangle and the state. Save counts failed writes in g_failures instead of stopping,
// and main turns that count into the exit code.
QString g_folder;
int g_failures = 0;

// Gives an opaque colour, as SkinRgb has no alpha; translucent colours are spelled out where they
// are used.
QColor Q(SkinRgb c) {
    return QColor(c.r, c.g, c.b);
}

// The file name depends on the id alone, so a later call with the same id replaces the earlier
// picture. The folder is not created here: a missing one makes the write fail, which is counted,
// and the remaining pictures are still tried.
void Save(int id, const QImage& image) {
    if (!image.convertToFormat(QImage::Format_RGB32)
             .save(g_folder + "/" + QString::number(id) + ".bmp", "BMP")) {
        ++g_failures;
    }
}

// The values are the row numbers in a stacked bitmap: Stacked casts 0 to 5 straight to EState, so
// reordering them moves the images in the file. Row 2 of an 18-pixel-high button is hover and
// starts at y 36.
enum EState { kNormal, kPressed, kHover, kDisabled, kFocused, kMask };

// The face of one button state: a rounded gradient panel with a rim.
void Face(QPainter& p, QRectF r, EState s, qreal radius = 4) {
    // The normal colours are the default. s holds one value, so at most one of the lines below
    // replaces them.
    QColor top(64, 74, 88), bottom(40, 47, 57);
    if (s == kHover) top = QColor(78, 96, 120), bottom = QColor(48, 60, 76);
    // Pressed runs from dark at the top to bright at the bottom, the reverse of the other states,
    // so the face looks pushed in.
    if (s == kPressed) top = Q(kSkinAccentDark), bottom = Q(kSkinAccent);
    if (s == kFocused) top = QColor(70, 84, 104), bottom = QColor(44, 54, 68);
    if (s == kDisabled) top = QColor(50, 54, 60), bottom = QColor(42, 45, 50);
    // The gradient is tied to r, not to the image, so each stacked state gets the full run from
    // top to bottom.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(s == kFocused || s == kHover ? Q(kSkinAccent) : QColor(20, 24, 30), 1));
    p.setBrush(g);
    // The half-pixel inset puts the 1-pixel rim on pixel centres. With antialiasing on, a rim on
    // whole coordinates would smear over two pixels and stick out of r.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QColor(255, 255, 255, s == kPressed ? 20 : 45));
    // The highlight lies in the second pixel row, just under the rim, and keeps radius pixels away
    // from both ends so that it stays off the rounded corners.
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
}

// The six state images of a button, stacked; `draw` paints each state's rectangle (the mask too).
QImage Stacked(int w, int h, const std::function<void(QPainter&, QRect, EState)>& draw) {
    QImage img(w, h * 6, QImage::Format_RGB32);
    img.fill(Q(kSkinDialog));
    QPainter p(&img);
    // One painter serves all six calls, so a pen, brush or render hint set for one state is still
    // set for the next; a callback has to set what it uses. Nothing clips to the rectangle either,
    // and drawing past it lands in a neighbouring state. For 35 x 18 the image is 35 x 108 and the
    // rectangles start at y 0, 18, 36, 54, 72 and 90.
    for (int s = 0; s < 6; ++s) draw(p, QRect(0, s * h, w, h), EState(s));
    return img;
}

// A rounded button; `glyph` draws on each state's rectangle.
QImage Button(int w, int h, const std::function<void(QPainter&, QRectF, EState)>& glyph = nullptr,
              qreal radius = 4) {
    // Stacked calls the lambda before it returns, so capturing glyph and radius by reference is
    // enough.
    return Stacked(w, h, [&](QPainter& p, QRect r, EState s) {
        p.setRenderHint(QPainter::Antialiasing);
        if (s == kMask) {
            // The mask: white is transparent; the face is black.
            p.fillRect(r, Qt::white);
            // Without this the pen left over from the focused state would outline the mask. The
            // radius is the one Face gets, so the black area follows the visible shape.
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(r), radius, radius);
            // Leaving here keeps the glyph out of the mask, so glyph callbacks never see kMask.
            return;
        }
        Face(p, r, s, radius);
        // glyph is empty for plain buttons, and calling an empty std::function would throw.
        if (glyph) glyph(p, r, s);
    });
}

// Only disabled differs; pressed, hover and focused rely on the face behind the glyph to tell them
// apart.
QColor GlyphColor(EState s) {
    return s == kDisabled ? QColor(110, 116, 124) : Q(kSkinText);
}

void LayoutGlyph(QPainter& p, QRectF r, EState s, const std::vector<QRectF>& cells) {
    // Seven pixels stay free on each side: a 34 x 30 button leaves an area of 20 x 16.
    const QRectF area = r.adjusted(7, 7, -7, -7);
    for (const QRectF& c : cells) {
        // Cells are fractions of the area. The upper right cell of Grid(2), (0.5, 0, 0.5, 0.5),
        // starts at x 7 + 0.5 * 20 = 17 and is 10 wide and 8 high.
        const QRectF cell(area.left() + c.left() * area.width(), area.top() + c.top() * area.height(),
                          c.width() * area.width(), c.height() * area.height());
        p.setPen(QPen(GlyphColor(s), 1));
        p.setBrush(s == kPressed ? QColor(255, 255, 255, 60) : QColor(255, 255, 255, 18));
        // The inset keeps a cell's outline inside the cell, so neighbours show two lines side by
        // side and not one on top of the other.
        p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// Goes row by row and gives n * n cells of size 1 / n. The cast to qreal matters: x / n on ints
// would be 0 for each x below n.
std::vector<QRectF> Grid(int n) {
    std::vector<QRectF> cells;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) cells.emplace_back(qreal(x) / n, qreal(y) / n, 1.0 / n, 1.0 / n);
    }
    return cells;
}

// One big pane and the rest around its right and bottom edges (n x n grid, big = n - 1 cells).
std::vector<QRectF> BigPane(int n) {
    // The result has 2n cells: the big one, n down the right column and n - 1 along the bottom, as
    // the corner already belongs to the column. n 3 gives 1 + 3 + 2 = 6 panes, n 4 gives 1 + 4 + 3
    // = 8.
    std::vector<QRectF> cells{QRectF(0, 0, qreal(n - 1) / n, qreal(n - 1) / n)};
    for (int i = 0; i < n; ++i) cells.emplace_back(qreal(n - 1) / n, qreal(i) / n, 1.0 / n, 1.0 / n);
    for (int i = 0; i < n - 1; ++i) cells.emplace_back(qreal(i) / n, qreal(n - 1) / n, 1.0 / n, 1.0 / n);
    return cells;
}

// A title band 25 pixels high, sides 3 wide and a bottom 4 high. The sides start where the band
// ends, and 25 + 65 = 90 is the image height, so a change to one size has to be carried to the
// others.
QImage Frame() {
    QImage img(98, 90, QImage::Format_RGB32);
    img.fill(Q(kSkinDialog));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 25);
    g.setColorAt(0, QColor(62, 92, 130));
    g.setColorAt(1, QColor(34, 52, 78));
    p.fillRect(0, 0, 98, 25, g);
    p.setPen(Q(kSkinAccent));
    p.drawLine(0, 24, 97, 24);
    p.fillRect(0, 25, 3, 65, Q(kSkinEdge));
    p.fillRect(95, 25, 3, 65, Q(kSkinEdge));
    // Overlaps the lower ends of the sides in the same colour, so the corners join without a seam.
    p.fillRect(0, 86, 98, 4, Q(kSkinEdge));
    p.setPen(QColor(255, 255, 255, 50));
    p.drawLine(3, 1, 94, 1);
    return img;
}

// Nine columns by three rows of c x c cells; c 16 gives 144 x 48. Columns 0 to 3 are the up arrow,
// down arrow, thumb and track of a vertical bar, 4 to 7 the left arrow, right arrow, thumb and
// track of a horizontal one, and 8 is a grip of diagonal lines.
QImage ScrollBar(int c) {
    QImage img(c * 9, c * 3, QImage::Format_RGB32);
    img.fill(Q(kSkinControl));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 3; ++row) {
        // The rows are normal, hover, pressed, while EState puts pressed before hover, so the row
        // number cannot simply be cast.
        const EState s = row == 0 ? kNormal : row == 1 ? kHover : kPressed;
        for (int col = 0; col < 9; ++col) {
            const QRectF r(col * c, row * c, c, c);
            const bool vertical = col < 4;
            const int part = col % 4;
            // Column 8 has to be taken out first: 8 % 4 is 0, which would draw it as an arrow
            // button.
            if (col == 8) {
                p.fillRect(r, Q(kSkinControl));
                p.setPen(Q(kSkinEdge));
                // For c 16 the offsets 4, 8 and 12 give three diagonals around the lower right
                // corner.
                for (int i = 4; i < c; i += 4)
                    p.drawLine(QPointF(r.right() - i, r.bottom()), QPointF(r.right(), r.bottom() - i));
                continue;
            }
            // The track ignores s, so its three rows look the same.
            if (part == 3) {  // track
                p.fillRect(r, QColor(22, 26, 32));
                p.setPen(QColor(34, 40, 48));
                if (vertical) {
                    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
                } else {
                    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
                }
                continue;
            }
            // The track colour shows around an arrow button, in the 1-pixel margin and at the
            // rounded corners.
            p.fillRect(r, QColor(22, 26, 32));
            if (part == 2) {
                // Thumb: the bar tiles its middle along the bar, so the face must not change along it
                // (gradient across the bar, corners within the 3-pixel ends).
                QImage cell(c, c, QImage::Format_RGB32);
                cell.fill(QColor(22, 26, 32));
                QPainter cp(&cell);
                cp.setRenderHint(QPainter::Antialiasing);
                Face(cp, QRectF(1, 1, c - 2, c - 2), s, 2);
                // Painting on the cell ends before the image is read as a source below.
                cp.end();
                // Face shades from top to bottom, which is across a horizontal bar. A vertical bar
                // needs the shading from side to side, so its cell is given a quarter turn; being
                // square, it keeps its size.
                p.drawImage(r.topLeft(), vertical ? cell.transformed(QTransform().rotate(90)) : cell);
                continue;
            }
            Face(p, r.adjusted(1, 1, -1, -1), s, 2);
            // Arrows: up, down (vertical) or left, right (horizontal).
            const QPointF m = r.center();
            // Half the base of the arrow, 16 * 0.22 = 3.52 pixels. The tip lies a from the centre
            // and the base a / 2 on the other side; first flips both signs, so one formula serves
            // the two directions of a bar.
            const qreal a = c * 0.22;
            QPolygonF tri;
            const bool first = part == 0;
            if (vertical) {
                tri << QPointF(m.x() - a, m.y() + (first ? a / 2 : -a / 2))
                    << QPointF(m.x() + a, m.y() + (first ? a / 2 : -a / 2))
                    << QPointF(m.x(), m.y() + (first ? -a : a));
            } else {
                tri << QPointF(m.x() + (first ? a / 2 : -a / 2), m.y() - a)
                    << QPointF(m.x() + (first ? a / 2 : -a / 2), m.y() + a)
                    << QPointF(m.x() + (first ? -a : a), m.y());
            }
            p.setPen(Qt::NoPen);
            p.setBrush(Q(kSkinText));
            p.drawPolygon(tri);
        }
    }
    return img;
}

// A slider channel: a sunken groove with square ends, so that stretching it to any width keeps its look.
QImage Slider(int w, int h, bool active) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Q(kSkinDialog));
    QPainter p(&img);
    // h 10 gives top 3: the groove fills rows 3 to 6, the shadow line is row 2 and the light line
    // row 7. With h below 6 the shadow line would fall outside the image.
    const int top = h / 2 - 2;
    QLinearGradient g(0, top, 0, top + 4);
    // active changes only the colours. The geometry is the same, so the played part lines up with
    // the channel when one is drawn over the other.
    g.setColorAt(0, active ? Q(kSkinAccentDark) : QColor(16, 19, 24));
    g.setColorAt(1, active ? Q(kSkinAccent) : QColor(30, 35, 43));
    p.fillRect(0, top, w, 4, g);
    p.setPen(QColor(12, 14, 18));
    p.drawLine(0, top - 1, w - 1, top - 1);
    p.setPen(QColor(72, 82, 96));
    // Dark above and light below is what makes the groove look sunken.
    p.drawLine(0, top + 4, w - 1, top + 4);
    return img;
}

// The slider thumb. Its corner pixel is the transparent colour, so the corners and only they are black.
QImage Thumb(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(236, 241, 247));
    g.setColorAt(1, QColor(150, 164, 180));
    QPainter p(&img);
    // A new QImage holds undefined pixels; this fill covers all of them.
    p.fillRect(img.rect(), g);
    p.setPen(Q(kSkinAccentDark));
    // With a 1-pixel pen drawRect covers one pixel more than its size, hence w - 1 and h - 1 for a
    // border on the outermost pixels.
    p.drawRect(0, 0, w - 1, h - 1);
    // The corners are written once painting has ended, because the border above runs through them.
    p.end();
    for (QPoint c : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        img.setPixel(c, qRgb(0, 0, 0));
    return img;
}

// A flat bar face in six states for buttons laid out wider or narrower than the picture (the panel
// and mode buttons of the pages): no rounded ends, so a cut or stretched face looks whole.
QImage Strip(int w, int h) {
    return Stacked(w, h, [](QPainter& p, QRect r, EState s) {
        if (s == kMask) {
            // Black over the whole rectangle leaves no transparent part, unlike the mask of Button
            // with its white corners.
            p.fillRect(r, Qt::black);
            return;
        }
        QColor top(58, 67, 80), bottom(38, 44, 53);
        // Hover and focused share one look here, while Face gives each its own gradient.
        if (s == kHover || s == kFocused) top = QColor(70, 86, 108), bottom = QColor(44, 54, 68);
        if (s == kPressed) top = Q(kSkinAccentDark), bottom = Q(kSkinAccent);
        if (s == kDisabled) top = QColor(48, 52, 58), bottom = QColor(40, 43, 48);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(r, g);
        p.setPen(QColor(255, 255, 255, s == kPressed ? 30 : 40));
        // r is a QRect, whose right() and bottom() are the last pixels inside it, so these lines
        // stay within this state's image.
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(s == kHover || s == kFocused ? Q(kSkinAccent) : QColor(18, 21, 26));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.setPen(QColor(18, 21, 26));
        // Drawn last, so the dark left edge runs over the ends of the highlight and the bottom
        // line. There is no matching right edge.
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    });
}

// Background of the playback bar and the live-view toolbar, stretched over the whole strip.
QImage BarBackground(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(50, 58, 70));
    g.setColorAt(1, QColor(30, 35, 43));
    // The colour changes only with y, so stretching the picture sideways alters nothing.
    p.fillRect(img.rect(), g);
    p.setPen(QColor(14, 16, 20));
    p.drawLine(0, 0, w - 1, 0);
    p.setPen(QColor(255, 255, 255, 30));
    p.drawLine(0, 1, w - 1, 1);
    return img;
}

// Column header: columns 0-1 are an item's left edge, 3-4 its right edge (4 the divider), 3 the fill.
QImage Header(int h) {
    QImage img(5, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(62, 70, 82));
    g.setColorAt(1, QColor(40, 46, 55));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(255, 255, 255, 40));
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(QColor(20, 23, 28));
    p.drawLine(4, 0, 4, h - 1);
    p.setPen(Q(kSkinAccentDark));
    // Drawn last and across all five columns, so the accent line also covers the foot of the
    // highlight and of the divider.
    p.drawLine(0, h - 1, 4, h - 1);
    return img;
}

// The narrow strip that shows or hides a page's left panel: a grip with a small arrow.
QImage PanelToggle(int w, int h) {
    return Stacked(w, h, [h](QPainter& p, QRect r, EState s) {
        if (s == kMask) {
            p.fillRect(r, Qt::black);
            return;
        }
        p.fillRect(r, s == kPressed ? Q(kSkinAccentDark)
                      : s == kHover ? QColor(62, 76, 96)
                                    : QColor(48, 56, 68));
        p.setPen(QColor(18, 21, 26));
        // Shrunk by one because the pen adds a pixel on the right and at the bottom; otherwise the
        // rim would run into the next state's image.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QColor arrow = s == kDisabled ? QColor(96, 102, 110) : Q(kSkinText);
        const int cy = r.top() + h / 2;
        // Three columns, 1, 3 and 5 pixels high, form an arrow pointing left; with h 51 its middle
        // is 25 below the top. The x values 1 to 3 count from the image edge, which works because
        // Stacked puts each state at x 0. In a width of 5 they just fit between the two rims.
        for (int i = 0; i < 3; ++i) p.fillRect(QRect(1 + i, cy - i, 1, 2 * i + 1), arrow);
    });
}

// Seven-segment digits for the banner clock.
QImage Digit(int value) {
    QImage img(10, 14, QImage::Format_RGB32);
    img.fill(Q(kSkinDialog));
    QPainter p(&img);
    // Bit i of an entry lights seg[i], so the order of the two tables must stay in step. value is
    // used as an index without a check and has to be 0 to 9, the range main passes.
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const QColor on(120, 200, 255), off(44, 52, 63);
    const QRect seg[7] = {QRect(2, 1, 6, 1), QRect(8, 2, 1, 4), QRect(8, 8, 1, 4), QRect(2, 12, 6, 1),
                          QRect(1, 8, 1, 4), QRect(1, 2, 1, 4), QRect(2, 6, 6, 1)};
    // Unlit segments are drawn too, in a dim colour, so the full figure stays faintly visible
    // behind each digit.
    for (int i = 0; i < 7; ++i) p.fillRect(seg[i], (kSegments[value] >> i) & 1 ? on : off);
    return img;
}

QImage Separator(bool time) {
    // Same size and same lit colour as in Digit, so signs and digits can stand in one row. time
    // picks the two dots of a colon; otherwise it is a dash.
    QImage img(10, 14, QImage::Format_RGB32);
    img.fill(Q(kSkinDialog));
    QPainter p(&img);
    const QColor on(120, 200, 255);
    if (time) {
        p.fillRect(4, 4, 2, 2, on);
        p.fillRect(4, 9, 2, 2, on);
    } else {
        p.fillRect(2, 7, 6, 1, on);
    }
    return img;
}

QImage Banner() {
    QImage img(300, 26, QImage::Format_RGB32);
    img.fill(Q(kSkinDialog));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 300, 0);
    // The gradient runs sideways and starts in the dialog colour, so the left end of the bar melts
    // into the background.
    g.setColorAt(0, Q(kSkinDialog));
    g.setColorAt(1, QColor(44, 70, 104));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Radius 11 is half the height of 22, which makes both ends full half circles.
    p.drawRoundedRect(QRectF(0, 2, 300, 22), 11, 11);
    // The numbers of kSkinAccent with alpha 90; a change to the constant does not reach this line.
    p.setBrush(QColor(58, 132, 214, 90));
    // The dots grow to the right: centres from x 180 to 285, radius from 3 to 5.8. The last one
    // ends at 290.8, inside the 300.
    for (int i = 0; i < 8; ++i) p.drawEllipse(QPointF(180 + i * 15, 13), 3 + i * 0.4, 3 + i * 0.4);
    return img;
}

void Icon(QPainter& p, QRectF r, EState s, int kind) {
    const QPointF m = r.center();
    // Sizes are fractions of the shorter side, so one drawing fits several buttons: a is 5.04 in a
    // 35 x 18 button and 4.76 in a 17 x 17 one.
    const qreal a = std::min(r.width(), r.height()) * 0.28;
    p.setPen(QPen(GlyphColor(s), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case 0:  // close: a cross
            p.drawLine(m + QPointF(-a, -a), m + QPointF(a, a));
            p.drawLine(m + QPointF(-a, a), m + QPointF(a, -a));
            break;
        case 1:  // tray: a bar
            p.drawLine(m + QPointF(-a, a * 0.6), m + QPointF(a, a * 0.6));
            break;
        case 2: {  // help: a question mark
            const qreal r = a * 0.6;
            const QRectF hook(m.x() - r, m.y() - a, 2 * r, 2 * r);
            QPainterPath mark;
            mark.arcMoveTo(hook, 160);
            // Angles count counter-clockwise from the right, so -250 from 160 sweeps clockwise
            // over the top and ends at -90. That is the bottom of the hook, where the stem starts.
            mark.arcTo(hook, 160, -250);
            mark.lineTo(m.x(), m.y() + a * 0.35);
            p.drawPath(mark);
            // With the round cap a single point comes out as a dot as wide as the pen.
            p.drawPoint(QPointF(m.x(), m.y() + a * 0.95));
            break;
        }
        case 3:  // brightness: a sun
            p.drawEllipse(m, a * 0.5, a * 0.5);
            // Eight rays 45 degrees apart, from 0.8 a to 1.1 a, clear of the disc with its radius
            // of 0.5 a.
            for (int i = 0; i < 8; ++i) {
                const qreal t = i * M_PI / 4;
                p.drawLine(m + QPointF(std::cos(t), std::sin(t)) * a * 0.8,
                           m + QPointF(std::cos(t), std::sin(t)) * a * 1.1);
            }
            break;
        case 4: {  // contrast: half-filled circle
            p.drawEllipse(m, a, a);
            QPainterPath half;
            half.moveTo(m);
            // Starts at the top and sweeps 180 degrees counter-clockwise, so the left half is the
            // filled one.
            half.arcTo(QRectF(m.x() - a, m.y() - a, 2 * a, 2 * a), 90, 180);
            p.fillPath(half, GlyphColor(s));
            break;
        }
        case 5:  // saturation: a drop
            p.drawEllipse(m + QPointF(0, a * 0.3), a * 0.7, a * 0.7);
            p.drawLine(m + QPointF(-a * 0.6, 0), m + QPointF(0, -a));
            p.drawLine(m + QPointF(a * 0.6, 0), m + QPointF(0, -a));
            break;
        case 6:  // hue: a ring of dots
            for (int i = 0; i < 6; ++i) {
                const qreal t = i * M_PI / 3;
                // The hue moves by 60 per dot, in step with its place on the ring. Disabled lowers
                // the saturation from 200 to 40 here, as the grey of GlyphColor reaches only the
                // outline.
                p.setBrush(QColor::fromHsv(i * 60, s == kDisabled ? 40 : 200, 230));
                p.drawEllipse(m + QPointF(std::cos(t), std::sin(t)) * a * 0.8, a * 0.28, a * 0.28);
            }
            break;
        default:
            break;
    }
}

// The PTZ panels' glyphs: arrows in eight directions (degrees, 0 = right, counter-clockwise), a stop
// square, lens signs and the toggle pictures.
void PtzArrow(QPainter& p, QRectF r, EState s, qreal degrees) {
    const QPointF m = r.center();
    const qreal a = std::min(r.width(), r.height()) * 0.26;
    // The painter is shared with the states still to come; without save and restore they would be
    // drawn shifted and turned.
    p.save();
    p.translate(m);
    // The origin was moved to the centre first, so the arrow turns around its middle. Positive
    // angles in Qt turn clockwise on screen because y points down; the minus reverses that, and 90
    // points up.
    p.rotate(-degrees);
    p.setPen(Qt::NoPen);
    p.setBrush(GlyphColor(s));
    // A head and a shaft, so a diagonal reads as clearly as a straight arrow.
    p.drawPolygon(QPolygonF() << QPointF(a, 0) << QPointF(0.05 * a, -a * 0.7) << QPointF(0.05 * a, -a * 0.22)
                              << QPointF(-a * 0.9, -a * 0.22) << QPointF(-a * 0.9, a * 0.22)
                              << QPointF(0.05 * a, a * 0.22) << QPointF(0.05 * a, a * 0.7));
    p.restore();
}

// kind: 0 magnifier +, 1 magnifier -, 2 stop, 3 bulb on, 4 bulb off, 5 wiper on, 6 wiper off,
// 7 cruise start, 8 cruise stop, 9 control panel, 10 jump preset, 11 set preset, 12 left margin,
// 13 right margin, 14 scan range, 15 iris open, 16 iris closed, 17 focus near, 18 focus far.
void PtzGlyph(QPainter& p, QRectF r, EState s, int kind) {
    const QPointF m = r.center();
    // Gives 9.1 in a 35 x 35 button and 7.8 in a 30 x 30 one. The cases below place their strokes
    // as multiples of a from the centre m.
    const qreal a = std::min(r.width(), r.height()) * 0.26;
    const QColor c = GlyphColor(s);
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Strikes a glyph through in red for its off version and does nothing for the on version. It
    // leaves the red pen set, so it has to be the last drawing of a case.
    auto cross = [&](bool off) {
        if (!off) return;
        p.setPen(QPen(QColor(230, 90, 80), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(m + QPointF(-a, a), m + QPointF(a, -a));
    };
    switch (kind) {
        case 0:
        case 1: {
            // The lens sits up and left of the centre to make room for the handle. Both magnifiers
            // share everything but the upright stroke of the plus.
            const QPointF o = m + QPointF(-a * 0.2, -a * 0.2);
            p.drawEllipse(o, a * 0.7, a * 0.7);
            p.drawLine(o + QPointF(a * 0.5, a * 0.5), m + QPointF(a, a));
            p.drawLine(o + QPointF(-a * 0.35, 0), o + QPointF(a * 0.35, 0));
            if (kind == 0) p.drawLine(o + QPointF(0, -a * 0.35), o + QPointF(0, a * 0.35));
            break;
        }
        case 2:
            p.setBrush(c);
            p.drawRoundedRect(QRectF(m.x() - a * 0.55, m.y() - a * 0.55, a * 1.1, a * 1.1), 2, 2);
            break;
        case 3:
        case 4:
            p.drawEllipse(m + QPointF(0, -a * 0.25), a * 0.6, a * 0.6);
            p.drawLine(m + QPointF(-a * 0.3, a * 0.55), m + QPointF(a * 0.3, a * 0.55));
            p.drawLine(m + QPointF(-a * 0.2, a * 0.85), m + QPointF(a * 0.2, a * 0.85));
            cross(kind == 4);
            break;
        case 5:
        case 6:
            // drawArc counts in sixteenths of a degree: from 20 over 140 to 160 degrees, an arch
            // across the top.
            p.drawArc(QRectF(m.x() - a, m.y() - a * 0.6, 2 * a, 2 * a), 20 * 16, 140 * 16);
            p.drawLine(m + QPointF(0, a * 0.8), m + QPointF(a * 0.7, -a * 0.35));
            cross(kind == 6);
            break;
        case 7:
        case 8: {
            // From 60 over 280 to 340 degrees, which leaves a gap of 80 degrees on the right.
            p.drawArc(QRectF(m.x() - a * 0.8, m.y() - a * 0.8, 1.6 * a, 1.6 * a), 60 * 16, 280 * 16);
            // The point where the arc starts: 0.8 a * cos 60 = 0.4 a to the right and 0.8 a * sin
            // 60 = 0.69 a up. A new radius or start angle has to move this point too, or the arrow
            // head comes off the arc.
            const QPointF tip = m + QPointF(a * 0.4, -a * 0.69);
            p.drawLine(tip, tip + QPointF(-a * 0.45, -a * 0.2));
            p.drawLine(tip, tip + QPointF(-a * 0.1, a * 0.45));
            if (kind == 8) {
                p.setBrush(c);
                p.drawRect(QRectF(m.x() - a * 0.25, m.y() - a * 0.25, a * 0.5, a * 0.5));
            } else {
                p.setBrush(c);
                p.drawPolygon(QPolygonF() << m + QPointF(-a * 0.2, -a * 0.3) << m + QPointF(-a * 0.2, a * 0.3)
                                          << m + QPointF(a * 0.3, 0));
            }
            break;
        }
        case 9:
            p.drawEllipse(m, a * 0.45, a * 0.45);
            for (int i = 0; i < 8; ++i) {
                const qreal t = i * M_PI / 4;
                p.drawLine(m + QPointF(std::cos(t), std::sin(t)) * a * 0.65,
                           m + QPointF(std::cos(t), std::sin(t)) * a * 0.95);
            }
            break;
        case 10:
        case 11:
            p.drawEllipse(m + QPointF(0, -a * 0.25), a * 0.5, a * 0.5);
            // This line and the next run from the sides of the circle to one point 0.9 a below the
            // centre, which makes the shape a pin.
            p.drawLine(m + QPointF(-a * 0.45, -a * 0.05), m + QPointF(0, a * 0.9));
            p.drawLine(m + QPointF(a * 0.45, -a * 0.05), m + QPointF(0, a * 0.9));
            // The two pins differ only in this filled middle.
            if (kind == 11) {
                p.setBrush(c);
                p.drawEllipse(m + QPointF(0, -a * 0.25), a * 0.22, a * 0.22);
            }
            break;
        case 12:
        case 13: {
            // The sign puts the line on the left or the right; the same factor, negated, moves the
            // arrow the other way.
            const qreal side = kind == 12 ? -1 : 1;
            p.drawLine(m + QPointF(side * a * 0.8, -a * 0.8), m + QPointF(side * a * 0.8, a * 0.8));
            // The arrow points at the line and stops short of it. For kind 12 in a 30 x 30 button
            // the line is at -6.24. The arrow's box moves right by 1.56 and shrinks to 24 x 24, so
            // the tip is at 1.56 - 0.26 * 24 = -4.68.
            PtzArrow(p, QRectF(r).translated(-side * a * 0.2, 0).adjusted(3, 3, -3, -3), s, kind == 12 ? 180 : 0);
            break;
        }
        case 14:
            p.drawLine(m + QPointF(-a, 0), m + QPointF(a, 0));
            p.drawLine(m + QPointF(-a, 0), m + QPointF(-a * 0.55, -a * 0.4));
            p.drawLine(m + QPointF(-a, 0), m + QPointF(-a * 0.55, a * 0.4));
            p.drawLine(m + QPointF(a, 0), m + QPointF(a * 0.55, -a * 0.4));
            p.drawLine(m + QPointF(a, 0), m + QPointF(a * 0.55, a * 0.4));
            break;
        case 17:
        case 18: {
            // Focus brackets at the corners, a plus or a minus inside.
            const qreal b = a * 0.45;
            // sx and sy pick the corner, and subtracting them turns both strokes back inward, so
            // one body draws all four brackets.
            for (int sx : {-1, 1})
                for (int sy : {-1, 1}) {
                    const QPointF k = m + QPointF(sx * a, sy * a);
                    p.drawLine(k, k - QPointF(sx * b, 0));
                    p.drawLine(k, k - QPointF(0, sy * b));
                }
            p.drawLine(m + QPointF(-a * 0.45, 0), m + QPointF(a * 0.45, 0));
            if (kind == 17) p.drawLine(m + QPointF(0, -a * 0.45), m + QPointF(0, a * 0.45));
            break;
        }
        case 15:
        case 16:
            p.drawEllipse(m, a, a);
            p.setBrush(c);
            // Only the filled opening differs: 0.65 a when open, 0.25 a when closed.
            p.drawEllipse(m, a * (kind == 15 ? 0.65 : 0.25), a * (kind == 15 ? 0.65 : 0.25));
            break;
        default:
            break;
    }
}

// Live-view toolbar glyphs, drawn in the middle of a 46 x 28 button (or the 17 x 17 audio box).
void ToolbarGlyph(QPainter& p, QRectF r, EState s, int id) {
    // id is the resource id itself, not a kind number, and an id without a case leaves the face
    // blank. Offsets are plain pixels, not fractions of r as in Icon and PtzGlyph, so a button of
    // another size does not scale its glyph.
    const QPointF m = r.center();
    const QColor c = GlyphColor(s);
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (id) {
        case 0xA0:  // digital zoom: a magnifier
            p.drawEllipse(m + QPointF(-2, -2), 5, 5);
            p.drawLine(m + QPointF(1.5, 1.5), m + QPointF(6, 6));
            p.drawLine(m + QPointF(-4.5, -2), m + QPointF(0.5, -2));
            p.drawLine(m + QPointF(-2, -4.5), m + QPointF(-2, 0.5));
            break;
        case 0x75:  // talk: a microphone
            p.drawRoundedRect(QRectF(m.x() - 2.5, m.y() - 8, 5, 10), 2.5, 2.5);
            // From 200 over 140 to 340 degrees, the cup below the microphone.
            p.drawArc(QRectF(m.x() - 5.5, m.y() - 5, 11, 10), 200 * 16, 140 * 16);
            p.drawLine(m + QPointF(0, 5), m + QPointF(0, 8));
            p.drawLine(m + QPointF(-3, 8), m + QPointF(3, 8));
            break;
        case 0xB1:  // audio: a speaker (the mute box, 17 x 17; ticked shows a cross)
        case 0xD6: {  // voice broadcast: a speaker with waves
            // Shrinks the speaker for the small box: the left edge of the cone is 4.2 pixels from
            // the centre instead of 7.
            const qreal k = id == 0xB1 ? 0.6 : 1.0;
            QPolygonF cone;
            // The multiplication binds before the plus, so k scales the offset and leaves the
            // centre where it is.
            cone << m + QPointF(-7, -2.5) * k << m + QPointF(-4, -2.5) * k << m + QPointF(0, -6) * k
                 << m + QPointF(0, 6) * k << m + QPointF(-4, 2.5) * k << m + QPointF(-7, 2.5) * k;
            p.setBrush(c);
            p.drawPolygon(cone);
            p.setBrush(Qt::NoBrush);
            if (id == 0xB1 && s == kPressed) {
                p.drawLine(m + QPointF(1.5, -2.5), m + QPointF(5.5, 2.5));
                p.drawLine(m + QPointF(1.5, 2.5), m + QPointF(5.5, -2.5));
            } else {
                // From -50 over 100 degrees, so the wave opens evenly to the right. Only the
                // broadcast speaker gets the second, wider one.
                p.drawArc(QRectF(m.x() - 4 * k, m.y() - 5 * k, 9 * k, 10 * k), -50 * 16, 100 * 16);
                if (id == 0xD6) p.drawArc(QRectF(m.x() - 6, m.y() - 8, 15, 16), -50 * 16, 100 * 16);
            }
            break;
        }
        case 0x7A:  // record: a red dot in a ring
            p.drawEllipse(m, 7, 7);
            p.setPen(Qt::NoPen);
            // The red does not come from GlyphColor, so the disabled state needs a dull red of its
            // own.
            p.setBrush(s == kDisabled ? QColor(120, 80, 80) : QColor(226, 58, 50));
            p.drawEllipse(m, 4.5, 4.5);
            break;
        case 0x77:  // photo: a camera body with a lens
            p.drawRoundedRect(QRectF(m.x() - 8, m.y() - 5, 16, 11), 2, 2);
            p.drawRect(QRectF(m.x() - 3, m.y() - 7.5, 6, 2.5));
            p.drawEllipse(m + QPointF(0, 0.5), 3.2, 3.2);
            break;
        case 0xA1:  // layout chooser: four panes
            // i % 2 is the column and i / 2 the row: pane 3 starts 0.5 right of and 0.5 below the
            // centre. Steps of 8 and 7.5 against a size of 7 x 6.5 keep the rectangles one pixel
            // apart.
            for (int i = 0; i < 4; ++i)
                p.drawRect(QRectF(m.x() - 7.5 + (i % 2) * 8, m.y() - 7 + (i / 2) * 7.5, 7, 6.5));
            break;
        case 0x73:  // full screen: four corners pointing out
            for (int sx : {-1, 1})
                for (int sy : {-1, 1}) {
                    // The corner lies 8 by 6 from the centre, and both strokes run 4 pixels back
                    // toward the middle.
                    const QPointF corner = m + QPointF(sx * 8, sy * 6);
                    p.drawLine(corner, corner - QPointF(sx * 4, 0));
                    p.drawLine(corner, corner - QPointF(0, sy * 4));
                }
            break;
        case 0x78:  // previous group
        case 0x76: {  // next group
            // d mirrors both chevrons left to right, so the two ids share one drawing.
            const qreal d = id == 0x76 ? 1 : -1;
            p.drawLine(m + QPointF(-5 * d, -6), m + QPointF(1 * d, 0));
            p.drawLine(m + QPointF(1 * d, 0), m + QPointF(-5 * d, 6));
            p.drawLine(m + QPointF(1 * d, -6), m + QPointF(7 * d, 0));
            p.drawLine(m + QPointF(7 * d, 0), m + QPointF(1 * d, 6));
            break;
        }
        case 0x7B:  // group switching: two arrows in a circle
            // Two arcs of 150 degrees, from 30 and from 210, leave gaps of 30 between them. The
            // first begins 7 * cos 30 = 6.06 right and 7 * sin 30 = 3.5 up, which is why its head
            // sits at (6, -3.5). The other head is the same point mirrored through the centre.
            p.drawArc(QRectF(m.x() - 7, m.y() - 7, 14, 14), 30 * 16, 150 * 16);
            p.drawArc(QRectF(m.x() - 7, m.y() - 7, 14, 14), 210 * 16, 150 * 16);
            p.drawLine(m + QPointF(6, -3.5), m + QPointF(7.5, 0.5));
            p.drawLine(m + QPointF(6, -3.5), m + QPointF(2.5, -2.5));
            p.drawLine(m + QPointF(-6, 3.5), m + QPointF(-7.5, -0.5));
            p.drawLine(m + QPointF(-6, 3.5), m + QPointF(-2.5, 2.5));
            break;
        case 0x87:  // event list: lines of a list
            for (int i = -1; i <= 1; ++i) {
                p.drawPoint(m + QPointF(-7, i * 4.5));
                p.drawLine(m + QPointF(-4, i * 4.5), m + QPointF(8, i * 4.5));
            }
            break;
        case 0x83:  // browse SD: a memory card
            // The step from (3, -7) to (6, -4) cuts off the upper right corner; the short strokes
            // below it are the contacts.
            p.drawPolygon(QPolygonF({m + QPointF(-5, -7), m + QPointF(3, -7), m + QPointF(6, -4), m + QPointF(6, 7),
                                     m + QPointF(-5, 7)}));
            for (int i = 0; i < 3; ++i) p.drawLine(m + QPointF(-2.5 + i * 2.5, -4.5), m + QPointF(-2.5 + i * 2.5, -2));
            break;
        default:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: skin_generator <output folder>\n");
        // 2 marks wrong use, apart from the 1 returned when pictures could not be written.
        return 2;
    }
    // Has to come before the first Save, which builds its path from this value.
    g_folder = QString::fromLocal8Bit(argv[1]);
    // kind is captured by value because the returned lambda outlives this call.
    auto icon = [](int kind) { return [kind](QPainter& p, QRectF r, EState s) { Icon(p, r, s, kind); }; };

    // An id saved here must also be in a list of skin.h or skin_colors.h, or QV_SKIN_LoadBitmap
    // refuses it. In turn, a listed id without a picture fails to load.
    Save(107, Frame());
    Save(130, ScrollBar(16));
    // The caption strip's buttons: the dialog base sizes its close button 35 x 18.
    Save(109, Button(35, 18, icon(0), 3));
    Save(114, Button(35, 18, icon(1), 3));
    Save(108, Button(80, 24));
    Save(133, Button(64, 24));
    Save(121, Button(96, 26));
    // In resource order: one, four, six, eight, nine and sixteen panes.
    const std::vector<std::vector<QRectF>> layouts = {Grid(1),    Grid(2), BigPane(3),
                                                      BigPane(4), Grid(3), Grid(4)};
    for (int i = 0; i < 6; ++i) {
        Save(124 + i,
             Button(34, 30, [&, i](QPainter& p, QRectF r, EState s) { LayoutGlyph(p, r, s, layouts[i]); }));
    }
    Save(136, PanelToggle(5, 51));
    Save(134, Header(24));
    Save(169, Strip(230, 25));  // the panel buttons and "Search", a left column wide
    Save(170, Strip(115, 25));  // the mode pairs "List"/"Group" and "Time"/"FILE", half of it
    Save(171, Button(90, 24));
    // The colour panel's icon buttons (17 x 17): brightness, saturation, contrast, hue.
    Save(173, Button(17, 17, icon(3), 3));
    Save(172, Button(17, 17, icon(5), 3));
    Save(174, Button(17, 17, icon(4), 3));
    Save(176, Button(17, 17, icon(6), 3));
    Save(175, Button(35, 18, icon(2), 3));
    // Sliders are 10 pixels high: the channel, its played part and the thumb.
    Save(180, Slider(40, 10, false));
    Save(179, Slider(40, 10, true));
    Save(178, Thumb(9, 10));
    Save(204, BarBackground(64, 30));
    Save(205, BarBackground(64, 30));

    // Navigation bar: tabs and buttons 63 pixels apart, banner, clock.
    Save(140, Banner());
    // Without a glyph these seven are the same blank face. A width of 62 at a step of 63 leaves
    // one pixel between neighbours.
    for (int id : {168, 167, 166, 162, 165, 164, 163}) Save(id, Button(62, 28, nullptr, 5));
    // Ids 141 to 150 are the digits 0 to 9 in order; the dash and the colon follow directly.
    for (int d = 0; d < 10; ++d) Save(141 + d, Digit(d));
    Save(151, Separator(false));
    Save(152, Separator(true));

    // Playback bar (CPlaybackBarDlg): its own buttons. The play button shows pause while checked (playing),
    // the mute box a crossed speaker while checked (muted).
    {
        // Turns a drawing that works from a centre and a size into the callback Button expects. It
        // sets the pen, clears the brush and passes 0.3 of the shorter side as a: 8.4 for 46 x 28,
        // 6.6 for 22 x 22. draw is copied into the lambda, which is called after this function has
        // returned.
        const auto glyph = [](const std::function<void(QPainter&, QPointF, qreal, EState)>& draw) {
            return [draw](QPainter& p, QRectF r, EState s) {
                p.setPen(QPen(GlyphColor(s), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                draw(p, r.center(), std::min(r.width(), r.height()) * 0.3, s);
            };
        };
        // Takes its fill from the current pen, so it follows the disabled grey without knowing the
        // state. The brush is cleared again for whatever is drawn next.
        const auto triangle = [](QPainter& p, QPointF m, qreal a) {
            p.setBrush(p.pen().color());
            p.drawPolygon(
                QPolygonF({m + QPointF(-a * 0.7, -a), m + QPointF(a, 0), m + QPointF(-a * 0.7, a)}));
            p.setBrush(Qt::NoBrush);
        };
        Save(153, Button(46, 28, glyph([&](QPainter& p, QPointF m, qreal a, EState s) {
                             // Each state but pressed ends here with the triangle, which keeps the
                             // pause bars off it.
                             if (s != kPressed) return triangle(p, m, a);
                             // The bars run from -0.8 a to -0.25 a and from 0.25 a to 0.8 a, even
                             // about the centre.
                             p.fillRect(QRectF(m.x() - a * 0.8, m.y() - a, a * 0.55, 2 * a), p.pen().color());
                             p.fillRect(QRectF(m.x() + a * 0.25, m.y() - a, a * 0.55, 2 * a),
                                        p.pen().color());
                         })));
        Save(154, Button(46, 28, glyph([](QPainter& p, QPointF m, qreal a, EState) {
                             // The stop square is 1.6 a wide, 13.44 pixels here, and is filled in
                             // the pen's colour, so it greys out with the state.
                             p.fillRect(QRectF(m.x() - a * 0.8, m.y() - a * 0.8, a * 1.6, a * 1.6),
                                        p.pen().color());
                         })));
        Save(187, Button(46, 28, glyph([&](QPainter& p, QPointF m, qreal a, EState) {
                             // The triangle is scaled to 0.85 and moved left by 0.35 a, so its tip
                             // ends at 0.5 a, short of the bar that starts at 0.75 a.
                             triangle(p, m - QPointF(a * 0.35, 0), a * 0.85);
                             p.fillRect(QRectF(m.x() + a * 0.75, m.y() - a * 0.85, a * 0.4, a * 1.7),
                                        p.pen().color());
                         })));
        Save(119, Button(46, 28, glyph([](QPainter& p, QPointF m, qreal a, EState) {
                             p.drawRoundedRect(QRectF(m.x() - a * 1.3, m.y() - a * 0.75, a * 2.6, a * 1.75),
                                               2, 2);
                             p.drawRect(QRectF(m.x() - a * 0.5, m.y() - a * 1.1, a, a * 0.35));
                             p.drawEllipse(m + QPointF(0, a * 0.12), a * 0.5, a * 0.5);
                         })));
        Save(160, Button(46, 28, glyph([](QPainter& p, QPointF m, qreal a, EState) {
                             const QPointF c = m - QPointF(a * 0.25, a * 0.25);
                             p.drawEllipse(c, a * 0.7, a * 0.7);
                             p.drawLine(c + QPointF(a * 0.5, a * 0.5), m + QPointF(a, a));
                             p.drawLine(c - QPointF(a * 0.35, 0), c + QPointF(a * 0.35, 0));
                             p.drawLine(c - QPointF(0, a * 0.35), c + QPointF(0, a * 0.35));
                         })));
        Save(115, Button(46, 28, glyph([](QPainter& p, QPointF m, qreal a, EState) {
                             for (int sx : {-1, 1})
                                 for (int sy : {-1, 1}) {
                                     const QPointF corner = m + QPointF(sx * a * 1.2, sy * a);
                                     p.drawLine(corner, corner - QPointF(sx * a * 0.6, 0));
                                     p.drawLine(corner, corner - QPointF(0, sy * a * 0.6));
                                 }
                         })));
        Save(177, Button(17, 17, glyph([](QPainter& p, QPointF m, qreal a, EState s) {
                             p.setPen(QPen(p.pen().color(), 1.2));
                             p.setBrush(p.pen().color());
                             p.drawPolygon(QPolygonF(
                                 {m + QPointF(-a * 1.3, -a * 0.45), m + QPointF(-a * 0.6, -a * 0.45),
                                  m + QPointF(a * 0.1, -a * 1.1), m + QPointF(a * 0.1, a * 1.1),
                                  m + QPointF(-a * 0.6, a * 0.45), m + QPointF(-a * 1.3, a * 0.45)}));
                             p.setBrush(Qt::NoBrush);
                             if (s == kPressed) {
                                 p.drawLine(m + QPointF(a * 0.5, -a * 0.5), m + QPointF(a * 1.3, a * 0.5));
                                 p.drawLine(m + QPointF(a * 0.5, a * 0.5), m + QPointF(a * 1.3, -a * 0.5));
                             } else {
                                 p.drawArc(QRectF(m.x() - a * 0.4, m.y() - a * 0.9, a * 1.6, a * 1.8),
                                           -50 * 16, 100 * 16);
                             }
                         }),
                         3));
        Save(116, Button(22, 22, glyph([](QPainter& p, QPointF m, qreal a, EState) {
                             // The shaft ends at 0.6 a, just inside the tip at 0.7 a, so its round
                             // cap does not blunt the point. The bar stands clear at 1.1 a.
                             p.drawLine(m - QPointF(a * 1.1, 0), m + QPointF(a * 0.6, 0));
                             p.drawLine(m + QPointF(a * 0.1, -a * 0.6), m + QPointF(a * 0.7, 0));
                             p.drawLine(m + QPointF(a * 0.1, a * 0.6), m + QPointF(a * 0.7, 0));
                             p.drawLine(m + QPointF(a * 1.1, -a), m + QPointF(a * 1.1, a));
                         }),
                         3));
        Save(135, Button(46, 28, glyph([](QPainter& p, QPointF m, qreal a, EState) {
                             p.drawRect(QRectF(m.x() - a * 1.4, m.y() - a, a * 2.8, a * 2));
                             p.fillRect(QRectF(m.x() - a * 1.1, m.y() - a * 0.5, a * 1.1, a * 0.35),
                                        QColor(0, 200, 0));
                             p.fillRect(QRectF(m.x() + a * 0.1, m.y() + a * 0.15, a * 0.9, a * 0.35),
                                        QColor(40, 90, 230));
                         })));
    }
    // The PTZ panels and the PTZ control dialog: pad and lens buttons 35 x 35, the others 30 x 30.
    auto arrow = [](qreal degrees) { return [degrees](QPainter& p, QRectF r, EState s) { PtzArrow(p, r, s, degrees); }; };
    auto ptz = [](int kind) { return [kind](QPainter& p, QRectF r, EState s) { PtzGlyph(p, r, s, kind); }; };
    // The eight directions: 90 is up, 270 down, 180 left and 0 right, then 135, 45, 225 and 315
    // for upper left, upper right, lower left and lower right.
    Save(0x71, Button(35, 35, arrow(90)));
    Save(0x6E, Button(35, 35, arrow(270)));
    Save(0x6F, Button(35, 35, arrow(180)));
    Save(0x70, Button(35, 35, arrow(0)));
    Save(0xBA, Button(35, 35, arrow(135)));
    Save(0xB5, Button(35, 35, arrow(45)));
    Save(0xB6, Button(35, 35, arrow(225)));
    Save(0xB7, Button(35, 35, arrow(315)));
    // The numbers passed to ptz are the kinds listed above PtzGlyph. They are not checked: one
    // without a case gives a bare face and no error.
    Save(0x9F, Button(35, 35, ptz(2)));
    Save(0x89, Button(35, 35, ptz(0)));
    Save(0x8A, Button(35, 35, ptz(1)));
    Save(0xB8, Button(35, 35, ptz(17)));
    Save(0xB9, Button(35, 35, ptz(18)));
    Save(0x9E, Button(35, 35, ptz(15)));
    Save(0x9D, Button(35, 35, ptz(16)));
    Save(0x9B, Button(30, 30, ptz(3)));
    Save(0xC9, Button(30, 30, ptz(4)));
    Save(0x9C, Button(30, 30, ptz(5)));
    Save(0xC8, Button(30, 30, ptz(6)));
    Save(0xCA, Button(30, 30, ptz(7)));
    Save(0xCB, Button(30, 30, ptz(8)));
    Save(0xD3, Button(30, 30, ptz(14)));
    Save(0xD0, Button(30, 30, ptz(9)));
    Save(0xCE, Button(30, 30, ptz(10)));
    Save(0xCF, Button(30, 30, ptz(11)));
    Save(0xD1, Button(30, 30, ptz(12)));
    Save(0xD2, Button(30, 30, ptz(13)));

    // Live-view toolbar (46 x 28 buttons; the audio box 17 x 17).
    for (int id : {0xA0, 0x75, 0x7A, 0x77, 0xD6, 0xA1, 0x73, 0x78, 0x76, 0x7B, 0x87, 0x83})
        Save(id, Button(46, 28, [id](QPainter& p, QRectF r, EState s) { ToolbarGlyph(p, r, s, id); }));
    // Kept apart from the loop for its size and its smaller corner radius of 3.
    Save(0xB1, Button(17, 17, [](QPainter& p, QRectF r, EState s) { ToolbarGlyph(p, r, s, 0xB1); }, 3));
    // One failed write is enough for exit code 1, so a build step can notice an incomplete folder.
    return g_failures ? 1 : 0;
}
