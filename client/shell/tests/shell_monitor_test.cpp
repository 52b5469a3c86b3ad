// Pages on a second monitor (run with a 1024 x 768 second screen right of the primary one).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "client/shell/main_pages.h"
#include "client/shell/page_widgets.h"
#include "client/shell/tests/shell_window_fixture.h"

namespace {

TEST_F(ShellWindowTest, AMovedPageClosedByTheWindowManagerComesBackThroughItsTab) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    English();
    g_SystemSettings.SCREEN[0] = 1;  // the playback page on secondary monitor 1
    CMainDlg* main = MakeMain();
    ASSERT_TRUE(main->Init());
    main->show();
    CMainPageWidget* playback = main->Page(kPagePlayback);
    ASSERT_TRUE(playback->isWindow());
    ASSERT_TRUE(playback->isVisible());
    EXPECT_EQ(playback->geometry(), QRect(1280, 0, 1024, 768));
    EXPECT_EQ(main->MonitorTable()[1], 1);
    // Alt+F4 on the page: it returns into the main window, hidden, and the main window keeps its page.
    EXPECT_FALSE(playback->close());
    EXPECT_EQ(playback->parentWidget(), main);
    EXPECT_FALSE(playback->isVisible());
    EXPECT_EQ(main->MonitorTable()[1], 0);
    EXPECT_TRUE(main->Page(kPageLiveView)->isVisible());
    // Its tab puts it on its monitor again.
    main->ShowPage(kPagePlayback);
    EXPECT_TRUE(playback->isWindow());
    EXPECT_TRUE(playback->isVisible());
    EXPECT_EQ(playback->geometry(), QRect(1280, 0, 1024, 768));
    EXPECT_TRUE(main->Page(kPageLiveView)->isVisible());
    g_SystemSettings.SCREEN[0] = 0;
}

}  // namespace
