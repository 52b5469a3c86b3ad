// The page over the real player library and recorded files: the stream container and AVI layouts the
// record writer produces, listed in FILEINFO as the writer lists them.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "client/engine/record_path.h"
#include "client/liveview/video_split_wnd.h"
#include "client/playback/playback_texts.h"
#include "client/playback/tests/page_fixture.h"
#include "client/playback/time_bar.h"
#include "client/shell/controls/month_calendar.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"
#include "platform/tests/disk_freeze.h"
#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvplayer/tests/h264_fixture.h"

namespace {

void Click(QWidget* w) {
    Press(w, w->rect().center());
    Release(w, w->rect().center());
}

// Green dots of the zoom rectangle along a pane row between two columns.
int GreenAlong(const QImage& image, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        for (int dy = -2; dy <= 2; ++dy) {
            const QColor c = image.pixelColor(x, y + dy);
            if (c.green() > 180 && c.red() < 90 && c.blue() < 90) {
                ++n;
                break;
            }
        }
    return n;
}

class PlaybackEndToEndTest : public PlaybackPageTest {
  protected:
    // Writes a recording of `seconds` at 25 pictures a second and lists it.
    std::wstring Record(int start, int seconds, const char* ext) {
        const std::wstring stored = AddRecording(0, 1, start, start + seconds, ext);
        const std::string local = LocalOf(stored);
        std::filesystem::create_directories(std::filesystem::path(local).parent_path());
        const auto frames = EncodeTestStream(320, 240, seconds * 25);
        if (std::string(ext) == "avi")
            WriteAviFile(local, 320, 240, frames);
        else
            WriteStreamContainer(local, 320, 240, frames, true);
        return stored;
    }
    int State(CPlaybackDlg& page) { return page.Session().State(0); }
};

TEST_F(PlaybackEndToEndTest, ARecordedDayPlaysThroughItsFilesWithTheBarsCommands) {
    if (EncodeTestStream(64, 64, 1).empty()) GTEST_SKIP() << "no H.264 encoder";
    // A recording split into two files, and an AVI file later that day.
    Record(8 * 3600, 4, "264");
    Record(8 * 3600 + 4, 4, "264");
    Record(9 * 3600, 3, "avi");
    auto page = MakePage(nullptr);
    page->Activate();
    EXPECT_EQ(page->Calendar()->Model().DayMark(5), 1);

    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    liveview::CVideoPane* sink = page->Pane(0);
    ASSERT_TRUE(WaitUntil([&] { return int(sink->picturesReceived()) > 3; }))
        << "pictures arrive in the pane";
    EXPECT_EQ(State(*page), kPlayerPlaying);

    // Pause, a single frame, play again.
    Click(page->Bar()->Control(kBarPlay));
    EXPECT_EQ(State(*page), kPlayerPaused);
    const int shown = int(sink->picturesReceived());
    Click(page->Bar()->Control(kBarFrame));
    EXPECT_TRUE(WaitUntil([&] { return int(sink->picturesReceived()) > shown; })) << "one more picture";
    EXPECT_EQ(State(*page), kPlayerPaused);
    Click(page->Bar()->Control(kBarPlay));
    EXPECT_EQ(State(*page), kPlayerPlaying);

    // Twice the speed; the first file's end goes on to the second.
    emit static_cast<CSkinComboBox*>(page->Bar()->Control(kBarSpeed))->activated(4);
    int rate = 0;
    DefaultPlayerApi()->GetRate(page->Session().Pane(0).player, &rate);
    EXPECT_EQ(rate, 1);
    ASSERT_TRUE(WaitUntil([&] { return page->Session().Pane(0).opens.load() == 2; })) << "the next file";
    ASSERT_TRUE(WaitUntil([&] { return State(*page) == kPlayerPlaying; }));

    // A snapshot file and its log row.
    ASSERT_TRUE(WaitUntil([&] {
        Click(page->Bar()->Control(kBarPhoto));
        return !page->LastSnapshot().empty();
    }));
    std::string local;
    ASSERT_TRUE(LocalPathOf(page->LastSnapshot(), &local));
    EXPECT_TRUE(WaitUntil([&] {
        return std::filesystem::exists(local) && std::filesystem::file_size(local) > 0;
    })) << local;
    EXPECT_EQ(Scalar("select count(*) from LOGS where [TYPE] = 2 and [EVENT] = 4"), 1);

    // The electronic zoom's rectangle is drawn on the pictures while it is dragged.
    Click(page->Bar()->Control(kBarZoom));
    liveview::CVideoPane* pane = page->SplitWnd()->pane(0);
    const QRect drag(pane->width() / 4, pane->height() / 4, pane->width() / 2, pane->height() / 2);
    SendMouse(pane, QEvent::MouseButtonPress, drag.topLeft());
    SendMouse(pane, QEvent::MouseMove, drag.bottomRight(), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    const int before = int(sink->picturesReceived());
    ASSERT_TRUE(WaitUntil([&] { return int(sink->picturesReceived()) > before + 2; }));
    QCoreApplication::processEvents();
    const QImage dragging = SaveScreenshot(page.get(), "playback_page_zoom_drag");
    const QPoint top = page->SplitWnd()->pos() + pane->pos() + drag.topLeft();
    EXPECT_GT(GreenAlong(dragging, top.y(), top.x() + 10, top.x() + drag.width() - 10), drag.width() / 4);
    SendMouse(pane, QEvent::MouseButtonRelease, drag.bottomRight());
    QCoreApplication::processEvents();
    Click(page->Bar()->Control(kBarZoom));

    // A click on the time bar at 09:00:00 plays the AVI file.
    CTimeBar* bar = page->TimeBar();
    const int hw = (bar->width() - 120) / 24;
    const int x = 100 + 9 * hw;  // 09:00:00 exactly: the AVI file lasts 3 s
    Move(bar, QPoint(x, bar->height() / 5 + 5), Qt::NoButton);
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(x, bar->height() / 5 + 5));
    const int opens = page->Session().Pane(0).opens.load();
    EXPECT_EQ(opens, 3);
    const int avi = int(sink->picturesReceived());
    EXPECT_TRUE(WaitUntil([&] { return int(sink->picturesReceived()) > avi + 3; })) << "the AVI file plays";
    SaveScreenshot(page.get(), "playback_page_playing");
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("\n").toStdString();
    page->StopAllPlayback();
    EXPECT_EQ(page->Session().Pane(0).player.load(), 0);
}

// The disk recycling frees a day whose file a pane plays: the file is closed before the day is deleted,
// logged as freed, and the page shows the pane stopped.
TEST_F(PlaybackEndToEndTest, RecyclingTheDayAPanePlaysShowsThePaneStopped) {
    if (EncodeTestStream(64, 64, 1).empty()) GTEST_SKIP() << "no H.264 encoder";
    Record(8 * 3600, 20, "264");
    auto page = MakePage(nullptr);
    page->Activate();
    m_store->FileReleasers().Add(DefaultPlayerApi()->FileReleaser());
    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    liveview::CVideoPane* sink = page->Pane(0);
    ASSERT_TRUE(WaitUntil([&] { return int(sink->picturesReceived()) > 3; }));
    auto* play = static_cast<CSkinButton*>(page->Bar()->Control(kBarPlay));
    ASSERT_TRUE(play->isChecked());

    EXPECT_EQ(m_store->ReleaseFileHandles("D:\\MediaRecord\\2024_03_05"), 1);
    EXPECT_TRUE(WaitUntil([&] { return !play->isChecked(); }, 5000)) << "the bar shows the pane stopped";
    EXPECT_EQ(State(*page), 0);
    EXPECT_FALSE(page->Session().Pane(0).listPlaying);
    EXPECT_EQ(Scalar("select count(*) from LOGS where [CONTENT] = 'Free Handle!'"), 1);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("\n").toStdString();
    m_store->FileReleasers().Remove(DefaultPlayerApi()->FileReleaser());
}

// The drive's disk stops answering while a pane plays: the page says so, and 停止 returns at once. A
// click on the time bar then opens on the frozen disk: the page goes on answering, and says so once the
// open has been out for the bound.
TEST_F(PlaybackEndToEndTest, ADiskThatStopsAnsweringHoldsNeitherThePaneNorThePage) {
    if (EncodeTestStream(64, 64, 1).empty()) GTEST_SKIP() << "no H.264 encoder";
    Record(8 * 3600, 20, "264");
    auto page = MakePage(nullptr);
    page->Activate();
    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    liveview::CVideoPane* sink = page->Pane(0);
    ASSERT_TRUE(WaitUntil([&] { return int(sink->picturesReceived()) > 3; }));

    QVP_SetReadBound(300);
    CDiskFreeze freeze;
    freeze.Freeze(g_DriveTable.Folder('D'));
    ASSERT_TRUE(freeze.WaitHeld());
    const QString silent = PbText(kDiskNotAnsweringText);
    EXPECT_TRUE(WaitUntil([&] { return m_messages.count(silent) == 1; }))
        << m_messages.join("\n").toStdString();
    auto* play = static_cast<CSkinButton*>(page->Bar()->Control(kBarPlay));
    EXPECT_FALSE(play->isChecked());
    Click(page->Bar()->Control(kBarStop));
    EXPECT_EQ(page->Session().Pane(0).player.load(), 0);

    page->Session().SetOpenBound(std::chrono::milliseconds(300));
    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    EXPECT_TRUE(page->Session().Pane(0).opening);
    EXPECT_TRUE(WaitUntil([&] { return m_messages.count(silent) == 2; })) << "said past the bound";
    EXPECT_FALSE(page->Session().Pane(0).opening);
    freeze.Thaw();
    QVP_SetReadBound(0);
    // The open returns once the disk answers; the pane it was for has moved on.
    WaitUntil([] { return DriveWorkers().BusyMs('D') == 0; }, 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_messages.size(), 2) << m_messages.join("\n").toStdString();
}

// An empty recording is said to be damaged or empty, not gone; the list goes on with its next file.
TEST_F(PlaybackEndToEndTest, AnEmptyFileIsSaidAsSuch) {
    if (EncodeTestStream(64, 64, 1).empty()) GTEST_SKIP() << "no H.264 encoder";
    const std::string empty = LocalOf(AddRecording(0, 1, 8 * 3600, 8 * 3600 + 10, "264"));
    std::filesystem::create_directories(std::filesystem::path(empty).parent_path());
    std::ofstream(empty).flush();
    Record(8 * 3600 + 10, 2, "264");
    auto page = MakePage(nullptr);
    page->Activate();
    emit page->Tree()->itemDoubleClicked(page->ChannelItem(m_slot * 128), 0);
    liveview::CVideoPane* sink = page->Pane(0);
    ASSERT_TRUE(WaitUntil([&] { return int(sink->picturesReceived()) > 3; })) << "the next file plays";
    EXPECT_EQ(m_messages, QStringList{PbText(kFileEmptyText)});
}

}  // namespace
