#pragma once
// Where a picture goes in its pane and which part of the decoded picture fills it. The player converts
// that part straight to the pane's rectangle, so the pane draws it 1:1.

// A rectangle of the decoded picture, in picture pixels; w == 0 means the whole picture.
struct QvRegion {
    int x = 0, y = 0, w = 0, h = 0;
};

struct QvDisplayGeometry {
    QvRegion source;  // the part of the decoded picture shown (x and y even: chroma is subsampled)
    int ox = 0, oy = 0;  // the picture's offset in the pane
    int w = 0, h = 0;    // the size it is converted to: (paneW - 2 ox) x (paneH - 2 oy)
};

// Offsets of a picW x picH picture in a paneW x paneH pane: none with auto adjust (the picture fills
// the pane), else the picture keeps its proportions, centred.
void QvFitPlacement(int paneW, int paneH, int picW, int picH, bool autoAdjust, int* ox, int* oy);

// The geometry of one picture. A pane of 0 x 0 (size unknown) shows the source at its own size; a
// region outside the picture shows the whole picture. False when nothing is to be shown: no picture,
// a pane not shown (negative size) or one too small for a pixel.
bool QvComputeDisplayGeometry(int picW, int picH, QvRegion region, int paneW, int paneH, bool autoAdjust,
                              QvDisplayGeometry* out);
