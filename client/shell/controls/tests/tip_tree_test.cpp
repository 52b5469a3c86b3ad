/*
 * Checks the balloon tip, the drag tree and the group box without real time or a real pointer. The
 * tip receives fake timers and a cursor function that reads a local variable, so a test moves the
 * cursor by assignment and fires a timer by hand. The tree receives mouse events sent straight to
 * its viewport, and its drop signal counts only after the event queue has run.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "client/shell/controls/group_box.h"
#include "client/shell/controls/info_tip.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/controls/tests/fake_timer.h"
#include "client/shell/controls/tests/test_skin.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

TEST(InfoTipTest, BalloonShapePutsThePointerOnTheAnchor) {
    const BalloonShape b = MakeBalloon(QSize(60, 14), QPoint(500, 400));
    // The 60 x 14 text gives an 84 x 34 body, 24 wider and 20 higher, and the pointer adds 25 rows
    // to the window, 34 + 25 = 59.
    EXPECT_EQ(b.bw, 84);
    EXPECT_EQ(b.bh, 34);
    EXPECT_EQ(b.windowSize, QSize(84, 59));
    // The tip pixel is (72, 49) inside the window, so the window's corner must land on (428, 351)
    // to put it on (500, 400).
    EXPECT_EQ(b.topLeft + QPoint(b.bw - 12, b.bh + 15), QPoint(500, 400));
    EXPECT_TRUE(b.region.contains(QPoint(b.bw - 12, b.bh + 15))) << "the tip pixel";
    EXPECT_TRUE(b.region.contains(QPoint(b.bw - 20, b.bh + 2))) << "inside the pointer";
    EXPECT_FALSE(b.region.contains(QPoint(5, b.bh + 5))) << "beside the pointer";
    EXPECT_FALSE(b.region.contains(QPoint(0, 0))) << "rounded corner";
    EXPECT_TRUE(b.region.contains(QPoint(40, 17)));
}

TEST(InfoTipTest, ShowsAfterTheDelayAndHidesWhenTheCursorLeaves) {
    CFakeTimers timers;
    QPoint cursor(300, 300);
    QWidget owner;  // outlives the tip it owns
    CInfoTipWnd tip(timers.Factory(), [&] { return cursor; });
    tip.Create(&owner);
    // The indices rely on the tip asking the factory for the show timer first and the poll timer
    // second.
    CFakeTimer* show = timers.made.at(0);
    CFakeTimer* poll = timers.made.at(1);
    const QPoint anchor(640, 500);
    tip.Show("Camera 1\n192.168.1.10", &anchor);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_TRUE(show->active);
    EXPECT_EQ(show->interval, 500);
    tip.Show("Camera 2", &anchor);  // restarts the delay
    EXPECT_EQ(tip.Text(), "Camera 2");
    show->Fire();
    EXPECT_TRUE(tip.isVisible());
    EXPECT_FALSE(show->active);
    EXPECT_TRUE(poll->active);
    EXPECT_EQ(poll->interval, 50);
    // The expected shape is measured with the tip's own font, so the check holds whatever font the
    // machine supplies.
    const BalloonShape b = MakeBalloon(tip.fontMetrics().boundingRect(QRect(), Qt::AlignLeft, "Camera 2").size(), anchor);
    EXPECT_EQ(tip.geometry(), QRect(b.topLeft, b.windowSize));
    cursor = anchor;
    poll->Fire();
    EXPECT_TRUE(tip.isVisible()) << "the cursor rests on the point";
    // One pixel off the anchor is already enough for the next poll to hide the tip and stop
    // polling.
    cursor = anchor + QPoint(1, 0);
    poll->Fire();
    EXPECT_FALSE(tip.isVisible());
    EXPECT_FALSE(poll->active);
    // Without a point the tip takes the cursor's.
    tip.Show("here", nullptr);
    // The cursor is still at (641, 500) from the step above, which differs from the earlier anchor
    // (640, 500), so a stale anchor would fail here.
    EXPECT_EQ(tip.Anchor(), cursor);
}

// The tree covers x 0 to 199 of the window and the drop target x 300 to 599, so a drag must cross
// a gap. The window owns both widgets and the tree owns its items; the raw pointers need no
// cleanup.
class DragTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestSkin();
        window.resize(600, 400);
        tree = new CDragTreeCtrl(&window);
        tree->setGeometry(0, 0, 200, 400);
        target = new QWidget(&window);
        target->setGeometry(300, 0, 300, 400);
        device = new QTreeWidgetItem(tree, {"Device"});
        CSkinTreeCtrl::SetItemData(device, 1000);
        channel = new QTreeWidgetItem(device, {"Channel 1"});
        CSkinTreeCtrl::SetItemData(channel, 2005);
        // An item below a collapsed parent has no visible rectangle, and Drag() needs the
        // channel's to know where to press.
        tree->expandAll();
        window.show();
    }
    // Every event goes to the tree's viewport, even over the target, as it would with the mouse
    // grabbed by the press. Target points are therefore mapped through global coordinates into
    // viewport ones, which lie outside the viewport.
    void Drag(QTreeWidgetItem* item, QPoint toInTarget) {
        const QPoint from = tree->visualItemRect(item).center();
        QWidget* vp = tree->viewport();
        Press(vp, from);
        Move(vp, from + QPoint(10, 0));
        Move(vp, vp->mapFromGlobal(target->mapToGlobal(toInTarget)));
        Release(vp, vp->mapFromGlobal(target->mapToGlobal(toInTarget)));
    }
    QWidget window;
    CDragTreeCtrl* tree = nullptr;
    QWidget* target = nullptr;
    QTreeWidgetItem* device = nullptr;
    QTreeWidgetItem* channel = nullptr;
};

TEST_F(DragTreeTest, LeafDropPostsOnceWithItsDataAndPoint) {
    tree->SetDropTarget(target);
    QSignalSpy drops(tree, &CDragTreeCtrl::WM_TREE_DROP);
    Drag(channel, QPoint(40, 50));
    EXPECT_EQ(drops.count(), 0) << "queued";
    // Delivers the queued drop; without this the count would stay 0.
    QCoreApplication::processEvents();
    ASSERT_EQ(drops.count(), 1);
    EXPECT_EQ(drops[0][0].toInt(), 2005);
    EXPECT_EQ(drops[0][1].toPoint(), QPoint(40, 50));
    EXPECT_EQ(tree->currentItem(), channel);
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_TRUE(target->findChildren<QLabel*>().isEmpty()) << "drag image gone";
}

// The three cases share one spy, so a drop from whichever of them fails the final count.
TEST_F(DragTreeTest, NoDragForParentsWithoutTargetOrWithoutPress) {
    QSignalSpy drops(tree, &CDragTreeCtrl::WM_TREE_DROP);
    Drag(channel, QPoint(40, 50));  // no drop target yet
    tree->SetDropTarget(target);
    Drag(device, QPoint(40, 50));   // an item with children
    Release(tree->viewport(), QPoint(5, 5));  // a release without a drag
    QCoreApplication::processEvents();
    EXPECT_EQ(drops.count(), 0);
    // The refused drag still selected the pressed parent, whose data is 1000.
    EXPECT_EQ(tree->SelectedItemData(), 1000);
}

TEST(GroupBoxTest, SettersChainAndAlign) {
    InstallTestSkin();
    CXPGroupBox box;
    box.SetCaptionTextColor(0xFFFFFF).SetBackgroundColor(0x302010, 0x302010).SetBorderColor(0x0000FF).SetFontBold(true);
    box.SetText("Video");
    EXPECT_EQ(box.Caption(), " Video ");
    box.SetAlignment(5);
    EXPECT_EQ(box.Alignment(), 0) << "any other value aligns left";
    box.SetAlignment(2);
    EXPECT_EQ(box.Alignment(), 2);
    box.resize(200, 100);
    const QImage img = box.grab().toImage();
    // Row 99 is the last of the 100 rows, so the probe hits the bottom border. The colour 0x0000FF
    // has red in its low byte.
    EXPECT_EQ(QColor(img.pixel(100, 99)).red(), 255) << "the border colour, red";
}

}  // namespace
