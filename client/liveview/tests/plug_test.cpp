// The panels plugged into the live-view page: the four left-column panels, the selected pane reaching
// the colour panel, the page's alarms reaching one pop-up at a time, and the floating control panel.
#include <gtest/gtest.h>

#include <QApplication>

#include "client/liveview/alarm_popup_dlg.h"
#include "client/liveview/colour_panel_dlg.h"
#include "client/liveview/control_panel_dlg.h"
#include "client/liveview/cruise_dlg.h"
#include "client/liveview/live_panels.h"
#include "client/liveview/preview_dlg.h"
#include "client/liveview/ptz_panel_dlg.h"
#include "client/liveview/tests/panel_fixture.h"
#include "client/shell/controls/tests/widget_test_util.h"

using namespace liveview;

namespace {

class PluggedPage : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        m_a = AddDevice(L"127.0.0.11", 2, L"Gate");
        g_AlarmPopupKey = -1;
        PageContext context;
        context.engine = m_engine.get();
        context.rights = &m_rights;
        context.messages = &m_messages;
        m_page.reset(static_cast<CPreviewDlg*>(MakeLiveViewPage(context)));  // with its panels
        m_page->resize(1280, 900);
        m_page->show();
        Process();
        m_panels = m_page->findChild<CLivePanels*>();
        ASSERT_NE(m_panels, nullptr);
    }
    void TearDown() override {
        m_page.reset();
        PanelTest::TearDown();
    }
    std::unique_ptr<CPreviewDlg> m_page;
    CLivePanels* m_panels = nullptr;
    int m_a = -1;
};

TEST_F(PluggedPage, PanelsSitInTheLeftColumnAndFollowTheSelectedPane) {
    EXPECT_NE(qobject_cast<CPtzPanelDlg*>(m_page->Panel(0)), nullptr);
    EXPECT_NE(qobject_cast<CPresetPanelDlg*>(m_page->Panel(1)), nullptr);
    EXPECT_NE(qobject_cast<CCruisePanelDlg*>(m_page->Panel(2)), nullptr);
    EXPECT_NE(qobject_cast<CColorPanelDlg*>(m_page->Panel(3)), nullptr);
    m_page->ShowPanel(0);
    Process();
    EXPECT_TRUE(m_page->Panel(0)->isVisible());
    SaveScreenshot(m_page.get(), "page_with_ptz_panel");
    // The panels act on the page's selected pane.
    EXPECT_EQ(m_panels->Context().selectedPane(), m_page->GetSelectedPane());
    emit m_page->paneSelected(5);
    EXPECT_EQ(m_panels->ColourPanel()->Pane(), 5);
}

TEST_F(PluggedPage, AlarmsGoToOnePopupUntilItLetsGo) {
    const int key = EncodeChannelKey(m_a, 0);
    m_page->OnEngineMessage(WM_ALARM_POPUP, key, 0);
    CAlarmPopupDlg* first = m_panels->AlarmPopup();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    m_page->OnEngineMessage(WM_ALARM_POPUP, EncodeChannelKey(m_a, 1), 1);
    m_page->OnEngineMessage(WM_ALARM_POPUP, key, 5);  // other kinds are ignored
    EXPECT_EQ(m_panels->AlarmPopup(), first);
    EXPECT_EQ(first->Queue().size(), 2u);
    // After Cancel the next alarm builds a fresh pop-up with an empty queue.
    first->OnCancel();
    m_page->OnEngineMessage(WM_ALARM_POPUP, key, 0);
    ASSERT_NE(m_panels->AlarmPopup(), nullptr);
    EXPECT_EQ(m_panels->AlarmPopup()->Queue().size(), 1u);
    EXPECT_EQ(g_AlarmPopupKey, key);
    // The page going deletes the pop-up, which lets slot 16 go.
    m_page.reset();
    EXPECT_EQ(g_AlarmPopupKey, -1);
}

TEST_F(PluggedPage, OneFloatingPanelAtATime) {
    m_panels->OpenControlPanel(2);
    CControlPanelDlg* first = m_panels->ControlPanel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ColourPage()->Pane(), 2);
    m_panels->OpenControlPanel(3);
    ASSERT_NE(m_panels->ControlPanel(), nullptr);
    EXPECT_EQ(m_panels->ControlPanel()->CurrentPage(), 0);
    m_panels->CloseControlPanel();
    EXPECT_EQ(m_panels->ControlPanel(), nullptr);
}

}  // namespace
