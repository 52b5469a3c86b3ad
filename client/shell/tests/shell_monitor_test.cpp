// Pages on a second monitor (run with a 1024 x 768 second screen right of the primary one).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <string>
#include <vector>

#include "client/shell/controls/skin_button.h"
#include "client/shell/main_pages.h"
#include "client/shell/page_widgets.h"
#include "client/shell/tests/recording_page.h"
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

// The same as a user does it, by the tabs: the click that puts a page on its monitor leaves the main
// window's page and its tab as they were, so that after Alt+F4 the next click on the page's tab puts it
// there again instead of counting as a click on the page already shown.
TEST_F(ShellWindowTest, AMovedPageClosedByTheWindowManagerComesBackThroughAClickOnItsTab) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    English();
    ScriptLogin("admin", kLevelAdmin);
    for (const int page : {kPagePlayback, kPageEMap, kPageLogs}) {
        SCOPED_TRACE(page);
        g_SystemSettings.SCREEN[0] = MonitorSlotOfPage(page);
        CMainDlg* main = MakeMain();
        ASSERT_TRUE(main->Init());
        main->show();
        CNavBarDlg* bar = main->NavBar();
        CSkinButton* settingsTab = bar->Button(CNavBarDlg::kTabIds[kPageSettings]);
        CSkinButton* tab = bar->Button(CNavBarDlg::kTabIds[page]);
        CMainPageWidget* moved = main->Page(page);
        settingsTab->click();
        ASSERT_TRUE(main->Page(kPageSettings)->isVisible());
        auto mainWindowKeepsSettings = [&] {
            EXPECT_TRUE(main->Page(kPageSettings)->isVisible());
            EXPECT_EQ(bar->CurrentTab(), kPageSettings);
            EXPECT_TRUE(settingsTab->isChecked());
        };
        for (const char* when : {"on its monitor", "closed by the window manager"}) {
            SCOPED_TRACE(when);
            tab->click();
            EXPECT_TRUE(moved->isWindow());
            EXPECT_TRUE(moved->isVisible());
            EXPECT_EQ(moved->geometry(), QRect(1280, 0, 1024, 768));
            mainWindowKeepsSettings();
            EXPECT_FALSE(moved->close());  // Alt+F4: back into the main window, hidden
            ASSERT_FALSE(moved->isWindow());
            mainWindowKeepsSettings();
        }
        m_main.reset();
    }
    g_SystemSettings.SCREEN[0] = 0;
}

// A playback page that leaves its monitor goes on playing nowhere: hidden in the main window it is
// stopped, and brought out of full screen, as a page switch does to a page it hides. It leaves its
// monitor when the window manager closes it, and when its monitor goes to another page.
TEST_F(ShellWindowTest, APlaybackPageLeavingItsMonitorStopsAsASwitchStopsIt) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    English();
    std::vector<std::string> calls;
    const PageFactory pages = RecordingFactory(kPagePlayback, calls);
    const std::vector<std::string> stopped = {"LeaveFullScreen", "StopTimer", "StopAllPlayback", "hidden"};
    for (const bool byWindowManager : {true, false}) {
        SCOPED_TRACE(byWindowManager ? "closed by the window manager" : "its monitor given to the e-map");
        g_SystemSettings.SCREEN[0] = 1;
        CMainDlg* main = MakeMain(nullptr, pages);
        ASSERT_TRUE(main->Init());
        main->show();
        CMainPageWidget* playback = main->Page(kPagePlayback);
        ASSERT_TRUE(playback->isWindow());
        ASSERT_TRUE(playback->isVisible());
        calls.clear();
        if (byWindowManager) {
            EXPECT_FALSE(playback->close());
        } else {
            g_SystemSettings.SCREEN[0] = 2;
            main->ShowPage(kPageEMap);
            EXPECT_TRUE(main->Page(kPageEMap)->isWindow());
        }
        EXPECT_EQ(calls, stopped);
        EXPECT_EQ(playback->parentWidget(), main);
        EXPECT_FALSE(playback->isVisible());
        EXPECT_EQ(main->MonitorTable()[1], 0);
        m_main.reset();
    }
    g_SystemSettings.SCREEN[0] = 0;
}

// A page placed on its monitor is shown there without a page switch: it is started as a switch starts
// the page it shows, or the playback page lists no devices (and cannot stop what it plays, never having
// been activated) and the e-map shows no maps. Leaving its monitor, the e-map's video pop-up closes with
// it, as a switch closes it.
TEST_F(ShellWindowTest, APageOnItsMonitorIsStartedAndStoppedAsASwitchDoes) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    English();
    struct Case {
        int page;
        std::vector<std::string> placed, left;
    };
    const Case cases[] = {
        {kPagePlayback,
         {"Activate", "StartTimer"},
         {"LeaveFullScreen", "StopTimer", "StopAllPlayback", "hidden"}},
        {kPageEMap, {"FillDeviceTree", "ReloadMaps"}, {"LeaveFullScreen", "ClosePopupVideo", "hidden"}},
        {kPageLogs, {}, {"LeaveFullScreen", "hidden"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        std::vector<std::string> calls;
        g_SystemSettings.SCREEN[0] = MonitorSlotOfPage(c.page);
        CMainDlg* main = MakeMain(nullptr, RecordingFactory(c.page, calls));
        ASSERT_TRUE(main->Init());
        main->show();
        CMainPageWidget* page = main->Page(c.page);
        ASSERT_TRUE(page->isWindow());
        ASSERT_TRUE(page->isVisible());
        auto asked = [&calls] { return TakeAskedCalls(calls); };
        EXPECT_EQ(asked(), c.placed) << "placed on its monitor at start-up";
        // The main window's page switches leave it alone there.
        main->ShowPage(kPageSettings);
        main->ShowPage(kPageLiveView);
        EXPECT_EQ(asked(), std::vector<std::string>{}) << "switches in the main window";
        EXPECT_FALSE(page->close());
        EXPECT_EQ(calls, c.left) << "closed on its monitor";
        calls.clear();
        // Its tab puts it back there, started again.
        main->ShowPage(c.page);
        EXPECT_TRUE(page->isWindow());
        EXPECT_EQ(asked(), c.placed) << "placed again by its tab";
        m_main.reset();
    }
    g_SystemSettings.SCREEN[0] = 0;
}

}  // namespace
