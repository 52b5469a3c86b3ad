/*
 * Paints small bitmaps in memory and puts them, with three colours, into the skin globals. A test
 * can then compute the colour it expects at a pixel from the same functions that painted it. The
 * colours must stay distinct within each bitmap, or a probe could no longer tell two source
 * rectangles apart.
 */
#include "client/shell/controls/tests/test_skin.h"

#include <QPainter>

#include "client/shell/controls/skin_resources.h"

QRgb FrameSliceColor(int slice) {
    return qRgb(20 + slice * 28, 200 - slice * 20, 60 + slice * 15);
}
QRgb ScrollCellColor(int col, int row) {
    return qRgb(10 + col * 25, 30 + row * 90, 170);
}
QRgb ButtonImageColor(int image) {
    return qRgb(240 - image * 35, 40 + image * 30, 90);
}
QRgb HeaderColumnColor(int col) {
    return qRgb(100, 20 + col * 45, 230 - col * 40);
}

void InstallTestSkin() {
    QImage frame(98, 90, QImage::Format_RGB32);
    // The filler matches no slice colour, so a probe that reads it shows that the copied pixel
    // came from outside the eight rectangles.
    frame.fill(qRgb(1, 2, 3));
    QPainter p(&frame);
    const QRect slices[8] = {QRect(25, 0, 1, 25), QRect(30, 86, 1, 4), QRect(0, 30, 3, 1),
                             QRect(95, 30, 3, 1), QRect(0, 0, 10, 25), QRect(88, 0, 10, 25),
                             QRect(0, 80, 10, 10), QRect(88, 80, 10, 10)};
    for (int i = 0; i < 8; ++i) p.fillRect(slices[i], QColor(FrameSliceColor(i)));
    // The named painter must finish before the image is shared below; the later bitmaps use
    // temporary painters that end with their statement.
    p.end();

    QImage scroll(kTestCell * 9, kTestCell * 3, QImage::Format_RGB32);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 9; ++col)
            QPainter(&scroll).fillRect(col * kTestCell, row * kTestCell, kTestCell, kTestCell,
                                       QColor(ScrollCellColor(col, row)));

    QImage button(kTestButtonW, kTestButtonH * 6, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i)
        QPainter(&button).fillRect(0, i * kTestButtonH, kTestButtonW, kTestButtonH, QColor(ButtonImageColor(i)));

    QImage header(5, 20, QImage::Format_RGB32);
    for (int c = 0; c < 5; ++c) QPainter(&header).fillRect(c, 0, 1, 20, QColor(HeaderColumnColor(c)));

    // Every slot is emptied first, so no bitmap of a previously loaded skin survives in a slot
    // this skin leaves unset.
    for (QImage& image : g_SkinBitmaps) image = QImage();
    g_SkinBitmaps[0] = frame;
    g_SkinBitmaps[1] = scroll;
    g_SkinBitmaps[2] = button;
    g_SkinBitmaps[4] = button;
    g_SkinBitmaps[14] = header;
    g_SkinDialogColor = 0x00302010;   // RGB(16, 32, 48)
    g_SkinControlColor = 0x00605040;  // RGB(64, 80, 96)
    g_SkinTextColor = 0x00E0D0C0;     // RGB(192, 208, 224)
}
