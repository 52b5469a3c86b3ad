// ">>" end to end: cameras found by the LAN search are stored with the default account and connect
// through the engine (camsim's device side and LAN responder in this process, on loopback).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTreeWidget>
#include <fstream>

#include "client/engine/channel_manager.h"
#include "client/settings/device_manage_dlg.h"
#include "client/settings/settings_menu_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/user_manage_dlg.h"
#include "platform/tests/free_port.h"
#include "tools/camsim/camsim_options.h"
#include "tools/camsim/device_module.h"
#include "tools/camsim/lansearch/lan_search_module.h"
#include "tools/camsim/sim_log.h"

namespace {

// Runs a client engine and two simulated cameras in one process. The device module and the LAN
// responder share m_world by pointer, so it is declared before them and outlives both.
class LanEngineTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m_store.reset();  // the engine owns the store here
        EngineDeps deps;
        deps.databasePath = m_dbPath;
        m_manager = std::make_unique<CChannelManager>(deps);
        const int port = m_lanPort.Port();
        // Appending keeps whatever the settings file already holds. The temporary stream closes at
        // the end of the statement, so the section is on disk before a search starts. The same
        // port goes to the responder below.
        std::ofstream(m_configPath, std::ios::app) << "[LANSEARCH]\nPort=" << port << "\nInterface=127.0.0.1\n";
        SimOptions o;
        o.cameras = 2;
        o.basePort = 0;
        // The test never types an account, so the connections succeed only if the account the page
        // stores by default matches this one.
        o.passwords = {"qorbe"};
        o.channels = {1};
        o.quiet = true;
        BuildSimWorld(o, &m_world);
        // Each camera reports the port it serves as its HTTP port (0: the device port).
        for (SimCamera& cam : m_world.cameras) cam.httpPort = 0;
        m_world.verbose = false;
        g_SimVerbose = false;
        m_device = std::make_unique<CDeviceModule>();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, with
        // m_lan still null.
        ASSERT_TRUE(m_device->Start(&m_world));
        m_lan = CreateLanSearchModule("239.255.255.250", port);
        ASSERT_TRUE(m_lan->Start(&m_world));
    }
    void TearDown() override {
        // The engine goes first, while the cameras it may be connected to are still being served.
        m_manager.reset();
        if (m_lan) m_lan->Stop();
        if (m_device) m_device->Stop();
        SettingsTest::TearDown();
    }
    SettingsContext EngineCtx() {
        SettingsContext ctx = Ctx();
        // The base fixture's store was released in SetUp, so the page has to work on the engine
        // instead.
        ctx.store = m_manager.get();
        return ctx;
    }

    std::unique_ptr<CChannelManager> m_manager;
    CHeldUdpPort m_lanPort;
    SimWorld m_world;
    std::unique_ptr<CDeviceModule> m_device;
    std::unique_ptr<ISimModule> m_lan;
};

TEST_F(LanEngineTest, FoundCamerasAddedWithTheDefaultAccountConnect) {
    int area = -1;
    ASSERT_EQ(m_manager->AddArea(0, L"Hall", &area), 0);
    CDeviceManageDlg page(EngineCtx());
    page.OnSearch();
    // Answers arrive asynchronously, so the rows are awaited before any is ticked.
    ASSERT_TRUE(WaitUntil([&] { return page.FoundList()->rowCount() == 2; }));
    for (int r = 0; r < 2; ++r) page.FoundList()->item(r, kColCheck)->setCheckState(Qt::Checked);
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), area));
    page.OnAddFoundDevices();
    QTreeWidgetItem* hall = FindAreaItemIn(page.Tree(), area);
    ASSERT_EQ(hall->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // Tree items carry the device slot offset by kDeviceItemBase: data of kDeviceItemBase + 1
        // means slot 1.
        const int slot = ItemData(hall->child(i)) - kDeviceItemBase;
        ASSERT_EQ(m_manager->ConnectChannel(slot, 0), 0);
        // A zero return from ConnectChannel is not yet a connection, so the table is polled.
        // EXPECT lets the disconnect and the second camera run even after a failure.
        EXPECT_TRUE(WaitUntil([&] { return g_DeviceTable[slot].channels[0].mainConnection != 0; }, 20000)) << slot;
        m_manager->DisconnectChannel(slot, 0);
    }
}

}  // namespace

namespace {

TEST_F(SettingsTest, ConfigPageOfTheMainWindowHostsTheUserPage) {
    m_store.reset();
    EngineDeps deps;
    deps.databasePath = m_dbPath;
    auto manager = std::make_unique<CChannelManager>(deps);
    PageContext context;
    context.engine = manager.get();
    context.messages = &m_messages;
    std::unique_ptr<CMainPageWidget> page(MakeSettingsMenuPage(context));
    auto* menu = dynamic_cast<CSettingsMenuDlg*>(page.get());
    ASSERT_NE(menu, nullptr);
    menu->resize(1280, 940);
    menu->show();
    menu->ApplyUserRights(1);
    EXPECT_NE(dynamic_cast<CUserManageDlg*>(menu->PageWidget(kSettingsUser)), nullptr);
    EXPECT_TRUE(menu->PageWidget(kSettingsUser)->isVisible());
    EXPECT_FALSE(menu->PageWidget(kSettingsDevice)->isVisible());
    SaveScreenshot(menu, "settings_menu_user_level");
    // The page was built on a raw pointer to the engine, so it is destroyed before it.
    page.reset();
    manager.reset();
}

}  // namespace
