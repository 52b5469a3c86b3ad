// Pages on a second monitor (run with a 1024 x 768 second screen right of the primary one).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <string>
#include <vector>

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

// A playback page that records what the main window does to it.
class CRecordingPlayback : public CMainPageWidget {
  public:
    CRecordingPlayback(QWidget* parent, std::vector<std::string>& calls)
        : CMainPageWidget(parent), m_calls(calls) {}
    void LeaveFullScreen() override { m_calls.push_back("LeaveFullScreen"); }
    void Activate() override { m_calls.push_back("Activate"); }
    void StopAllPlayback() override { m_calls.push_back("StopAllPlayback"); }
    void StartRefreshTimer() override { m_calls.push_back("StartTimer"); }
    void StopRefreshTimer() override { m_calls.push_back("StopTimer"); }

  protected:
    void hideEvent(QHideEvent*) override { m_calls.push_back("hidden"); }

  private:
    std::vector<std::string>& m_calls;
};

// A playback page that leaves its monitor goes on playing nowhere: hidden in the main window it is
// stopped, and brought out of full screen, as a page switch does to a page it hides. It leaves its
// monitor when the window manager closes it, and when its monitor goes to another page.
TEST_F(ShellWindowTest, APlaybackPageLeavingItsMonitorStopsAsASwitchStopsIt) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    English();
    std::vector<std::string> calls;
    const PageFactory pages = [&calls](int page, const PageContext& context) -> CMainPageWidget* {
        if (page == kPagePlayback) return new CRecordingPlayback(context.parent, calls);
        return MakeStubPage(page, context);
    };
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

}  // namespace
