// The playback page on a second monitor (run with a 1024 x 768 second screen right of the primary one).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTreeWidget>

#include "client/playback/tests/fake_file_player.h"
#include "client/playback/tests/page_fixture.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/main_dlg.h"
#include "client/shell/tests/shell_fakes.h"
#include "client/store/store_types.h"

namespace {

// Placed on its monitor at start-up, the page is shown there without ever being chosen in the main
// window: it lists the devices at once, and closed there (back into the main window, hidden) it stops
// what it plays.
TEST_F(PlaybackPageTest, APageOnItsMonitorListsTheDevicesAndStopsWhenItLeaves) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    AddRecording(0, 1, 8 * 3600, 9 * 3600);
    FakeFilePlayer player;
    CFakeMessages messages;
    CFakeLogin login;
    MainDlgDeps deps;
    deps.messages = &messages;
    deps.login = &login;
    deps.pages = [&](int page, const PageContext& context) -> CMainPageWidget* {
        if (page == kPagePlayback) return new CPlaybackDlg(PageDeps(&player), context.parent);
        return MakeStubPage(page, context);
    };
    struct PlaybackOnMonitor1 {
        PlaybackOnMonitor1() { g_SystemSettings.SCREEN[0] = 1; }
        ~PlaybackOnMonitor1() { g_SystemSettings.SCREEN[0] = 0; }
    } screens;
    CMainDlg main(deps);
    ASSERT_TRUE(main.Init());
    main.show();
    auto* page = static_cast<CPlaybackDlg*>(main.Page(kPagePlayback));
    ASSERT_TRUE(page->isWindow());
    ASSERT_TRUE(page->isVisible());
    QTreeWidgetItem* channel = page->ChannelItem(m_slot * 128);
    ASSERT_NE(channel, nullptr) << "the tree lists the devices";
    SaveScreenshot(page, "playback_page_on_its_monitor");

    emit page->Tree()->itemDoubleClicked(channel, 0);
    ASSERT_NE(page->Session().Pane(0).player.load(), 0);
    EXPECT_FALSE(page->close());
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->Session().Pane(0).player.load(), 0) << "hidden in the main window, it plays no more";
}

}  // namespace
