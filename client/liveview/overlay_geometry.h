// Where the live overlay draws on one picture: the record and talk marks 10 pane pixels from the pane's
// right and bottom edges, the OSD name near the bottom left, and the digital-zoom drag rectangle. All
// coordinates are in the picture's units (PW x PH), which the picture maps onto the pane's
// (CW - 2 OX) x (CH - 2 OY) rectangle at offset (OX, OY).
#pragma once

namespace liveview {

struct OverlayRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const OverlayRect&) const = default;
};

struct OverlayInput {
    int pictureW = 0, pictureH = 0;  // PW, PH
    int paneW = 0, paneH = 0;        // CW, CH
    int offsetX = 0, offsetY = 0;    // OX, OY
    int decodedH = 0;                // the decoded picture's height; 0 when unknown
    bool recording = false;          // the channel's record kind is not 0
    bool talking = false;
    bool osd = false;                // ENABLEOSD is 1
    bool zoomDrag = false;           // digital zoom on, a drag active, and this is the selected pane
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the drag's points, pane client coordinates
};

struct OverlayGeometry {
    bool recordMark = false;
    OverlayRect recordRect;
    bool talkMark = false;
    OverlayRect talkRect;
    bool osdName = false;
    int osdX = 0, osdY = 0;   // top left of the text
    int osdPixelSize = 32;    // the font's height
    bool zoomRect = false;
    OverlayRect zoom;
    bool operator==(const OverlayGeometry&) const = default;
};

// The zoom rectangle in picture coordinates of a drag (x0, y0)-(x1, y1) over a pane of paneW x paneH
// whose picture sits offsetX, offsetY inside its edges, for a picture of pictureW x pictureH; false when
// the pane shows no picture to map into. The live overlay and the playback page draw it alike.
bool ZoomRectInPicture(int x0, int y0, int x1, int y1, int pictureW, int pictureH, int paneW, int paneH,
                       int offsetX, int offsetY, OverlayRect* rect);

// The OSD name is 32 units high at (10, PH - 40) of the decoded picture: scaled by PH / decodedH, it keeps
// its proportion to the picture whatever the pane's size (a picture converted to a small pane would
// otherwise carry a name a seventh of its height).
OverlayGeometry overlayGeometry(const OverlayInput& in);

}  // namespace liveview
