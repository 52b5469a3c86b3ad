// The panels end to end: camsim's device side in this process on loopback, the real network library and
// engine; a PTZ press and release arrive as a move and a stop, a colour release changes the camera's
// image block.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>

#include "client/engine/channel_manager.h"
#include "client/engine/tests/engine_fakes.h"
#include "client/liveview/colour_panel_dlg.h"
#include "client/liveview/ptz_panel_dlg.h"
#include "client/liveview/ptz_sender.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/current_user.h"
#include "client/shell/shell_interfaces.h"
#include "platform/app_folder.h"
#include "platform/background_work.h"
#include "sdk/devproto/config_blocks.h"
#include "tools/camsim/tests/sim_fixture.h"

using namespace liveview;

namespace {

// Grants every right, so a command that fails to reach the device was not refused for lack of one.
class AllowAll : public IRights {
  public:
    bool CheckUserRight(int) override { return true; }
};

class PanelsSimTest : public SimFixture {
  protected:
    // The order matters: the engine is given the database path, so the copy exists first, and
    // Port(0) is read only once the simulator has started. A failed connect returns from here with
    // m_ptz still null.
    void SetUp() override {
        const std::string folder = m_dir.Path() + "/app";
        std::filesystem::create_directories(folder);
        // Each test works on its own copy, so nothing it saves reaches the source database.
        std::filesystem::copy_file(std::filesystem::path(SUITE_DB_DIR) / "data.mdb", folder + "/data.mdb");
        g_AppFolder = folder;
        EngineDeps deps;
        deps.microphone = &m_mic;
        deps.databasePath = folder + "/data.mdb";
        m_engine = std::make_unique<CChannelManager>(deps);
        g_SystemSettings.SHOWMODE = 0;
        StartSim(1, 1, "secret");
        DEVICE_INFO& d = g_DeviceTable[0];
        CopyWide(d.HOST, L"127.0.0.1");
        CopyWide(d.USER, L"admin");
        CopyWide(d.PASS, L"secret");
        d.PORT = Port(0);
        d.CHNM = 1;
        d.channels[0].loaded = 1;
        ASSERT_EQ(m_engine->ConnectChannel(0, 0), 0);
        m_engine->SetSlotChannel(0, 0);  // pane 0 shows device 0, channel 0
        // The callback reads m_engine at each call, so the sender must not outlive the engine;
        // TearDown resets it first.
        m_ptz = std::make_unique<PtzSender>(
            [this](int dev, int ch, int code, int parameter) { return m_engine->SendPtzCommand(dev, ch, code, parameter); });
        g_CurrentUser.Set("admin", kLevelAdmin);
    }
    void TearDown() override {
        // EXPECT rather than ASSERT, so a time-out still lets the clean-up below run.
        EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));  // the panels' calls, before the engine
        m_ptz.reset();
        m_engine->DisconnectChannel(0, 0);
        m_engine.reset();
        SimFixture::TearDown();
        // The table, the user and the folder are globals that outlast the fixture; left filled,
        // they would leak into the next test.
        for (auto& d : g_DeviceTable) d = DEVICE_INFO{};
        g_CurrentUser.Clear();
        g_AppFolder.clear();
    }
    // The context holds raw pointers into the fixture, so a panel must be gone before TearDown.
    PanelContext Ctx() {
        PanelContext ctx;
        ctx.engine = m_engine.get();
        ctx.rights = &m_rights;
        ctx.ptz = m_ptz.get();
        ctx.selectedPane = [] { return 0; };
        return ctx;
    }
    // Pumps Qt events between checks, because results can arrive through the event queue. The
    // default 10000 ms gives 1000 rounds of 10 ms; below 10 ms only the final check runs.
    template <typename F>
    static bool WaitFor(F done, int ms = 10000) {
        for (int i = 0; i < ms / 10; ++i) {
            QApplication::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    CTempDir m_dir;
    FakeMicrophone m_mic;
    AllowAll m_rights;
    std::unique_ptr<CChannelManager> m_engine;
    std::unique_ptr<PtzSender> m_ptz;
};

TEST_F(PanelsSimTest, PadPressMovesTheCameraAndReleaseStopsIt) {
    CPtzPanelDlg panel(Ctx(), nullptr);
    panel.show();
    const int before = device->Ptz(0).commands;
    Press(panel.Button(kRight), {5, 5});
    QApplication::processEvents();
    // Seen before the release is sent, as the stop would overwrite this state.
    ASSERT_TRUE(WaitFor([&] { return device->Ptz(0).moving == PTZ_RIGHT; }));
    EXPECT_EQ(device->Ptz(0).speed, 34);
    Release(panel.Button(kRight), {5, 5});
    QApplication::processEvents();
    ASSERT_TRUE(WaitFor([&] { return device->Ptz(0).moving == PTZ_STOP; }));
    // One move and one stop; a diagonal button would send two moves and make it three.
    EXPECT_EQ(device->Ptz(0).commands, before + 2);
}

TEST_F(PanelsSimTest, ColourReleaseChangesTheCameraImage) {
    CColorPanelDlg panel(Ctx(), nullptr);
    panel.show();
    panel.SetPane(0);
    const int top = panel.Slider(1310)->GetRangeMax();
    // Stays inside the model's range: a top of 4 gives 3, a top of 2 gives 2.
    const int wanted = top > 3 ? 3 : top;
    // 1 means no result yet; a failure code also ends the wait, and the check for 0 then reports
    // it.
    int applied = 1;
    QObject::connect(&panel, &CColorPanelDlg::configApplied, [&](int r) { applied = r; });
    panel.OnSliderMoved(1310, wanted);
    ASSERT_TRUE(WaitFor([&] { return applied != 1; }));
    EXPECT_EQ(applied, 0);
    std::vector<uint8_t> block(sizeof(QV_IMAGE_CFG));
    // Read from the simulated device itself, so the check does not rest on the client's copy.
    ASSERT_EQ(device->Config(0)->Get(QV_CFG_IMAGE, &block, nullptr), 0);
    QV_IMAGE_CFG image;
    std::memcpy(&image, block.data(), sizeof image);
    EXPECT_EQ(image.contrast, wanted);
    // The client's own record must follow too; index 2 is contrast.
    EXPECT_EQ(g_DeviceTable[0].channels[0].image[2], wanted);
}

}  // namespace
