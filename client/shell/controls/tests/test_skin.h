#pragma once
// A skin of solid, distinct colours per slice and cell, so that pixel probes tell which source
// rectangle landed where.
#include <QColor>
#include <QImage>

QRgb FrameSliceColor(int slice);        // 0 caption, 1 bottom, 2 left, 3 right, 4-7 corners TL TR BL BR
QRgb ScrollCellColor(int col, int row); // 9 x 3 cells
QRgb ButtonImageColor(int image);       // 6 images
QRgb HeaderColumnColor(int col);        // 5 columns
inline constexpr int kTestCell = 8;     // scroll-bar cell side
inline constexpr int kTestButtonW = 40, kTestButtonH = 12;

// Installs the test skin into the globals (colours too); the real skin is put back by LoadSharedSkin.
void InstallTestSkin();
