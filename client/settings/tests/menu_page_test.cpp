/*
 * Runs the real settings menu and device page widgets. One test follows the menu's buttons, pages
 * and layout as the user's level changes. The others start a simulated LAN responder on loopback,
 * let the device page search for its three cameras, add some to an area and change their network
 * settings. Results arrive through the event loop, so the steps wait for a condition instead of
 * checking at once, and the simulated cameras are read under the lock of the world they share with
 * the responder.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTreeWidget>
#include <fstream>

#include "client/settings/device_dialogs.h"
#include "client/settings/device_manage_dlg.h"
#include "client/settings/settings_menu_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/tests/free_port.h"
#include "tools/camsim/lansearch/lan_search_module.h"

namespace {

TEST_F(SettingsTest, MenuFollowsTheUsersLevel) {
    CSettingsMenuDlg menu(Ctx());
    menu.resize(1280, 940);
    menu.show();
    EXPECT_EQ(menu.CurrentPage(), kSettingsDevice);
    EXPECT_TRUE(menu.PageWidget(kSettingsDevice)->isVisible());
    menu.ApplyUserRights(1);
    EXPECT_EQ(menu.CurrentPage(), kSettingsUser);
    EXPECT_TRUE(menu.PageButton(kSettingsUser)->isChecked());
    for (int i = 0; i < kSettingsPageCount; ++i)
        EXPECT_EQ(menu.PageButton(i)->isEnabled(), i == kSettingsUser || i == kSettingsGroup) << i;
    menu.ApplyUserRights(0);
    EXPECT_EQ(menu.CurrentPage(), kSettingsDevice);
    // The page stays current after the logout, so it has to be disabled itself; turning off the
    // buttons alone would leave its controls usable.
    menu.ApplyUserRights(-1);
    for (int i = 0; i < kSettingsPageCount; ++i) EXPECT_FALSE(menu.PageButton(i)->isEnabled()) << i;
    EXPECT_FALSE(menu.PageWidget(kSettingsDevice)->isEnabled());
    menu.ApplyUserRights(0);
    EXPECT_TRUE(menu.PageWidget(kSettingsDevice)->isEnabled());
    // Pages fill the right side; the other-settings page starts further right.
    EXPECT_EQ(menu.PageWidget(kSettingsDevice)->geometry(), QRect(190, 0, 1090, 940));
    // 190 + 1090 and 220 + 1060 both give the 1280 set by resize, so a page moved to the right
    // must also get narrower to end at the window's edge.
    EXPECT_EQ(menu.PageWidget(kSettingsOther)->geometry(), QRect(220, 0, 1060, 940));
    EXPECT_EQ(menu.PageButton(kSettingsLinkage)->y(), 150);
    EXPECT_EQ(menu.PageButton(kSettingsUser)->y(), 185);
    menu.PageButton(kSettingsGroup)->click();
    EXPECT_EQ(menu.CurrentPage(), kSettingsGroup);
    SaveScreenshot(&menu, "settings_menu_group_page");
}

// The device page's LAN search against camsim's responder on loopback: three cameras.
class LanPageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        const int port = m_lanPort.Port();
        // Opened for appending, so settings already in the file are kept. The port must be the one
        // the module is started with below, or the search and the responder would not meet.
        std::ofstream(m_configPath, std::ios::app) << "[LANSEARCH]\nPort=" << port << "\nInterface=127.0.0.1\n";
        m_world.verbose = false;
        for (int i = 0; i < 3; ++i) {
            SimCamera cam;
            cam.index = i;
            cam.model = "SIM";
            cam.ip = "127.0.0." + std::to_string(9 + i);  // 9, 10, 11: text order puts 10 and 11 first
            cam.port = 32000 + i;
            cam.password = "qorbe";
            cam.mac = "00:11:22:33:44:7" + std::to_string(i);
            m_world.cameras.push_back(cam);
        }
        m_module = CreateLanSearchModule("239.255.255.250", port);
        ASSERT_TRUE(m_module->Start(&m_world));
        ASSERT_EQ(m_store->AddArea(0, L"Hall", &m_area), 0);
    }
    void TearDown() override {
        // The module was started with a pointer to m_world, so it is stopped before the rest of
        // the fixture is taken down.
        m_module->Stop();
        SettingsTest::TearDown();
    }
    // Queues the answer for the account dialog, so it is called before OnApplyNetwork. The lambda
    // keeps the pointers and not the text; pass literals or strings that live until the dialog has
    // run.
    void Account(const char* user, const char* password) {
        m_dialogs.Then<CCheckInfoDlg>([user, password](CCheckInfoDlg& d) {
            Control<QLineEdit>(&d, 1388)->setText(user);
            Control<QLineEdit>(&d, 1328)->setText(password);
            d.OnOK();
        });
    }
    // Searches the whole list of messages shown so far. Clear m_messages.shown before the action,
    // or an older message with the same text ends the wait too early.
    bool WaitForMessage(const std::string& text) {
        return WaitUntil([&] { return std::find(m_messages.shown.begin(), m_messages.shown.end(), text) != m_messages.shown.end(); });
    }
    CHeldUdpPort m_lanPort;
    SimWorld m_world;
    // Declared after m_world so that it is destroyed first.
    std::unique_ptr<ISimModule> m_module;
    int m_area = -1;
};

TEST_F(LanPageTest, SearchListsAddsAndAppliesSettings) {
    CDeviceManageDlg page(Ctx());
    page.resize(1090, 940);
    page.show();
    page.OnSearch();
    ASSERT_TRUE(WaitUntil([&] { return page.FoundList()->rowCount() == 3; }));
    ASSERT_TRUE(WaitUntil([&] { return !page.IsSearching(); }));
    CSkinListCtrl* list = page.FoundList();
    // Counted again once the search is over, since a camera listed twice or late would show up as
    // a fourth row.
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, kColIp)->text().toStdString(), "127.0.0.10");
    EXPECT_EQ(list->item(2, kColIp)->text().toStdString(), "127.0.0.9");
    EXPECT_EQ(list->item(2, kColNumber)->text().toStdString(), "3");
    list->item(0, kColCheck)->setCheckState(Qt::Checked);
    list->item(2, kColCheck)->setCheckState(Qt::Checked);
    list->setCurrentCell(2, kColIp);
    // setCurrentCell changes the current cell without a mouse click, so the click handler is
    // called by hand.
    page.OnFoundDeviceClick();
    SaveScreenshot(&page, "device_page_after_search");

    // ">>" without an area, then into Hall with the default account.
    page.Tree()->setCurrentItem(nullptr);
    page.OnAddFoundDevices();
    EXPECT_EQ(m_messages.Last(), "Please select the area you want to add!");
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), m_area));
    page.OnAddFoundDevices();
    QTreeWidgetItem* hall = FindAreaItemIn(page.Tree(), m_area);
    ASSERT_EQ(hall->childCount(), 2);
    EXPECT_EQ(hall->child(0)->text(0).toStdString(), "127.0.0.10:32001 C01");
    EXPECT_EQ(hall->child(1)->text(0).toStdString(), "127.0.0.9:32000 C01");
    // A device item stores kDeviceItemBase plus its slot; subtracting the base gives the index
    // into g_DeviceTable.
    const int slot = ItemData(hall->child(1)) - kDeviceItemBase;
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].USER), L"admin");
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].PASS), L"qorbe");
    page.OnAddFoundDevices();  // again: both exist
    // The checked rows are handled from the top, so the last message names the camera of row 2.
    EXPECT_EQ(m_messages.Last(), "127.0.0.9:32000 Equipment already exists!");

    // Apply with the port unchanged: mode 1 only; the camera takes the new address.
    list->setCurrentCell(2, kColIp);
    page.OnFoundDeviceClick();
    Control<QLineEdit>(&page, 1382)->setText("127.0.0.99");
    Account("admin", "qorbe");
    m_messages.shown.clear();
    page.OnApplyNetwork();
    ASSERT_TRUE(WaitForMessage("Successfully modified!"));
    {
        std::lock_guard l(m_world.lock);
        EXPECT_EQ(m_world.cameras[0].ip, "127.0.0.99");
        // httpPort is still 0 here and becomes 8080 in the next apply, which shows that an
        // unchanged port sends no port request.
        EXPECT_EQ(m_world.cameras[0].httpPort, 0);
    }
    // The success starts a new search, which lists the new address.
    ASSERT_TRUE(WaitUntil([&] {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, kColIp)->text() == "127.0.0.99") return true;
        return false;
    }));
    // The rows may still change while the search runs, so it must end before a row is picked by
    // number.
    ASSERT_TRUE(WaitUntil([&] { return !page.IsSearching(); }));

    // A changed port, confirmed: mode 1, then mode 2.
    list->setCurrentCell(0, kColIp);
    page.OnFoundDeviceClick();
    Control<QLineEdit>(&page, 1048)->setText("8080");
    Account("admin", "qorbe");
    m_messages.shown.clear();
    page.OnApplyNetwork();
    // The question is the first message after the clear. No answer is queued for it, and the wait
    // below passes only if it counts as yes.
    EXPECT_EQ(m_messages.shown.at(0), "Modify Port,The IP Camera will be restart!it can not be searched while restarting! continue?");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard l(m_world.lock);
        return m_world.cameras[1].httpPort == 8080;
    }));
    // A wrong account is reported.
    list->setCurrentCell(1, kColIp);
    page.OnFoundDeviceClick();
    Account("admin", "wrong");
    m_messages.shown.clear();
    page.OnApplyNetwork();
    ASSERT_TRUE(WaitForMessage("Password wrong!"));
}

TEST_F(LanPageTest, NoReplyIsTakenAfterTheSearchStops) {
    CDeviceManageDlg page(Ctx());
    page.OnSearch();
    // At least one reply must be in before the stop, or the comparison below could hold as 0 == 0
    // without proving anything.
    ASSERT_TRUE(WaitUntil([&] { return page.RepliesTaken() > 0; }));
    page.StopLanSearch();
    // The handle is gone at once, while IsSearching may stay true until the timer has run down.
    // The wait below keeps the event loop going for that time, so a late reply would be counted.
    EXPECT_FALSE(page.HasSearchHandle());
    const int taken = page.RepliesTaken();
    // The timer runs out its ticks without searching.
    ASSERT_TRUE(WaitUntil([&] { return !page.IsSearching(); }));
    EXPECT_EQ(page.RepliesTaken(), taken);
    // Refresh empties the rows but keeps the records until the next search.
    const size_t found = page.Found().Size();
    page.Refresh();
    EXPECT_EQ(page.FoundList()->rowCount(), 0);
    EXPECT_EQ(page.Found().Size(), found);
}

}  // namespace
