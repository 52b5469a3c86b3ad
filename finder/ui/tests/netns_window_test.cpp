// The wizard with its default destinations (broadcasts, the J3 group) inside a private network
// namespace, where they reach only its loopback: the test binary runs itself again there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <climits>
#include <cstdlib>

#include "finder/device_list_model.h"
#include "finder/discovery_defaults.h"
#include "finder/tests/discovery_world.h"
#include "finder/tests/netns_run.h"
#include "finder/ui/frm_dev.h"
#include "finder/ui/net_tasks.h"
#include "finder/ui/tests/ui_fixture.h"

using namespace finder_wire;

TEST(NetnsWindow, WizardFindsAndMovesCamerasWithDefaultDestinations) {
    RunSelfInNetns("", "NetnsWindow.DISABLED_Child");
}

// Runs only inside the namespace made above.
TEST(NetnsWindow, DISABLED_Child) {
    EnsureWidgetApp();
    SimWorld world;
    TwoCameras(&world);
    CDiscoveryResponders cameras;  // as camsim starts them: the families' own ports and group
    ASSERT_TRUE(cameras.Start(&world));

    TFinderSettings s;  // the defaults
    s.ddnsProxy = "127.0.0.1:1";
    ScriptedEnv script(s);
    TfrmDev win(script.env);
    win.show();
    win.btnkestrixmode->click();
    win.btnNext->click();
    ASSERT_TRUE(WaitUntil([&] { return win.DeviceList()->RowCount() == 10; }, 10000))
        << win.DeviceList()->RowCount();
    int perFamily[9] = {};
    for (int r = 0; r < win.DeviceList()->RowCount(); ++r) ++perFamily[win.DeviceList()->Record(r)->nDevType];
    for (int f : {2, 3, 6, 7, 8}) EXPECT_EQ(perFamily[f], 2) << f;

    // Quick set with the PC at 127.0.9.1/24 moves 127.0.0.11 to 127.0.9.11, where it reappears.
    int row = RowOf(win.DeviceList(), kFamilyG, "127.0.0.11");
    ASSERT_GE(row, 0);
    win.lvdata->selectionModel()->setCurrentIndex(
        win.DeviceList()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    win.btnNext->click();
    ASSERT_EQ(win.Step(), 3);
    ASSERT_TRUE(WaitUntil([&] { return win.ChecksRunning() == 0 && win.btnQset->isEnabled(); }));
    script.accounts = {TAccount{"admin", "secret"}};
    win.btnQset->click();
    ASSERT_EQ(win.Step(), 2);
    ASSERT_TRUE(WaitUntil([&] { return RowOf(win.DeviceList(), kFamilyG, "127.0.9.11") >= 0; }, 10000));
    win.close();
}

// The program closed while the wizard's DDNS check waits for a name lookup that never ends (the DNS
// server takes queries and answers none for 20 s): what the exit waits for ends within its 3 s.
TEST(NetnsWindow, ClosingDuringADdnsCheckLookupEndsWithinTheExitBound) {
    RunSelfWithLoopbackDns("NetnsWindow.DISABLED_ClosingDuringLookupChild", 20);
}

// Runs only inside the namespace made above.
TEST(NetnsWindow, DISABLED_ClosingDuringLookupChild) {
    EnsureWidgetApp();
    CDnsServerThatNeverAnswers dns;
    ASSERT_TRUE(dns.Bound());
    SimWorld world;
    TwoCameras(&world);
    CDiscoveryResponders cameras;
    ASSERT_TRUE(cameras.Start(&world));

    TFinderSettings s;  // the defaults: the DDNS service by its name, no proxy
    ScriptedEnv script(s);
    script.adapters[0] = {"lo-test", "", "127.0.0.20", "255.0.0.0", "127.0.0.1", ""};
    auto win = std::make_unique<TfrmDev>(script.env);
    win->show();
    win->btnkestrixmode->click();
    win->btnNext->click();
    int row = -1;
    ASSERT_TRUE(
        WaitUntil([&] { return (row = RowOf(win->DeviceList(), kFamilyG2, "127.0.0.12")) >= 0; }, 10000));
    win->lvdata->selectionModel()->setCurrentIndex(
        win->DeviceList()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    win->btnNext->click();
    ASSERT_EQ(win->Step(), 3);
    ASSERT_TRUE(WaitUntil([&] { return win->ChecksRunning() == 0 && win->btnNext->isEnabled(); }));
    win->btnNext->click();
    ASSERT_EQ(win->Step(), 4);
    // The check looks the service's name up.
    ASSERT_TRUE(WaitUntil([&] { return dns.WaitForQuery(0); }, 5000));
    ASSERT_GT(win->ChecksRunning(), 0);
    win->close();
    win.reset();
    EXPECT_TRUE(DrainNetTasks(3000));  // what the program does after its window
}
