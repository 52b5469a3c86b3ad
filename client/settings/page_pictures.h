#pragma once
// The e-map and log pages' own pictures, drawn in code: the channel icon on a map (330, 32 x 32), the
// panning cursor (331), the drag picture (332) and the log list's strip of 16 x 16 images (320).
#include <QCursor>
#include <QPixmap>

inline constexpr int kLogStripImages = 6;  // the list shows image 5 on every row

QPixmap MapIconPicture();
QCursor PanCursor();
QPixmap MapDragPicture();
// kLogStripImages images side by side, 16 pixels each; `mask` is the strip's transparent colour.
QPixmap LogStripPicture(const QColor& mask);
// One image of the strip.
QPixmap LogStripImage(int index, const QColor& mask);
