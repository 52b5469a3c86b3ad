// Where the live overlay draws: marks, OSD name and the zoom rectangle, including panes whose borders
// leave no picture to map a drag into.
#include <gtest/gtest.h>

#include "client/liveview/overlay_geometry.h"

using namespace liveview;

namespace {

TEST(OverlayGeometry, MarksSitTenPanePixelsFromTheEdges) {
    struct Case {
        const char* what;
        int pw, ph, cw, ch;
        bool marks;
        OverlayRect record, talk;
    };
    // Sizes are picture then pane. In pane pixels a mark is 22 wide, 10 from the edge, and the
    // talk mark ends 10 left of the record mark: 316 - 10 = 306, 306 - 22 = 284, 284 - 10 = 274.
    // For a larger picture these are scaled up and rounded down: 306 * 704 / 316 = 681. A pane
    // side of 0 allows no such scaling, so no mark is drawn.
    const Case cases[] = {
        {"pane-sized picture", 316, 232, 316, 232, true, {284, 200, 306, 222}, {252, 200, 274, 222}},
        {"D1 picture in a small pane", 704, 576, 316, 232, true, {632, 496, 681, 551}, {561, 496, 610, 551}},
        {"pane width 0", 316, 232, 0, 232, false, {}, {}},
        {"pane height 0", 316, 232, 316, 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayInput in;
        in.pictureW = c.pw, in.pictureH = c.ph, in.paneW = c.cw, in.paneH = c.ch;
        in.recording = in.talking = true;
        const OverlayGeometry g = overlayGeometry(in);
        EXPECT_EQ(g.recordMark, c.marks);
        EXPECT_EQ(g.talkMark, c.marks);
        if (!c.marks) continue;
        EXPECT_EQ(g.recordRect, c.record);
        EXPECT_EQ(g.talkRect, c.talk);
    }
    // With the flags at their defaults nothing is drawn, even though all sizes are valid.
    OverlayInput idle;
    idle.pictureW = idle.paneW = 316, idle.pictureH = idle.paneH = 232;
    const OverlayGeometry none = overlayGeometry(idle);
    EXPECT_FALSE(none.recordMark || none.talkMark || none.osdName || none.zoomRect);
}

TEST(OverlayGeometry, OsdNameKeepsItsProportionToThePicture) {
    OverlayInput in;
    in.pictureW = in.paneW = 316, in.pictureH = in.paneH = 232;
    in.osd = true;
    OverlayGeometry g = overlayGeometry(in);  // decoded size unknown: the picture's own units
    EXPECT_TRUE(g.osdName);
    EXPECT_EQ(g.osdPixelSize, 32);
    EXPECT_EQ(g.osdX, 10);
    EXPECT_EQ(g.osdY, 192);
    // The sizes now shrink by 232 / 576: the text from 32 to 12, the left margin from 10 to 4, and
    // the distance from the bottom from 40 to 16, so y is 232 - 16 = 216. At height 1000 the text
    // grows to 32 * 1000 / 576 = 55.
    in.decodedH = 576;  // a D1 picture shown 232 high
    g = overlayGeometry(in);
    EXPECT_EQ(g.osdPixelSize, 12);
    EXPECT_EQ(g.osdX, 4);
    EXPECT_EQ(g.osdY, 216);
    in.pictureH = in.paneH = 1000;  // one large pane
    g = overlayGeometry(in);
    EXPECT_EQ(g.osdPixelSize, 55);
    in.osd = false;
    EXPECT_FALSE(overlayGeometry(in).osdName);
}

TEST(OverlayGeometry, ZoomRectangleMapsTheDragIntoThePicture) {
    struct Case {
        const char* what;
        int pw, ph, cw, ch, ox, oy;
        int x0, y0, x1, y1;
        bool drawn;
        OverlayRect rect;
    };
    // The offset is the border on each side, so the shown width is pane - 2 * offset: 316 - 20 =
    // 296. In the second case x runs from -15 to 390 and is cut to 0 and 296. In the third, x 79
    // becomes 79 * 704 / 316 = 176. Borders that leave 0 or less, as in 10 - 2 * 6, give no
    // rectangle.
    const Case cases[] = {
        {"corners in any order, offset subtracted", 296, 232, 316, 232, 10, 0, 50, 40, 20, 10, true, {10, 10, 40, 40}},
        {"clamped to the shown picture", 296, 232, 316, 232, 10, 0, -5, 300, 400, 100, true, {0, 100, 296, 232}},
        {"full-size picture scaled", 704, 576, 316, 232, 0, 0, 79, 58, 158, 116, true, {176, 144, 352, 288}},
        {"borders as wide as the pane", 0, 232, 20, 232, 10, 0, 1, 1, 5, 5, false, {}},
        {"borders wider than the pane", 10, 10, 10, 10, 0, 6, 1, 1, 5, 5, false, {}},
        {"pane size unknown", 704, 576, 0, 0, 0, 0, 1, 1, 5, 5, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayInput in;
        // A picture width of 0 is raised to 1 so that the borders, not an empty picture, decide
        // that case.
        in.pictureW = c.pw > 0 ? c.pw : 1, in.pictureH = c.ph, in.paneW = c.cw, in.paneH = c.ch;
        in.offsetX = c.ox, in.offsetY = c.oy;
        in.zoomDrag = true;
        in.x0 = c.x0, in.y0 = c.y0, in.x1 = c.x1, in.y1 = c.y1;
        const OverlayGeometry g = overlayGeometry(in);
        EXPECT_EQ(g.zoomRect, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(g.zoom, c.rect);
        }
    }
}

// The playback page's drag over a pane without borders maps the same way.
TEST(OverlayGeometry, ZoomRectInPictureForThePlaybackPanes) {
    OverlayRect zoom;
    // Borders of 10 on both sides use up a pane 20 wide, so the function returns false.
    EXPECT_FALSE(ZoomRectInPicture(0, 0, 50, 50, 704, 576, 20, 20, 10, 5, &zoom));
    // The corners come in mixed order and are sorted: x 10 and 60 give 17 and 105 at 704 / 400,
    // and y 40 gives 76 at 576 / 300. It must succeed before the rectangle is worth comparing.
    ASSERT_TRUE(ZoomRectInPicture(60, 40, 10, 300, 704, 576, 400, 300, 0, 0, &zoom));
    EXPECT_EQ(zoom, (OverlayRect{17, 76, 105, 576})) << "clamped to the picture";
}

}  // namespace
