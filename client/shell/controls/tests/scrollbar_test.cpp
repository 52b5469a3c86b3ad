/*
 * Checks the skinned scroll bar in two layers: first the bare arithmetic of ScrollBarGeometry,
 * from tables of numbers, then the CSkinScrollBar widget that is drawn and driven by the mouse.
 * The widget tests send presses, moves and releases at pixel positions and fire the repeat timer
 * by hand, so no test waits for real time. They then read the bar's value, the timer's state and
 * pixels of the drawn bar. The last test puts the bars on a real list and takes them off again.
 */
#include "client/shell/controls/skin_scrollbar.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "client/shell/controls/scrollbar_geometry.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/tests/fake_timer.h"
#include "client/shell/controls/tests/test_skin.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

// The third row in numbers: the track is 100 - 2 * 10 = 80; the content is 90 + 10 = 100 units, so
// a page of 10 gives a thumb of 80 * 10 / 100 = 8; of the 72 pixels left free, position 45 of 90
// takes 36. With a maximum of 990 the same sum gives less than one pixel, and the minimum of 6
// applies.
TEST(ScrollBarGeometryTest, ThumbAndPartsTable) {
    struct Case {
        int length, cell, minimum, maximum, page, position;
        int track, arrow, thumb, offset;
    } cases[] = {
        {100, 10, 0, 90, 10, 0, 80, 10, 8, 0},      // 10 of 100 units: 8 pixels
        {100, 10, 0, 90, 10, 90, 80, 10, 8, 72},    // at the end: the thumb ends at the track's end
        {100, 10, 0, 90, 10, 45, 80, 10, 8, 36},
        {100, 10, 0, 990, 10, 0, 80, 10, 6, 0},     // never under 6 pixels
        {100, 10, 0, 0, 10, 0, 80, 10, 0, 40},      // nothing to scroll: no thumb
        {25, 10, 0, 50, 10, 0, 5, 10, 0, 0},        // track under 6 pixels: no thumb
        {20, 10, 0, 50, 10, 0, 0, 10, 0, 0},        // no track: each arrow half the bar
        {14, 10, 0, 50, 10, 0, 0, 7, 0, 0},
        {100, 10, 20, 110, 10, 20, 80, 10, 8, 0},   // a range not starting at 0
    };
    for (const Case& c : cases) {
        ScrollBarGeometry g{c.length, c.cell, c.minimum, c.maximum, c.page};
        EXPECT_EQ(g.Track(), c.track) << c.length << "/" << c.maximum;
        EXPECT_EQ(g.Arrow(), c.arrow) << c.length;
        EXPECT_EQ(g.Thumb(), c.thumb) << c.length << "/" << c.maximum;
        EXPECT_EQ(g.Offset(c.position), c.offset) << c.position;
    }
}

// At position 0 the thumb covers pixels 10 to 17, right after the arrow, and 18 is already track.
// At position 45 it starts at 10 + 36 = 46, so pixel 10 is track before it. The first pixel of a
// part belongs to it, and the one after its last belongs to the next.
TEST(ScrollBarGeometryTest, HitTestAndDrag) {
    ScrollBarGeometry g{100, 10, 0, 90, 10};
    struct Hit {
        int along, position, part;
    } hits[] = {{-1, 0, kScrollNone},         {0, 0, kScrollFirstArrow},   {9, 0, kScrollFirstArrow},
                {10, 0, kScrollThumb},        {17, 0, kScrollThumb},       {18, 0, kScrollTrackAfter},
                {89, 0, kScrollTrackAfter},   {90, 0, kScrollSecondArrow}, {99, 0, kScrollSecondArrow},
                {100, 0, kScrollNone},        {10, 45, kScrollTrackBefore}, {46, 45, kScrollThumb}};
    for (const Hit& h : hits) EXPECT_EQ(g.HitTest(h.along, h.position), h.part) << h.along << "@" << h.position;
    // 72 free pixels for 90 positions.
    EXPECT_EQ(g.DragPosition(0, 36), 45);
    // The arguments are the position at the start of the drag and the pixels moved since. Without
    // the limit, 500 pixels would give 500 * 90 / 72 = 625.
    EXPECT_EQ(g.DragPosition(0, 500), 90);   // beyond the end: the last position
    EXPECT_EQ(g.DragPosition(45, -500), 0);
    ScrollBarGeometry full{100, 10, 0, 0, 10};
    EXPECT_EQ(full.DragPosition(0, 30), 0);  // no free track: no movement, no division
}

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override { InstallTestSkin(); }
    // The factory keeps a pointer to this member, and the member keeps bare pointers to timers the
    // bars own. The bars are locals of the test bodies, so they go before the fixture does; an
    // entry in made is good only while its bar lives.
    CFakeTimers timers;
};

// Each cell of the test skin has its own colour, so one pixel tells which cell was drawn there.
// The first index picks the part, with different cells for vertical and horizontal bars; the
// second picks the state, 0 being normal.
TEST_F(ScrollBarTest, CellsLandOnTheirParts) {
    CSkinScrollBar bar(Qt::Vertical, nullptr, timers.Factory());
    bar.SetSkin(g_SkinBitmaps[1]);
    bar.setRange(0, 90);
    bar.setPageStep(10);
    bar.resize(kTestCell, 100);
    bar.setValue(0);
    const QImage img = bar.grab().toImage();
    EXPECT_EQ(bar.sizeHint().width(), kTestCell);
    EXPECT_EQ(img.pixel(4, 2), ScrollCellColor(0, 0));   // up arrow
    EXPECT_EQ(img.pixel(4, 97), ScrollCellColor(1, 0));  // down arrow
    EXPECT_EQ(img.pixel(4, 12), ScrollCellColor(2, 0));  // thumb at the top of the track
    EXPECT_EQ(img.pixel(4, 60), ScrollCellColor(3, 0));  // track
    CSkinScrollBar horizontal(Qt::Horizontal, nullptr, timers.Factory());
    horizontal.SetSkin(g_SkinBitmaps[1]);
    horizontal.setRange(0, 0);  // nothing to scroll: track without thumb
    horizontal.setPageStep(10);
    horizontal.resize(100, kTestCell);
    const QImage h = horizontal.grab().toImage();
    EXPECT_EQ(h.pixel(2, 4), ScrollCellColor(4, 0));
    EXPECT_EQ(h.pixel(97, 4), ScrollCellColor(5, 0));
    EXPECT_EQ(h.pixel(50, 4), ScrollCellColor(7, 0));
}

TEST_F(ScrollBarTest, HoldingAnArrowRepeatsAfter500ThenEvery100WhileOnIt) {
    CSkinScrollBar bar(Qt::Vertical, nullptr, timers.Factory());
    bar.SetSkin(g_SkinBitmaps[1]);
    bar.setRange(0, 90);
    bar.setPageStep(10);
    bar.resize(kTestCell, 100);
    bar.show();
    // at(0) throws if the bar has made no timer, where plain indexing would read past the end.
    CFakeTimer* timer = timers.made.at(0);
    Press(&bar, QPoint(4, 97));  // down arrow
    EXPECT_EQ(bar.value(), 1) << "one step at the press";
    EXPECT_TRUE(timer->active);
    EXPECT_EQ(timer->interval, 500);
    EXPECT_EQ(bar.grab().toImage().pixel(4, 97), ScrollCellColor(1, 2)) << "drawn pressed";
    // The first Fire() stands for the end of the 500 ms wait: it makes a step and also shortens
    // the interval to 100.
    timer->Fire();
    EXPECT_EQ(bar.value(), 2);
    EXPECT_EQ(timer->interval, 100);
    timer->Fire();
    EXPECT_EQ(bar.value(), 3);
    Move(&bar, QPoint(4, 50));  // off the arrow: steps pause, the arrow looks normal
    timer->Fire();
    EXPECT_EQ(bar.value(), 3);
    EXPECT_EQ(bar.grab().toImage().pixel(4, 97), ScrollCellColor(1, 0));
    Move(&bar, QPoint(4, 96));
    // Back on the arrow the steps go on without a new press. Fire() does nothing on a stopped
    // timer, so the step to 4 also shows that the timer is running.
    timer->Fire();
    EXPECT_EQ(bar.value(), 4);
    Release(&bar, QPoint(4, 96));
    EXPECT_FALSE(timer->active);
    timer->Fire();
    EXPECT_EQ(bar.value(), 4);
    // At the end the repeat stops by itself.
    bar.setValue(90);
    // The bar is already at its maximum, so neither the press nor the repeat can move it, and
    // after one Fire() the timer must be off.
    Press(&bar, QPoint(4, 97));
    timer->Fire();
    EXPECT_FALSE(timer->active);
    EXPECT_EQ(bar.value(), 90);
    Release(&bar, QPoint(4, 97));
}

TEST_F(ScrollBarTest, HoldingTheTrackPagesUntilTheThumbReachesTheCursor) {
    CSkinScrollBar bar(Qt::Vertical, nullptr, timers.Factory());
    bar.SetSkin(g_SkinBitmaps[1]);
    bar.setRange(0, 90);
    bar.setPageStep(10);
    bar.resize(kTestCell, 100);
    bar.show();
    CFakeTimer* timer = timers.made.at(0);
    Press(&bar, QPoint(4, 60));  // the track below the thumb
    EXPECT_EQ(bar.value(), 10);
    // Twenty pages of 10 are more than the whole range of 90. If paging did not stop at the
    // cursor, the bar would end at 90 and the thumb would lie past pixel 60. Once the timer has
    // stopped, the remaining calls do nothing.
    for (int i = 0; i < 20; ++i) timer->Fire();
    EXPECT_FALSE(timer->active) << "stopped under the cursor";
    int from, to;
    // PartSpan() gives the thumb's first pixel and the one after its last, hence <= on one side
    // and < on the other.
    bar.Geometry().PartSpan(kScrollThumb, bar.value(), &from, &to);
    EXPECT_TRUE(from <= 60 && 60 < to) << from << ".." << to;
    Release(&bar, QPoint(4, 60));
}

TEST_F(ScrollBarTest, ThumbDragStopsAtTheEnd) {
    CSkinScrollBar bar(Qt::Vertical, nullptr, timers.Factory());
    bar.SetSkin(g_SkinBitmaps[1]);
    bar.setRange(0, 90);
    bar.setPageStep(10);
    bar.resize(kTestCell, 100);
    bar.show();
    int moves = 0, releases = 0;
    QObject::connect(&bar, &QAbstractSlider::sliderMoved, [&](int) { ++moves; });
    QObject::connect(&bar, &QAbstractSlider::sliderReleased, [&] { ++releases; });
    Press(&bar, QPoint(4, 12));
    EXPECT_TRUE(bar.IsDragging());
    // 38 * 90 / 76 = 45, counted from the point of the press and not from the thumb's edge.
    Move(&bar, QPoint(4, 12 + 38));  // 76 free pixels for 90 positions
    EXPECT_EQ(bar.value(), 45);
    Move(&bar, QPoint(4, 400));
    EXPECT_EQ(bar.value(), 90);
    Move(&bar, QPoint(4, 500));  // no change, no notification
    Release(&bar, QPoint(4, 500));
    // Two notices for three moves: to 45 and to 90. The move to 500 leaves the value at 90 and is
    // not reported.
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(bar.value(), 90);
}

TEST_F(ScrollBarTest, AttachAndDetachOnAList) {
    QListWidget list;
    for (int i = 0; i < 100; ++i) list.addItem(QString("row %1").arg(i));
    list.resize(200, 150);
    // A null image must leave the list with Qt's own bars, as the cast on the next line confirms.
    EXPECT_FALSE(AttachSkinScrollBars(&list, QImage())) << "no skin, no bars";
    EXPECT_FALSE(qobject_cast<CSkinScrollBar*>(list.verticalScrollBar()));
    ASSERT_TRUE(AttachSkinScrollBars(&list, g_SkinBitmaps[1]));
    auto* bar = qobject_cast<CSkinScrollBar*>(list.verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->CellSize(), kTestCell);
    // The list lays out its bars and works out their range when shown, so width and maximum are
    // read only after this.
    list.show();
    EXPECT_EQ(bar->width(), kTestCell);
    EXPECT_GT(bar->maximum(), 0);
    // A thumb drag on the vertical bar of a list scrolled sideways moves it vertically only.
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* horizontal = qobject_cast<CSkinScrollBar*>(list.horizontalScrollBar());
    ASSERT_NE(horizontal, nullptr);
    // The short rows fit the width, so a sideways range is set by hand to have a value that a
    // stray move could change.
    horizontal->setRange(0, 50);
    horizontal->setValue(20);
    int from, to;
    bar->Geometry().PartSpan(kScrollThumb, bar->value(), &from, &to);
    // The press is one pixel inside the thumb and the drag is 40 pixels long. Both points have the
    // same x, so only the vertical position changes.
    Press(bar, QPoint(3, from + 1));
    Move(bar, QPoint(3, from + 41));
    Release(bar, QPoint(3, from + 41));
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), bar->value());
    EXPECT_EQ(horizontal->value(), 20);
    // Qt deletes a scroll area's bar when another takes its place, so bar and horizontal must not
    // be used from here on.
    EXPECT_TRUE(DetachSkinScrollBars(&list));
    EXPECT_FALSE(qobject_cast<CSkinScrollBar*>(list.verticalScrollBar()));
    EXPECT_TRUE(DetachSkinScrollBars(&list)) << "a second detach does nothing";
}

}  // namespace
