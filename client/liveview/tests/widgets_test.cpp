// The split window on the offscreen platform: layouts (screenshots), clicks and double clicks reaching
// the page as notices in order.
#include <gtest/gtest.h>

#include <QApplication>

#include "client/liveview/video_split_wnd.h"
#include "client/shell/controls/tests/widget_test_util.h"

using namespace liveview;

namespace {

TEST(SplitWindow, LayoutsScreenshots) {
    for (int code : {1, 2, 3, 4, 16, 18}) {
        CVideoSplitWnd wnd;
        wnd.resize(641, 481);
        wnd.SetSplit(code);
        wnd.show();
        QApplication::processEvents();
        const QImage shot = SaveScreenshot(&wnd, QString("split_layout_%1").arg(code));
        // The gap between panes shows the background, a pane inside is black.
        const PaneRect r0 = wnd.state().rects()[0];
        EXPECT_EQ(shot.pixelColor(r0.left + 10, r0.top + 10), QColor(Qt::black)) << code;
        // Selection frame in magenta around pane 0, the rest of the gap in the background colour.
        EXPECT_EQ(shot.pixelColor(r0.left - 1, r0.top + 10), QColor(0xFF, 0x00, 0xFF)) << code;
        EXPECT_EQ(shot.pixelColor(r0.right, r0.top + 10), QColor(0xFF, 0x00, 0xFF)) << code;
        if (code != 1) {
            EXPECT_EQ(shot.pixelColor(r0.right + 1, r0.top + 10), QColor(0x51, 0x75, 0x94)) << code;
        }
    }
}

TEST(SplitWindow, DoubleClickReachesThePageInOrder) {
    CVideoSplitWnd wnd;
    wnd.resize(640, 480);
    wnd.SetSplit(4);
    wnd.show();
    std::vector<Notice> got;
    QObject::connect(&wnd, &CVideoSplitWnd::paneNotice, [&](int note, int wparam, int x, int y) {
        got.push_back({PaneNote(note), wparam, x, y});
    });
    CVideoPane* pane = wnd.pane(5);
    Press(pane, {10, 12});
    Release(pane, {10, 12});
    SendMouse(pane, QEvent::MouseButtonDblClick, {10, 12});
    Release(pane, {10, 12});
    EXPECT_EQ(got, (std::vector<Notice>{{PaneNote::LButtonDown, 5, 10, 12},
                                        {PaneNote::LButtonUp, 5, 10, 12},
                                        {PaneNote::LButtonDown, 5, 10, 12},
                                        {PaneNote::DblClk, 5, 10, 12},
                                        {PaneNote::LButtonUp, 5, 10, 12}}));
    EXPECT_TRUE(wnd.IsZoomed());
    EXPECT_EQ(pane->geometry(), QRect(1, 1, 638, 478));
    EXPECT_FALSE(wnd.pane(0)->isVisible());
    SaveScreenshot(&wnd, "split_zoomed");
    // A drop on a gap hits nothing; on a pane it selects it.
    got.clear();
    wnd.SetSplit(4);
    EXPECT_EQ(wnd.HitTestPane(160, 50), -1);
    EXPECT_EQ(wnd.HitTestPane(161, 50), 1);
    EXPECT_EQ(got, (std::vector<Notice>{{PaneNote::LButtonDown, 1, 161, 50}}));
}

}  // namespace

#include "client/liveview/single_video_wnd.h"

namespace {

TEST(SingleVideoWnd, BorderAndRelays) {
    CSingleVideoWnd wnd;
    wnd.resize(435, 355);  // odd sizes are laid out one smaller
    wnd.show();
    EXPECT_EQ(wnd.pane()->geometry(), QRect(1, 1, 432, 352));
    std::vector<Notice> got;
    QObject::connect(&wnd, &CSingleVideoWnd::paneNotice, [&](int note, int wparam, int x, int y) {
        got.push_back({PaneNote(note), wparam, x, y});
    });
    SendMouse(wnd.pane(), QEvent::MouseButtonPress, {5, 6}, Qt::RightButton, Qt::RightButton);
    Move(wnd.pane(), {7, 8}, Qt::NoButton);
    EXPECT_EQ(got, (std::vector<Notice>{{PaneNote::LButtonDown, 1, 5, 6},
                                        {PaneNote::RButtonDown, 1, 5, 6},
                                        {PaneNote::MouseMove, 1, 7, 8}}));
    EXPECT_EQ(wnd.lastSelected(), 1);
    SaveScreenshot(&wnd, "single_video_wnd");
}

}  // namespace
