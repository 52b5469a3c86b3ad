// A pane as the frame sink of a real player fed with an encoded clip: pictures arrive at the pane's
// size and are painted; a hidden pane reports no size and is given nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "client/liveview/video_split_wnd.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvplayer/tests/h264_fixture.h"

using namespace liveview;

namespace {

template <typename F>
bool SpinUntil(F done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(VideoPane, PaintsThePicturesOfARealPlayer) {
    const auto frames = EncodeTestStream(704, 576, 30);
    ASSERT_EQ(frames.size(), 30u);
    CVideoSplitWnd wnd;
    wnd.resize(641, 481);
    wnd.SetSplit(2);
    wnd.show();
    QApplication::processEvents();
    CVideoPane* pane = wnd.pane(1);
    int w = 0, h = 0;
    pane->GetPaneSize(&w, &h);
    EXPECT_EQ(QSize(w, h), pane->size());

    QVP_HANDLE player = 0;
    ASSERT_EQ(QVP_Create(&player), 0);
    ASSERT_EQ(QVP_SetWindow(player, pane), 0);
    STREAM_INFO info{0, 704, 576, 0};
    ASSERT_EQ(QVP_OpenStream(player, &info, sizeof info), 0);
    ASSERT_EQ(QVP_Play(player), 0);
    for (int i = 0; i < 25; ++i) {
        // Never more than a few pictures ahead of the pane, as a camera at 25 fps would be.
        ASSERT_TRUE(SpinUntil([&] { return int(pane->picturesReceived()) >= i - 5; }));
        ASSERT_EQ(QVP_InputVideo(player, frames[i].data.data(), int(frames[i].data.size()), frames[i].key, 0, 0), 0);
    }
    ASSERT_TRUE(SpinUntil([&] { return pane->picturesReceived() == 25 && pane->paintsMade() > 0; }));
    QApplication::processEvents();
    // Repaints are coalesced: never more paints than pictures, plus the first black one.
    EXPECT_LE(pane->paintsMade(), pane->picturesReceived() + 1);
    const QImage shot = SaveScreenshot(&wnd, "pane_live_picture");
    const QRect r = pane->geometry();
    const QColor centre = shot.pixelColor(r.center());
    EXPECT_NE(centre, QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(wnd.pane(0)->geometry().center()), QColor(Qt::black));  // no player there

    // Not shown (another layout): no size, and further pictures are not given to it.
    wnd.SetSplit(1);
    QApplication::processEvents();
    pane->GetPaneSize(&w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    for (int i = 25; i < 30; ++i)
        QVP_InputVideo(player, frames[i].data.data(), int(frames[i].data.size()), frames[i].key, 0, 0);
    int32_t block[5] = {};
    ASSERT_TRUE(SpinUntil([&] {
        QVP_ReadParam(player, 0, block);
        return block[0] == 30;
    }));
    EXPECT_EQ(pane->picturesReceived(), 25u);

    // Stopped: the pane goes black again. Detached before it goes.
    wnd.SetSplit(2);
    ASSERT_EQ(QVP_Stop(player), 0);
    ASSERT_EQ(QVP_SetWindow(player, nullptr), 0);
    ASSERT_EQ(QVP_Destroy(player), 0);
    QApplication::processEvents();
    const QImage after = wnd.grab().toImage();
    EXPECT_EQ(after.pixelColor(r.center()), QColor(Qt::black));
}

}  // namespace
