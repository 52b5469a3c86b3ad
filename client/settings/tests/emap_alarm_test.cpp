// The e-map page over the engine and camsim's device side on loopback: an icon of a connected channel
// blinks once the camera raises a motion alarm linked to the e-map, and its double click opens the video.
#include <QDir>
#include <QImage>
#include <filesystem>

#include "client/engine/channel_manager.h"
#include "client/settings/emap_dlg.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/tests/page_test_support.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "db/tests/db_fixture.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

// Runs the alarm path end to end: an engine on a temporary copy of the database connects to the
// simulated camera, a motion alarm raised on the camera side marks the channel in g_DeviceTable,
// and the page's blink tick picks that mark up. Teardown order matters: the engine goes before the
// simulator it talks to and before the folder that holds its database.
class EMapAlarmTest : public SimFixture {
  protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        std::filesystem::copy_file(SUITE_APP_DIR "/data.mdb", m_dir + "/data.mdb");
        EngineDeps deps;
        deps.databasePath = m_dir + "/data.mdb";
        m_engine = std::make_unique<CChannelManager>(deps);
        StartSim(1, 2, "secret");
    }
    void TearDown() override {
        m_engine.reset();
        SimFixture::TearDown();
        QDir(CEMapDlg::MapFolder()).removeRecursively();
        // The map lists are globals that outlive the engine, so they are emptied here for the next
        // test.
        g_MapList.clear();
        g_MapChannelList.clear();
        RemoveTree(m_dir);
    }
    std::string m_dir;
    std::unique_ptr<CChannelManager> m_engine;
};

TEST_F(EMapAlarmTest, AnIconBlinksAfterACameraAlarmOnItsConnectedChannel) {
    auto d = std::make_unique<DEVICE_INFO>();
    CopyWide(d->HOST, L"127.0.0.1");
    CopyWide(d->NAME, L"Gate");
    CopyWide(d->USER, L"admin");
    CopyWide(d->PASS, L"secret");
    d->PORT = Port();
    d->CHNM = 2;
    d->AREA = -1;
    d->TYPE = 1;
    int slot = -1;
    ASSERT_EQ(m_engine->AddDevice(d.get(), &slot), 0);
    ASSERT_EQ(m_engine->SetDeviceAlarmEnable(slot, 0, 1, false), 0);
    CHANNEL_INFO words = g_DeviceTable[slot].channels[0];
    words.ALARMMD = 2;  // the e-map linkage of motion alarms
    ASSERT_EQ(m_engine->SaveChannelAlarms(slot, 0, &words), 0);

    QDir().mkpath(CEMapDlg::MapFolder());
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(210, 210, 230));
    ASSERT_TRUE(picture.save(CEMapDlg::MapFolder() + "/gate.bmp", "BMP"));
    MAP_INFO map;
    CopyWide(map.NAME, L"Gate");
    CopyWide(map.PATH, L"gate.bmp");
    ASSERT_EQ(m_engine->AddMap(&map), 0);
    MAP_CHANNEL icon;
    // AddMap fills in map.ID, so the map has to be stored before the icon that refers to it.
    icon.MAPID = map.ID;
    icon.DEVID = g_DeviceTable[slot].ID;
    icon.CHNID = g_DeviceTable[slot].channels[0].ID;
    icon.LEFT = 600;
    icon.TOP = 300;
    ASSERT_EQ(m_engine->AddMapChannel(&icon), 0);

    ScriptedMessages messages;
    SettingsContext ctx;
    ctx.store = m_engine.get();
    ctx.messages = &messages;
    CEMapDlg page(ctx, nullptr);
    std::vector<int> opened;
    page.SetPopupVideoFactory([&opened](QWidget* owner, int s, int c) {
        opened.push_back(s * 128 + c);
        return new QWidget(owner, Qt::Window);
    });
    page.resize(1000, 700);
    page.show();
    page.ReloadMaps();
    ASSERT_EQ(g_MapChannelList.size(), 1u);
    // The stored icon names its device by database ID; the reload must have resolved that to the
    // slot in g_DeviceTable.
    ASSERT_EQ(g_MapChannelList[0].device, slot);

    ASSERT_EQ(m_engine->ConnectChannel(slot, 0), 0);
    // A zero from ConnectChannel is not taken as connected; the test waits until the table shows
    // the state.
    ASSERT_TRUE(WaitEvents([&] { return g_DeviceTable[slot].channels[0].state == kChannelConnected; }, 20000));
    // Baseline: a connected channel without an alarm must stay at blink 0.
    page.OnBlinkTimer();
    EXPECT_EQ(g_MapChannelList[0].blink, 0);
    ASSERT_TRUE(device->RaiseAlarm(0, TM_ALARM_MOTION, 1, 1));
    ASSERT_TRUE(WaitEvents([&] { return g_DeviceTable[slot].channels[0].alarmMark != 0; }, 20000));
    // The page's own 500 ms timer ticks as well: each tick flips the phase.
    const int before = g_MapChannelList[0].blink;
    page.OnBlinkTimer();
    EXPECT_NE(g_MapChannelList[0].blink, before);
    // Blink 1 is the hidden phase. Timer ticks during the wait may have left either phase, so one
    // more tick is given if the icon is currently drawn.
    if (!g_MapChannelList[0].blink) page.OnBlinkTimer();
    const QImage hidden = SaveScreenshot(&page, "emap_alarm_hidden_phase");
    // The point lies 16 pixels inside the icon at 600, 300. The picture has one uniform colour, so
    // finding that colour here means the icon was not painted.
    EXPECT_EQ(hidden.pixelColor(616, 316), QColor(210, 210, 230));
    page.OnBlinkTimer();
    EXPECT_NE(page.grab().toImage().pixelColor(616, 316), QColor(210, 210, 230));
    page.OnLButtonDblClk({610, 310});
    EXPECT_EQ(opened, std::vector<int>{slot * 128});
    EXPECT_TRUE(messages.shown.empty());
    m_engine->DisconnectChannel(slot, 0);
}

}  // namespace
