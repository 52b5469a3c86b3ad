// The parameter dialog against camsim through the real libQVSDK: what a page writes is what the camera
// then reports, and the page shows it again when entered anew.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstring>
#include <filesystem>
#include <future>
#include <random>

#include "client/engine/channel_manager.h"
#include "client/liveview/single_video_wnd.h"
#include "client/settings/device_dialogs.h"
#include "client/settings/device_manage_dlg.h"
#include "client/settings/param_network.h"
#include "client/settings/param_network_follow.h"
#include "client/settings/param_pages.h"
#include "client/settings/settings_menu_dlg.h"
#include "client/settings/tests/param_test_util.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "media/recording_layout.h"
#include "platform/background_work.h"
#include "platform/drive_table.h"
#include "platform/tests/free_port.h"
#include "platform/tests/slow_server.h"
#include "platform/text_convert.h"
#include "tools/camsim/camsim_options.h"
#include "tools/camsim/device_module.h"
#include "tools/camsim/sim_log.h"

namespace {

int FreeHttpPort();
int FreeHttpPorts(int count);

class ParamCamsimTest : public SettingsTest {
  protected:
    // The store the pages use: the engine where a test connects and records channels.
    CDataStore& Db() { return m_engine ? static_cast<CDataStore&>(*m_engine) : *m_store; }
    // `live`: the live view the pages close and open channels in, when the test plays one.
    SettingsContext Ctx(ILiveViewHooks* live = nullptr) {
        SettingsContext c = SettingsTest::Ctx();
        c.store = &Db();
        if (live) c.liveView = live;
        return c;
    }
    // The device's first channel records by plan into an open file (of its folder for `port`, when given).
    bool RecordsByPlan(int port = 0) {
        m_engine->RecordSchedulerTick();
        const CHANNEL_INFO& ch = g_DeviceTable[m_slot].channels[0];
        const std::shared_ptr<CRecordWriter> w = m_engine->RecordWriter(MakeChannelKey(m_slot, 0));
        return ch.recordKind == kRecordPlan && w && w->IsFileOpen() &&
               (port == 0 ||
                w->OpenFilePath().find(ChannelFolderName("127.0.0.1", port, 1)) != std::string::npos);
    }
    // The engine over the test's database in place of the plain store, recording on drive D: in the
    // test's folder.
    void UseEngine() {
        m_store.reset();
        EngineDeps deps;
        deps.databasePath = m_dbPath;
        m_engine = std::make_unique<CChannelManager>(deps);
        m_engine->SetNotifyWindow(&m_notify);
        std::filesystem::create_directories(m_dir + "/D");
        g_DriveTable.Clear();
        g_DriveTable.Set('D', m_dir + "/D");
        g_RecordDrive = 1;  // D:
    }
    // One camera on 127.0.0.1 at a port of the system's; more on addresses of their own from 127.0.0.11
    // (each also on 127.0.0.1 at its port, as ./run starts them), at ports the network page accepts.
    void StartSim(const std::string& model, int cameras = 1) {
        SimOptions o;
        o.cameras = cameras;
        o.basePort = cameras == 1 ? 0 : FreeHttpPorts(cameras);
        ASSERT_TRUE(cameras == 1 || o.basePort != 0);
        o.channels = {2};
        o.models = {model};
        o.quiet = true;
        o.restartAfter = m_restartAfter;
        o.restartTime = m_restartTime;
        o.sharedAddress = cameras == 1;
        o.address = cameras == 1 ? "127.0.0.1" : "127.0.0.11";
        BuildSimWorld(o, &m_world);
        g_SimVerbose = false;
        m_device = std::make_unique<CDeviceModule>();
        ASSERT_TRUE(m_device->Start(&m_world));
        ASSERT_EQ(Db().AddArea(0, L"Yard", &m_area), 0);
        m_slot = AddDevice(L"127.0.0.1");
    }
    void TearDown() override {
        m_dlg.reset();
        EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(15)));  // the logout, off the UI thread
        if (m_device) m_device->Stop();
        if (m_engine) {
            m_engine.reset();
            g_DriveTable.Clear();
            g_RecordDrive = -1;
        }
        SettingsTest::TearDown();
    }
    int AddDevice(const wchar_t* host, int port = 0) {
        auto d = std::make_unique<DEVICE_INFO>();
        CopyWide(d->HOST, host);
        CopyWide(d->NAME, L"Sim");
        {
            std::lock_guard lock(m_world.lock);
            CopyWide(d->USER, Utf8ToWide(m_world.cameras[0].user).c_str());
            CopyWide(d->PASS, Utf8ToWide(m_world.cameras[0].password).c_str());
            d->PORT = port ? port : m_world.cameras[0].port;
        }
        d->CHNM = 2;
        d->AREA = m_area;
        int slot = -1;
        EXPECT_EQ(Db().AddDevice(d.get(), &slot), 0);
        return slot;
    }
    void Open(int slot = -1) {
        if (!m_dlg) {
            m_dlg = std::make_unique<CDeviceParamDlg>(Ctx(), LibQvSdk(), nullptr, 1280);
            m_dlg->resize(1000, 620);
            m_dlg->show();
        }
        m_dlg->OnTreeDblClk(ParamChannelItem(*m_dlg, slot < 0 ? m_slot : slot, 0));
        ASSERT_TRUE(Settle());
        ASSERT_NE(m_dlg->GetLoginHandle(), 0) << m_messages.Last();
    }
    bool Settle() {
        return WaitUntil([&] { return !m_dlg->Busy(); });
    }
    // The parameter page installed in `menu` as the program installs it, shown and logged in to the
    // camera; null when it could not log in.
    CDeviceParamDlg* LogInThroughTheMenu(CSettingsMenuDlg& menu) {
        menu.resize(1200, 700);
        menu.show();
        InstallDeviceParamPage(&menu, Ctx());
        menu.ShowSettingsPage(kSettingsParam);
        auto* page = dynamic_cast<CDeviceParamDlg*>(menu.PageWidget(kSettingsParam));
        if (!page) return nullptr;
        page->OnTreeDblClk(ParamChannelItem(*page, m_slot, 0));
        return WaitUntil([&] { return !page->Busy() && page->GetLoginHandle() != 0; }) ? page : nullptr;
    }
    // Types a free port into the network page and applies it: the port, or 0 when none was free.
    int ApplyFreePort(CNetworkParamDlg& network) {
        const int port = FreeHttpPort();
        if (port == 0) return 0;
        Control<QLineEdit>(&network, 1407)->setText(QString::number(port));
        network.OnApply();
        return port;
    }

    // Logs in through the settings menu and applies a free port on the network page: the port, 0 when a
    // step failed; the parameter page goes to `*page`. The write's answer comes by the event loop.
    // The device's first channel connected and recording by plan at its port now.
    void RecordByPlan() {
        g_SystemSettings.PLANREC = 1;
        FillPlan(&g_DeviceTable[m_slot].channels[0].plan, L'P');
        ASSERT_EQ(m_engine->ConnectChannel(m_slot, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return RecordsByPlan(g_DeviceTable[m_slot].PORT); }, 20000));
    }
    // The network page of a dialog over `sdk` writes a free port (returned, 0: none) and its job ends.
    int WritePortThroughThePage(const SettingsContext& ctx, IQvSdk& sdk, const NetworkProbePlan& plan) {
        m_dlg = std::make_unique<CDeviceParamDlg>(ctx, sdk, nullptr, 1280);
        m_dlg->SetProbePlan(plan);
        m_dlg->show();
        Open();
        const int newPort = ApplyFreePort(Show<CNetworkParamDlg>(kParamNetwork));
        if (newPort != 0 && !WaitUntil([&] { return !m_dlg->Busy(); }, 30000)) return 0;
        return newPort;
    }
    int ApplyFreePortThroughTheMenu(CSettingsMenuDlg& menu, CDeviceParamDlg** page) {
        *page = LogInThroughTheMenu(menu);
        if (!*page) return 0;
        (*page)->ShowParamPage(kParamNetwork);
        if (!WaitUntil([&] { return !(*page)->Busy(); })) return 0;
        return ApplyFreePort(*static_cast<CNetworkParamDlg*>((*page)->Page(kParamNetwork)));
    }
    template <class P>
    P& Show(int page) {
        m_dlg->ShowParamPage(page);
        EXPECT_TRUE(Settle());
        return *static_cast<P*>(m_dlg->Page(page));
    }
    template <class W>
    W* C(QWidget* page, int id) {
        W* w = Control<W>(page, id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // camsim's block as it reports it now; `selector` goes into the stream or area field.
    template <class T>
    T Sim(int command, int selector = 0) {
        std::vector<uint8_t> record(sizeof(T), 0);
        if (command == QV_CFG_VIDEO_ENCODE || command == QV_CFG_RESOLUTION ||
            command == QV_CFG_AUDIO_ENCODE || command == QV_CFG_MOTION_AREA)
            std::memcpy(record.data() + 4, &selector, 4);
        std::lock_guard lock(m_world.lock);
        EXPECT_EQ(m_device->Config(0)->Get(command, &record, &m_world.cameras[0]), 0) << command;
        T out{};
        std::memcpy(&out, record.data(), std::min(record.size(), sizeof out));
        return out;
    }
    std::vector<std::string> LogContents() {
        std::vector<std::string> out;
        for (const auto& r : ParamLogRows(Db()))
            if (r.source.find("-C1") != std::string::npos) out.push_back(r.content);
        return out;
    }

    SimWorld m_world;
    // camsim's --restart-after and --restart-time: a camera moves at once unless a test sets a restart.
    int m_restartAfter = 0;
    int m_restartTime = 0;
    std::unique_ptr<CDeviceModule> m_device;
    std::unique_ptr<CDeviceParamDlg> m_dlg;
    int m_area = -1, m_slot = -1;
    struct : INotifyWindow {
        void PostMessage(int, intptr_t, intptr_t) override {}
    } m_notify;
    std::unique_ptr<CChannelManager> m_engine;
};

TEST_F(ParamCamsimTest, ColourPageOnAnS6Camera) {
    StartSim("IPC-S6");
    Open();
    ASSERT_TRUE(WaitUntil([&] { return m_dlg->Preview()->pane()->picturesReceived() > 0; }));
    auto& page = *static_cast<CColorParamDlg*>(m_dlg->Page(kParamColour));
    EXPECT_EQ(page.Slider(0)->GetRangeMax(), 4);
    EXPECT_EQ(C<QLineEdit>(&page, 1356)->text().toStdString(), "128");
    page.OnSliderMoved(1102, 3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_IMAGE_CFG>(QV_CFG_IMAGE).brightness, 3);
    C<QCheckBox>(&page, 1368)->click();
    ASSERT_TRUE(Settle());
    C<QComboBox>(&page, 1370)->setCurrentIndex(1);
    page.OnSceneApply();
    ASSERT_TRUE(Settle());
    C<QComboBox>(&page, 1372)->setCurrentIndex(2);
    page.OnInfraredApply();
    ASSERT_TRUE(Settle());
    const auto flip = Sim<QV_FLIP_CFG>(QV_CFG_FLIP);
    EXPECT_EQ(flip.flip, 1);
    EXPECT_EQ(flip.scene, 1);
    EXPECT_EQ(Sim<QV_INFRARED_CFG>(QV_CFG_INFRARED).mode, 2);
    // Re-entering the page shows camsim's values; Default brings camsim's defaults back.
    m_dlg->ShowParamPage(kParamVideo);
    ASSERT_TRUE(Settle());
    Show<CColorParamDlg>(kParamColour);
    EXPECT_EQ(C<QLineEdit>(&page, 1356)->text().toStdString(), "3");
    EXPECT_TRUE(C<QCheckBox>(&page, 1368)->isChecked());
    EXPECT_EQ(C<QComboBox>(&page, 1372)->currentIndex(), 2);
    page.OnDefault();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_IMAGE_CFG>(QV_CFG_IMAGE).brightness, 128);
    EXPECT_EQ(C<QLineEdit>(&page, 1356)->text().toStdString(), "128");
    EXPECT_EQ((LogContents()), (std::vector<std::string>{"Modify Flip", "Modify Scene", "Modify Infrared"}));
    EXPECT_EQ(ParamLogRows(*m_store).back().source.rfind("127.0.0.1:", 0), 0u);
    WaitUntil([] { return false; }, 600);  // a few more pictures
    SaveScreenshot(m_dlg.get(), "param_camsim_colour");
}

// A camera that accepts the connection and never answers: closing the dialog during the login (each
// call waits up to the device protocol's five seconds) does not wait for it.
TEST_F(ParamCamsimTest, ClosingDuringASlowLoginDoesNotWait) {
    suite_test::CSlowServer camera;  // answers never
    ASSERT_EQ(m_store->AddArea(0, L"Yard", &m_area), 0);
    {
        auto d = std::make_unique<DEVICE_INFO>();
        CopyWide(d->HOST, L"127.0.0.1");
        CopyWide(d->USER, L"admin");
        CopyWide(d->PASS, L"x");
        d->PORT = camera.Port();
        d->CHNM = 1;
        d->AREA = m_area;
        ASSERT_EQ(m_store->AddDevice(d.get(), &m_slot), 0);
    }
    m_dlg = std::make_unique<CDeviceParamDlg>(Ctx(), LibQvSdk(), nullptr, 1280);
    m_dlg->show();
    m_dlg->OnTreeDblClk(ParamChannelItem(*m_dlg, m_slot, 0));
    ASSERT_TRUE(WaitUntil([&] { return camera.Accepted() > 0; }));
    EXPECT_TRUE(m_dlg->Busy());
    EXPECT_TRUE(m_dlg->BusyWindow()->isVisible());
    const auto before = std::chrono::steady_clock::now();
    m_dlg.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    // A close that waited would wait for the login's time-out, seconds; a loaded machine takes far less.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    // The login gives up on its own time-out, off the UI thread, and nothing of it reaches the screen.
    EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(15)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
}

TEST_F(ParamCamsimTest, ColourRangesOfAnS7Camera) {
    StartSim("IPC-S7");
    Open();
    auto& page = *static_cast<CColorParamDlg*>(m_dlg->Page(kParamColour));
    EXPECT_EQ(page.Slider(0)->GetRangeMax(), 255);  // the live view's colour panel gives 0..7 here
    EXPECT_EQ(page.Slider(1)->GetRangeMax(), 255);
    EXPECT_EQ(page.Slider(2)->GetRangeMax(), 7);
}

TEST_F(ParamCamsimTest, PagesWriteWhatCamsimThenReports) {
    StartSim("IPCAM-720P");
    Open();
    // Video: main stream encoding, sub stream resolution, 60 Hz with its frame rates 1..30.
    auto& video = Show<CVideoParamDlg>(kParamVideo);
    C<QLineEdit>(&video, 1335)->setText("3000");
    C<QComboBox>(&video, 1337)->setCurrentIndex(14);
    video.OnConfig();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Setting Video Succeed!");
    const auto main = Sim<QV_VIDEO_ENCODE_CFG>(QV_CFG_VIDEO_ENCODE, 1);
    EXPECT_EQ(main.bitRate, 3000);
    EXPECT_EQ(main.frameRate, 15);
    C<QComboBox>(&video, 1329)->setCurrentIndex(1);
    video.ShowStream();
    auto* resolution = C<QComboBox>(&video, 1333);
    const int qcif = resolution->findText("QCIF");
    ASSERT_GE(qcif, 0);
    resolution->setCurrentIndex(qcif);
    video.OnResolutionApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_RESOLUTION_CFG>(QV_CFG_RESOLUTION, 0).resolution, 5);
    C<QComboBox>(&video, 1442)->setCurrentIndex(1);
    video.OnFrequencyApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_POWER_FREQUENCY_CFG>(QV_CFG_POWER_FREQUENCY).frequency, 60);
    EXPECT_EQ(C<QComboBox>(&video, 1337)->count(), 30);
    Show<CVideoParamDlg>(kParamVideo);
    EXPECT_EQ(C<QLineEdit>(&video, 1335)->text().toStdString(), "3000");
    EXPECT_EQ(C<QComboBox>(&video, 1442)->currentIndex(), 1);

    // Audio: AMR on the sub stream, line in.
    auto& audio = Show<CAudioParamDlg>(kParamAudio);
    EXPECT_EQ(C<QComboBox>(&audio, 1071)->count(), 2);
    C<QComboBox>(&audio, 1329)->setCurrentIndex(1);
    audio.ShowStream();
    C<QComboBox>(&audio, 1071)->setCurrentIndex(2);
    audio.OnEncodeApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_AUDIO_ENCODE_CFG>(QV_CFG_AUDIO_ENCODE, 0).codec, 2);
    C<QComboBox>(&audio, 1140)->setCurrentIndex(1);
    audio.OnInputApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_AUDIO_INPUT_CFG>(QV_CFG_AUDIO_INPUT).input, QV_AUDIO_INPUT_LINE);

    // OSD: the name and the boxes; the channel's OSD name follows.
    auto& osd = Show<COsdParamDlg>(kParamOsd);
    C<QLineEdit>(&osd, 1108)->setText("Back gate");
    osd.OnApply();
    ASSERT_TRUE(Settle());
    C<QCheckBox>(&osd, 1107)->click();
    ASSERT_TRUE(Settle());
    const auto o = Sim<QV_OSD_CFG>(QV_CFG_OSD);
    EXPECT_STREQ(o.name, "Back gate");
    EXPECT_EQ(o.timeShown, 0);
    EXPECT_EQ(CChannelManager::OsdName(m_slot, 0), L"Back gate");

    // Alarm input and PTZ.
    auto& alarm = Show<CAlarmInParamDlg>(kParamAlarmIn);
    EXPECT_EQ(C<QComboBox>(&alarm, 1363)->currentIndex(), 1);
    C<QComboBox>(&alarm, 1363)->setCurrentIndex(0);
    alarm.OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Settings AlarmIn Success!");
    EXPECT_EQ(Sim<QV_ALARM_INPUT_CFG>(QV_CFG_ALARM_INPUT).enabled, 0);
    auto& ptz = Show<CPtzParamDlg>(kParamPtz);
    EXPECT_EQ(C<QComboBox>(&ptz, 1358)->currentText().toStdString(), "9600");
    C<QLineEdit>(&ptz, 1359)->setText("17");
    C<QComboBox>(&ptz, 1358)->setCurrentIndex(C<QComboBox>(&ptz, 1358)->findText("2400"));
    ptz.OnApply();
    ASSERT_TRUE(Settle());
    const auto serial = Sim<QV_PTZ_SERIAL_CFG>(QV_CFG_PTZ_SERIAL);
    EXPECT_EQ(serial.address, 17);
    EXPECT_EQ(serial.baudRate, 2400);

    // The clock: a picked time becomes camsim's time.
    auto& system = Show<CSystemParamDlg>(kParamSystem);
    const QDateTime wanted(QDate(2024, 3, 5), QTime(7, 8, 9));
    C<QDateEdit>(&system, 1230)->setDate(wanted.date());
    C<QTimeEdit>(&system, 1158)->setTime(wanted.time());
    system.OnSetTime();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Setting Time Succeed!");
    const auto t = Sim<QV_SYSTEM_TIME_CFG>(QV_CFG_SYSTEM_TIME);
    const QDateTime camera = QDateTime::fromString(QString::fromLatin1(t.text, 14), "yyyyMMddHHmmss");
    EXPECT_LE(std::abs(camera.secsTo(wanted)), 5) << t.text;

    EXPECT_EQ((LogContents()), (std::vector<std::string>{
                                   "Modify Video", "Modify Resolution", "Modify Frequency", "Modify Audio",
                                   "Modify Audio Input", "Modify OSD", "Modify OSD", "Modify PTZ"}));
}

TEST_F(ParamCamsimTest, MotionAreasDraggedOnThePane) {
    StartSim("IPCAM-720P");
    Open();
    auto& page = Show<CMotionParamDlg>(kParamMotion);
    EXPECT_TRUE(C<QCheckBox>(&page, 1377)->isChecked());
    EXPECT_EQ(C<QLineEdit>(&page, 1387)->text().toStdString(), "35");  // camsim's 50
    // Area 2 sits at (90, 20) 60 x 60: drag it by (30, 50) on the pane.
    C<QCheckBox>(&page, 1379)->click();  // shown, so that a press inside it moves it
    QWidget* pane = m_dlg->Preview()->pane();
    Press(pane, QPoint(100, 40));
    Move(pane, QPoint(115, 65));
    Move(pane, QPoint(130, 90));
    Release(pane, QPoint(130, 90));
    QV_MOTION_AREA_CFG copies[4];
    ASSERT_TRUE(WaitUntil([&] {
        page.EditCopies(copies);
        return copies[1].x == 120;
    }));
    page.OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Setting Motion Detection Succeed!");
    const auto a2 = Sim<QV_MOTION_AREA_CFG>(QV_CFG_MOTION_AREA, 2);
    EXPECT_EQ(a2.x, 120);
    EXPECT_EQ(a2.y, 70);
    EXPECT_EQ(a2.width, 60);
    EXPECT_EQ(a2.enabled, 1);
    EXPECT_EQ(a2.sensitivity, 50);
    EXPECT_EQ(ParamLogRows(*m_store).back().about, "Area 1Enable Area 2Enable Area 3Disable Area 4Disable");
    Show<CMotionParamDlg>(kParamMotion);
    C<QCheckBox>(&page, 1380)->click();  // all four areas drawn for the screenshot
    C<QCheckBox>(&page, 1381)->click();
    ASSERT_TRUE(WaitUntil([&] { return m_dlg->Preview()->pane()->picturesReceived() > 0; }));
    WaitUntil([] { return false; }, 600);
    SaveScreenshot(m_dlg.get(), "param_camsim_motion");
}

// A port for camsim to move to: free on loopback and inside the HTTP port range the page accepts, below
// the kernel's ephemeral ports. Picked at random, so that tests running at once do not all take the first
// free one and move their cameras onto each other.
int FreeHttpPort() {
    return FreeLoopbackPortToMoveTo();
}

// The first of `count` ports in a row, each free as FreeHttpPort's; 0 when none was found.
int FreeHttpPorts(int count) {
    for (int tries = 0; tries < 100; ++tries) {
        const int first = FreeHttpPort();
        bool free = first != 0;
        for (int i = 1; i < count && free; ++i) free = IsFreeLoopbackPort(first + i);
        if (free) return first;
    }
    return 0;
}

bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

TEST_F(ParamCamsimTest, NetworkChangesFollowTheAddressRule) {
    StartSim("IPCAM-720P");
    Open();
    auto& page = Show<CNetworkParamDlg>(kParamNetwork);
    const int port = g_DeviceTable[m_slot].PORT;
    EXPECT_EQ(C<QLineEdit>(&page, 1407)->text().toInt(), port);
    // DNS only: written, the login and the row kept.
    C<QLineEdit>(&page, 1404)->setText("127.0.0.53");
    page.OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_NETWORK_CFG>(QV_CFG_NETWORK).dns1, std::string("127.0.0.53"));
    EXPECT_NE(m_dlg->GetLoginHandle(), 0);
    // The port: the row stored at the camera's port follows it (in the database too); the login ends and
    // the tree is refilled; the camera is reached again through the row.
    const int newPort = ApplyFreePort(page);
    ASSERT_NE(newPort, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_NETWORK_CFG>(QV_CFG_NETWORK).httpPort, newPort);
    EXPECT_EQ(m_dlg->GetLoginHandle(), 0);
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, newPort);
    EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"127.0.0.1");
    CDbRecordset rs(m_store->GetDbConnection());
    ASSERT_EQ(rs.Open("select [PORT] from DEVICE where [ID] = ?", 1, {g_DeviceTable[m_slot].ID}), 1);
    int stored = 0;
    rs.GetFieldValue("PORT", stored);
    EXPECT_EQ(stored, newPort);
    EXPECT_NE(ParamChannelItem(*m_dlg, m_slot, 0), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Listening(newPort); }));  // camsim moves as a camera restarts
    Open();
    // A device stored by name: a new camera address leaves its HOST as it is, and the login ends.
    const int byName = AddDevice(L"localhost", newPort);
    m_dlg->FillDeviceTree();
    Open(byName);
    auto& again = Show<CNetworkParamDlg>(kParamNetwork);
    C<QLineEdit>(&again, 1395)->setText("127.0.0.2");
    again.OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_NETWORK_CFG>(QV_CFG_NETWORK).ip, std::string("127.0.0.2"));
    EXPECT_EQ(std::wstring(g_DeviceTable[byName].HOST), L"localhost");
    EXPECT_EQ(g_DeviceTable[byName].PORT, newPort);
    EXPECT_EQ(m_dlg->GetLoginHandle(), 0);
}

TEST_F(ParamCamsimTest, RebootAndRestore) {
    StartSim("IPCAM-720P");
    Open();
    auto& video = Show<CVideoParamDlg>(kParamVideo);
    C<QLineEdit>(&video, 1335)->setText("4000");
    video.OnConfig();
    ASSERT_TRUE(Settle());
    auto& system = Show<CSystemParamDlg>(kParamSystem);
    system.OnReboot(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Reset Succeed!");
    EXPECT_EQ(Sim<QV_VIDEO_ENCODE_CFG>(QV_CFG_VIDEO_ENCODE, 1).bitRate, 2048);
    EXPECT_EQ(m_dlg->GetLoginHandle(), 0);
    Open();
    Show<CSystemParamDlg>(kParamSystem).OnReboot(false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Reboot Succeed!");
    EXPECT_EQ(m_dlg->GetLoginHandle(), 0);
    EXPECT_TRUE(WaitUntil([&] { return m_device->Connections(0) == 0; }));
    EXPECT_EQ(LogContents().back(), "Reboot");
}

TEST_F(ParamCamsimTest, TheSettingsMenuHostsThePageAndLeavingItEndsTheLogin) {
    StartSim("IPCAM-720P");
    CSettingsMenuDlg menu(Ctx());
    CDeviceParamDlg* page = LogInThroughTheMenu(menu);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return page->Preview()->pane()->picturesReceived() > 0; }));
    EXPECT_EQ(m_device->Connections(0), 1);
    menu.ShowSettingsPage(kSettingsGroup);
    EXPECT_EQ(page->GetLoginHandle(), 0);
    EXPECT_TRUE(WaitUntil([&] { return m_device->Connections(0) == 0; }));
}

TEST_F(ParamCamsimTest, APortWriteAnsweredOnTheDevicePageShowsThereAtOnce) {
    StartSim("IPCAM-720P");
    CSettingsMenuDlg menu(Ctx());
    CDeviceParamDlg* page = nullptr;
    const int newPort = ApplyFreePortThroughTheMenu(menu, &page);
    ASSERT_NE(newPort, 0);
    // The answer is delivered by the event loop, so it comes with the device page shown.
    menu.ShowSettingsPage(kSettingsDevice);
    ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }));
    ASSERT_EQ(g_DeviceTable[m_slot].PORT, newPort);
    const QString port = ":" + QString::number(newPort);
    bool shown = false;
    for (QTreeWidgetItemIterator it(menu.DevicePage()->Tree()); *it; ++it)
        shown |= (*it)->text(0).contains(port);
    EXPECT_TRUE(shown) << "the device page still shows the old port";
}

// The port write's answer comes while a dialog of the device page is open (the dialog's own loop
// delivers it). The item the page holds across the dialog stays valid, the tree shows the camera's new
// port, and the device dialog's OK, with the port left as it was shown, keeps the row on the camera.
TEST_F(ParamCamsimTest, APortWriteAnsweredWhileADevicePageDialogIsOpen) {
    StartSim("IPCAM-720P");
    struct Case {
        const char* name;
        bool deviceDialog;  // else the area dialog
        const char* text;   // typed into the area's or the device's name
    };
    const Case cases[] = {{"area dialog", false, "Yard 2"}, {"device dialog", true, "Gate"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsMenuDlg menu(Ctx());
        CDeviceParamDlg* page = nullptr;
        const int newPort = ApplyFreePortThroughTheMenu(menu, &page);
        ASSERT_NE(newPort, 0);
        menu.ShowSettingsPage(kSettingsDevice);
        CDeviceManageDlg& devices = *menu.DevicePage();
        QTreeWidgetItem* target = devices.FindAreaItem(m_area);
        ASSERT_NE(target, nullptr);
        if (c.deviceDialog) {
            target = nullptr;
            for (QTreeWidgetItem* item : AllItems(devices.Tree()))
                if (ItemData(item) == kDeviceItemBase + m_slot) target = item;
            ASSERT_NE(target, nullptr);
        }
        devices.Tree()->setCurrentItem(target);
        bool answeredInside = false;
        auto answerThenOk = [&](QDialog& dialog, int nameId) {
            answeredInside = WaitUntil([&] { return !page->Busy(); }, 30000);
            C<QLineEdit>(&dialog, nameId)->setText(c.text);
            SaveScreenshot(&dialog, c.deviceDialog ? "param_camsim_port_answered_device_dialog"
                                                   : "param_camsim_port_answered_area_dialog");
            C<CSkinButton>(&dialog, 1)->click();
        };
        if (c.deviceDialog) {
            m_dialogs.Then<CDeviceEditDlg>([&](CDeviceEditDlg& d) { answerThenOk(d, 1052); });
            devices.OnModifyDevice();
        } else {
            m_dialogs.Then<CAreaEditDlg>([&](CAreaEditDlg& d) { answerThenOk(d, 1243); });
            devices.OnModifyArea();
        }
        ASSERT_TRUE(answeredInside);
        EXPECT_EQ(g_DeviceTable[m_slot].PORT, newPort);
        CDbRecordset rs(m_store->GetDbConnection());
        ASSERT_EQ(rs.Open("select [PORT] from DEVICE where [ID] = ?", 1, {g_DeviceTable[m_slot].ID}), 1);
        int stored = 0;
        rs.GetFieldValue("PORT", stored);
        EXPECT_EQ(stored, newPort);
        QStringList texts;
        for (QTreeWidgetItem* item : AllItems(devices.Tree())) texts << item->text(0);
        const QString shown = texts.join(" | ");
        EXPECT_TRUE(shown.contains("127.0.0.1:" + QString::number(newPort))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.text)) << shown.toStdString();
        SaveScreenshot(&menu, c.deviceDialog ? "param_camsim_port_answered_device_page_after_device_dialog"
                                             : "param_camsim_port_answered_device_page_after_area_dialog");
        // The camera is reached through its row for the next case.
        ASSERT_TRUE(WaitUntil([&] { return Listening(newPort); }, 30000));
    }
}

// The live view as the engine's channels see it: a close disconnects (the channel was in pane 3), an
// open connects again.
struct EngineLiveView : ILiveViewHooks {
    std::vector<std::pair<int, int>> opened;  // channel, pane
    bool IsGroupSwitching() override { return false; }
    int CloseChannel(int slot, int channel) override {
        g_ChannelManager->DisconnectChannel(slot, channel);
        return 3;
    }
    void OpenChannel(int slot, int channel, int pane) override {
        opened.emplace_back(channel, pane);
        g_ChannelManager->ConnectChannel(slot, channel);
    }
    void OpenStartupChannels(int) override {}
};

// A camera that records by plan has its HTTP port changed: the channel closed for the write opens again
// at the new port, in its pane, and records by plan again.
TEST_F(ParamCamsimTest, APlanRecordingGoesOnAtTheCamerasNewPort) {
    UseEngine();
    StartSim("IPCAM-720P");
    EngineLiveView live;
    g_SystemSettings.PLANREC = 1;
    FillPlan(&g_DeviceTable[m_slot].channels[0].plan, L'P');
    auto recording = [&] { return RecordsByPlan(); };
    ASSERT_EQ(m_engine->ConnectChannel(m_slot, 0), 0);
    ASSERT_TRUE(WaitUntil(recording, 20000));

    m_dlg = std::make_unique<CDeviceParamDlg>(Ctx(&live), LibQvSdk(), nullptr, 1280);
    m_dlg->show();
    Open();
    auto& page = Show<CNetworkParamDlg>(kParamNetwork);
    const int newPort = ApplyFreePort(page);
    ASSERT_NE(newPort, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last().rfind("Setting Network Succeed!", 0), 0u) << m_messages.Last();
    ASSERT_EQ(g_DeviceTable[m_slot].PORT, newPort);
    EXPECT_EQ(live.opened, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_TRUE(WaitUntil(recording, 20000)) << "the plan recording stopped at the write";
}

// A camera that says yes to a port write, serves its old settings at its old port for a few seconds,
// restarts and answers at its new port (as camsim does with --restart-after 3 --restart-time 2). The
// channel closed for the write opens once, in its pane, at the new port, and the plan recording goes on
// there within seconds of the camera's answer, in the new port's folder.
TEST_F(ParamCamsimTest, AYesWhoseCameraRestartsLateRecordsAgainAtItsNewPort) {
    m_restartAfter = 3;
    m_restartTime = 2;
    UseEngine();
    StartSim("IPCAM-720P");
    EngineLiveView live;
    RecordByPlan();

    const int newPort =
        WritePortThroughThePage(Ctx(&live), LibQvSdk(), {std::chrono::seconds(30), std::chrono::milliseconds(200)});
    ASSERT_NE(newPort, 0);
    EXPECT_TRUE(Listening(newPort)) << "the verdict came before the camera answered at its new port";
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_EQ(m_messages.shown.size(), 1u) << m_messages.Last();
    EXPECT_EQ(m_messages.Last().rfind("Setting Network Succeed!", 0), 0u) << m_messages.Last();
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, newPort);
    EXPECT_EQ(live.opened, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_TRUE(WaitUntil([&] { return RecordsByPlan(newPort); }, 20000))
        << "no plan recording in the new port's folder";
    EXPECT_LT(std::chrono::steady_clock::now() - answered, std::chrono::seconds(15));
}

// libQVSDK with the network write held until the test lets it go, as a camera stopped while it takes it.
class HeldNetworkWrite : public IQvSdk {
  public:
    std::promise<void> entered;
    std::promise<void> release;
    QV_HANDLE Login(const char* host, const char* user, const char* password, uint16_t port, int* error) override {
        return m_sdk.Login(host, user, password, port, error);
    }
    int Logout(QV_HANDLE h) override { return m_sdk.Logout(h); }
    int RealPlay(QV_HANDLE h, void* window, const QV_REALPLAY_PARAM* param) override {
        return m_sdk.RealPlay(h, window, param);
    }
    int StopRealPlay(QV_HANDLE h) override { return m_sdk.StopRealPlay(h); }
    int GetConfig(QV_HANDLE h, int command, void* buffer, int size) override {
        return m_sdk.GetConfig(h, command, buffer, size);
    }
    int SetConfig(QV_HANDLE h, int command, const void* buffer, int size) override {
        if (command == QV_CFG_NETWORK) {
            entered.set_value();
            m_gate.wait();
        }
        return m_sdk.SetConfig(h, command, buffer, size);
    }
    int GetSupportAttr(QV_HANDLE h, QV_SUPPORT_ATTR* attr) override { return m_sdk.GetSupportAttr(h, attr); }
    int SelectPic(QV_HANDLE h, int x, int y) override { return m_sdk.SelectPic(h, x, y); }
    int MouseMove(QV_HANDLE h, int down, int x, int y, QV_RECT pane) override {
        return m_sdk.MouseMove(h, down, x, y, pane);
    }
    int SetPenPixel(QV_HANDLE h, int width) override { return m_sdk.SetPenPixel(h, width); }
    int SetDrawCallBack(QV_HANDLE h, QV_HANDLE h2, QV_DrawCallback callback, void* user) override {
        return m_sdk.SetDrawCallBack(h, h2, callback, user);
    }
    int InputDrawData(QV_HANDLE h, const QV_DRAW_ITEM* items, int count, int redraw) override {
        return m_sdk.InputDrawData(h, items, count, redraw);
    }
    int EnablePic(QV_HANDLE h, const char* name, int show, int redraw) override {
        return m_sdk.EnablePic(h, name, show, redraw);
    }

  private:
    IQvSdk& m_sdk = LibQvSdk();
    std::shared_future<void> m_gate = release.get_future().share();
};

// The client ends while the camera is held with a port change; the camera then takes it. The write was
// kept, so the next start looks for the camera where it was sent and follows it there.
TEST_F(ParamCamsimTest, ACameraWrittenWhenTheClientEndedIsFollowedAtTheNextStart) {
    StartSim("IPCAM-720P");
    HeldNetworkWrite held;
    m_dlg = std::make_unique<CDeviceParamDlg>(Ctx(), held, nullptr, 1280);
    m_dlg->show();
    Open();
    auto& page = Show<CNetworkParamDlg>(kParamNetwork);
    const int oldPort = g_DeviceTable[m_slot].PORT;
    const int newPort = ApplyFreePort(page);
    ASSERT_NE(newPort, 0);
    held.entered.get_future().wait();
    const std::string camera = "127.0.0.1:" + std::to_string(oldPort) + "-C1 (Sim) -> 127.0.0.1:" +
                               std::to_string(newPort);
    EXPECT_EQ(NetworkWritesOut(), std::vector<std::string>{camera});  // what Exit's question names
    m_dlg.reset();  // the exit deletes the pages
    held.release.set_value();
    ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(15)));
    ASSERT_TRUE(WaitUntil([&] { return Listening(newPort); }));  // the camera took it
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, oldPort);
    EXPECT_TRUE(NetworkWritesOut().empty());

    Restart();  // the next start
    const size_t logs = ParamLogRows(Db()).size();
    QObject owner;  // the main window
    const std::vector<CNetworkWriteFollow*> follows = FollowKeptNetworkWrites(
        [this] { return Ctx(); }, LibQvSdk(), &owner, {std::chrono::seconds(10), std::chrono::milliseconds(100)});
    ASSERT_EQ(follows.size(), 1u);
    CNetworkWriteFollow& follow = *follows[0];
    ASSERT_TRUE(WaitUntil([&] { return follow.Done(); }, 15000));
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, newPort);
    CDbRecordset rs(Db().GetDbConnection());
    ASSERT_EQ(rs.Open("select [PORT] from DEVICE where [ID] = ?", 1, {g_DeviceTable[m_slot].ID}), 1);
    int stored = 0;
    rs.GetFieldValue("PORT", stored);
    EXPECT_EQ(stored, newPort);
    const auto rows = ParamLogRows(Db());
    ASSERT_EQ(rows.size(), logs + 1);
    EXPECT_EQ(rows.back().content, "Modify Network");
    EXPECT_EQ(rows.back().source, "127.0.0.1:" + std::to_string(oldPort) + "-C1 (Sim)");
    EXPECT_NE(rows.back().about.find("Http Port:" + std::to_string(newPort)), std::string::npos);
    EXPECT_TRUE(LoadPendingNetworkWrites(m_configPath).empty());  // looked for once
    // The live view opens its channels, which it tried once at the old port.
    EXPECT_EQ(m_liveView.startupOpened, std::vector<int>{m_slot});
    Open();  // reached through its row
}

// libQVSDK with the network write's answer lost: the camera gets the write and takes it, the page hears
// nothing (its answer came after the time-out).
class LostNetworkAnswer : public HeldNetworkWrite {
  public:
    LostNetworkAnswer() { release.set_value(); }
    int SetConfig(QV_HANDLE h, int command, const void* buffer, int size) override {
        const int rc = HeldNetworkWrite::SetConfig(h, command, buffer, size);
        return command == QV_CFG_NETWORK && rc == 0 ? QV_ERR_TIMEOUT : rc;
    }
};

// A port write whose answer is lost, to a camera that restarts at once and stays silent for 6 s, longer
// than the page's look-up (1 s): it is looked for further, and once it answers at its new port the row
// follows it and the channel closed for the write records by plan there again, with nobody at the screen.
TEST_F(ParamCamsimTest, ACameraSilentPastTheLookUpRecordsAgainAtItsNewPortOnceItAnswers) {
    m_restartAfter = 0;
    m_restartTime = 6;
    UseEngine();
    StartSim("IPCAM-720P");
    EngineLiveView live;
    QObject follows;  // the main window
    const int oldPort = g_DeviceTable[m_slot].PORT;
    RecordByPlan();

    LostNetworkAnswer lost;
    SettingsContext ctx = Ctx(&live);
    ctx.follows = &follows;
    const int newPort = WritePortThroughThePage(ctx, lost, {std::chrono::seconds(1), std::chrono::milliseconds(200)});
    ASSERT_NE(newPort, 0);
    EXPECT_FALSE(Listening(newPort)) << "the camera answered within the look-up";
    EXPECT_EQ(m_messages.Last().rfind("The device did not answer in time", 0), 0u) << m_messages.Last();
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, oldPort);
    m_dlg.reset();  // nobody waits at the page

    ASSERT_TRUE(WaitUntil([&] { return Listening(newPort); }, 20000));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return g_DeviceTable[m_slot].PORT == newPort; }, 40000))
        << "the row did not follow the camera";
    EXPECT_EQ(live.opened, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_TRUE(WaitUntil([&] { return RecordsByPlan(newPort); }, 20000))
        << "no plan recording in the new port's folder";
    // The kept connects' pace: at most 3, 6, 12 s after the look-up.
    EXPECT_LT(std::chrono::steady_clock::now() - answered, std::chrono::seconds(30));
    EXPECT_TRUE(LoadPendingNetworkWrites(m_configPath).empty());
}

// The same camera with the client ended while the write was out: the next start's look-up (1 s) ends
// before the camera answers; it is looked for further and followed once it answers, and the channel
// closed for the write opens in its pane.
TEST_F(ParamCamsimTest, ACameraSilentPastTheNextStartsLookUpIsFollowedOnceItAnswers) {
    m_restartAfter = 0;
    m_restartTime = 6;
    StartSim("IPCAM-720P");
    // Channel 0 is open in pane 3.
    struct : ILiveViewHooks {
        std::vector<std::pair<int, int>> opened;  // channel, pane
        std::vector<int> startup;                 // device slots
        bool IsGroupSwitching() override { return false; }
        int CloseChannel(int, int) override { return 3; }
        void OpenChannel(int, int channel, int pane) override { opened.emplace_back(channel, pane); }
        void OpenStartupChannels(int slot) override { startup.push_back(slot); }
    } live;
    HeldNetworkWrite held;
    m_dlg = std::make_unique<CDeviceParamDlg>(Ctx(&live), held, nullptr, 1280);
    m_dlg->show();
    Open();
    auto& page = Show<CNetworkParamDlg>(kParamNetwork);
    const int oldPort = g_DeviceTable[m_slot].PORT;
    g_DeviceTable[m_slot].channels[0].mainConnection = 7;
    const int newPort = ApplyFreePort(page);
    ASSERT_NE(newPort, 0);
    held.entered.get_future().wait();
    m_dlg.reset();  // the exit deletes the pages
    g_DeviceTable[m_slot].channels[0].mainConnection = 0;
    held.release.set_value();
    ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(15)));

    Restart();  // the next start, the camera still silent
    ASSERT_FALSE(Listening(newPort));
    QObject owner;  // the main window
    const std::vector<CNetworkWriteFollow*> follows = FollowKeptNetworkWrites(
        [&] { return Ctx(&live); }, LibQvSdk(), &owner, {std::chrono::seconds(1), std::chrono::milliseconds(100)});
    ASSERT_EQ(follows.size(), 1u);
    CNetworkWriteFollow& follow = *follows[0];
    ASSERT_TRUE(WaitUntil([&] { return follow.Rounds() > 0; }, 15000));  // its look-up ended without it
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, oldPort);
    ASSERT_TRUE(WaitUntil([&] { return follow.Done(); }, 40000));
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, newPort);
    EXPECT_EQ(live.opened, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(live.startup, std::vector<int>{m_slot});
    EXPECT_TRUE(LoadPendingNetworkWrites(m_configPath).empty());
    Open();  // reached through its row
}

// Two cameras with a port write each: A's answer is lost and A restarts past the look-up; B's is answered
// while A is looked for. B's answer forgets only B's write: the client ended while A is still silent, the
// next start looks for A and its row follows it once it answers.
TEST_F(ParamCamsimTest, AnotherCamerasAnsweredWriteLeavesTheSilentCameraLookedForAcrossARestart) {
    m_restartAfter = 0;
    m_restartTime = 8;
    StartSim("IPCAM-720P", 2);
    int portB = 0;
    {
        std::lock_guard lock(m_world.lock);
        portB = m_world.cameras[1].port;
    }
    const int slotB = AddDevice(L"127.0.0.1", portB);
    QObject follows;  // the main window
    SettingsContext ctx = Ctx();
    ctx.follows = &follows;
    LostNetworkAnswer lost;
    const NetworkProbePlan plan{std::chrono::seconds(1), std::chrono::milliseconds(200)};
    const int newA = WritePortThroughThePage(ctx, lost, plan);
    ASSERT_NE(newA, 0);
    EXPECT_EQ(m_messages.Last().rfind("The device did not answer in time", 0), 0u) << m_messages.Last();
    ASSERT_EQ(follows.findChildren<CNetworkWriteFollow*>().size(), 1);

    m_dlg = std::make_unique<CDeviceParamDlg>(ctx, LibQvSdk(), nullptr, 1280);
    m_dlg->SetProbePlan(plan);
    m_dlg->show();
    Open(slotB);
    int newB = 0;
    do newB = FreeHttpPort();
    while (newB == newA);
    Control<QLineEdit>(&Show<CNetworkParamDlg>(kParamNetwork), 1407)->setText(QString::number(newB));
    static_cast<CNetworkParamDlg*>(m_dlg->Page(kParamNetwork))->OnApply();
    ASSERT_TRUE(WaitUntil([&] { return !m_dlg->Busy(); }, 30000));
    EXPECT_EQ(m_messages.Last().rfind("Setting Network Succeed!", 0), 0u) << m_messages.Last();
    EXPECT_EQ(g_DeviceTable[slotB].PORT, newB);
    // Only A's write is still out, in the file and in Exit's question.
    const std::vector<PendingNetworkWrite> kept = LoadPendingNetworkWrites(m_configPath);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].deviceId, g_DeviceTable[m_slot].ID);
    EXPECT_EQ(NetworkWritesOut().size(), 1u);

    m_dlg.reset();  // the client ends while A is silent
    qDeleteAll(follows.findChildren<CNetworkWriteFollow*>());
    ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(15)));
    ASSERT_FALSE(Listening(newA));
    Restart();
    QObject owner;  // the next start's main window
    const std::vector<CNetworkWriteFollow*> next =
        FollowKeptNetworkWrites([this] { return Ctx(); }, LibQvSdk(), &owner, plan);
    ASSERT_EQ(next.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return next[0]->Done(); }, 40000)) << "A was not followed";
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, newA);
    EXPECT_EQ(g_DeviceTable[slotB].PORT, newB);
    EXPECT_TRUE(LoadPendingNetworkWrites(m_configPath).empty());
    Open();  // A reached through its row
}

// A camera's network page given another camera's address and port (a clash typed by mistake). While that
// camera has a row, the device's row would hold the same host and port: refused before anything is
// written. A camera outside the table answering there is not taken for the one written: that one took
// the settings and cannot serve there, and its row stays where it still answers.
TEST_F(ParamCamsimTest, AnotherCamerasAddressMovesNoRow) {
    StartSim("IPCAM-720P", 2);
    int otherPort = 0;
    {
        std::lock_guard lock(m_world.lock);
        otherPort = m_world.cameras[1].port;
    }
    const int otherRow = AddDevice(L"127.0.0.1", otherPort);
    const int port = g_DeviceTable[m_slot].PORT;
    Open();
    auto& page = Show<CNetworkParamDlg>(kParamNetwork);
    ASSERT_EQ(C<QLineEdit>(&page, 1395)->text().toStdString(), "127.0.0.11");
    C<QLineEdit>(&page, 1395)->setText("127.0.0.12");
    C<QLineEdit>(&page, 1407)->setText(QString::number(otherPort));
    page.OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Equipment already exists, please re-edit!");
    EXPECT_EQ(Sim<QV_NETWORK_CFG>(QV_CFG_NETWORK).httpPort, port);  // nothing written
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, port);

    ASSERT_EQ(Db().DeleteDevice(otherRow), 0);
    m_messages.shown.clear();
    page.OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sim<QV_NETWORK_CFG>(QV_CFG_NETWORK).httpPort, otherPort);  // it took them
    // One message says what happened: taken, another device there, and where this one answers.
    ASSERT_EQ(m_messages.shown.size(), 1u) << m_messages.Last();
    EXPECT_EQ(m_messages.shown[0], std::string(kTakenOtherThereText) +
                                       " 127.0.0.12:" + std::to_string(otherPort) + "\n" + kStayedText);
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, port);
    EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"127.0.0.1");
    // Reached through its row, it is still the camera written.
    Open();
    auto& again = Show<CNetworkParamDlg>(kParamNetwork);
    EXPECT_EQ(C<QLineEdit>(&again, 1410)->text().toStdString(), "02:5A:00:00:00:00");
}

// The login's link is down when Apply writes: the request never leaves, so it is a plain failure, not a
// camera that may have taken the settings and is looked for.
TEST_F(ParamCamsimTest, AWriteThatNeverLeftIsAPlainFailure) {
    StartSim("IPCAM-720P");
    Open();
    m_dlg->SetProbePlan({std::chrono::seconds(2), std::chrono::milliseconds(100)});
    auto& page = Show<CNetworkParamDlg>(kParamNetwork);
    const int port = g_DeviceTable[m_slot].PORT;
    m_device->Stop();
    // Where the camera was, something that accepts and never answers: the SDK's reconnect is caught
    // there, its link down meanwhile.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    const int reconnect = accept(fd, nullptr, nullptr);
    C<QLineEdit>(&page, 1407)->setText(QString::number(FreeHttpPort()));
    page.OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_messages.Last(), "Setting Network Failure!");
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, port);
    EXPECT_TRUE(LogContents().empty());
    close(reconnect);
    close(fd);
}

}  // namespace
