#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <atomic>
#include <future>

#include "client/engine/channel_manager.h"
#include "client/liveview/single_video_wnd.h"
#include "client/settings/param_pages.h"
#include "client/settings/tests/param_fake_sdk.h"
#include "client/settings/tests/param_test_util.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/background_work.h"

namespace {

class ParamDialogTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_EQ(m_store->AddArea(0, L"Hall", &m_area), 0);
        m_slot = AddDevice(L"10.0.5.1", 80, L"Gate");
        m_sdk.onGet = [this](int command, void* buffer, int size) { return Answer(command, buffer, size); };
        m_sdk.attr = {QV_FEATURE_FLIP | QV_FEATURE_MIRROR | QV_FEATURE_SCENE | QV_FEATURE_INFRARED |
                          QV_FEATURE_POWER_FREQUENCY,
                      (1 << QV_RESOLUTION_720P) | 1,
                      1 << 4,
                      25,
                      {}};
        m_logBase = ParamLogRows(*m_store).size();
    }
    void TearDown() override {
        // A dialog's jobs may still run on their own thread: they end before the scripted camera goes.
        EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
        SettingsTest::TearDown();
    }
    // The dialog's log rows (the store logs its own changes with the same type and event).
    std::vector<ParamLogRow> Logs() {
        auto rows = ParamLogRows(*m_store);
        rows.erase(rows.begin(),
                   rows.begin() + static_cast<std::ptrdiff_t>(std::min(m_logBase, rows.size())));
        return rows;
    }
    int AddDevice(const wchar_t* host, int port, const wchar_t* name) {
        auto d = std::make_unique<DEVICE_INFO>();
        CopyWide(d->HOST, host);
        CopyWide(d->NAME, name);
        CopyWide(d->USER, L"admin");
        CopyWide(d->PASS, L"x");
        d->PORT = port;
        d->CHNM = 2;
        d->AREA = m_area;
        int slot = -1;
        EXPECT_EQ(m_store->AddDevice(d.get(), &slot), 0);
        return slot;
    }
    // The scripted camera's blocks.
    int Answer(int command, void* buffer, int size) {
        std::lock_guard<std::mutex> g(m_answerLock);
        auto put = [&](const auto& record) {
            if (size != static_cast<int>(sizeof record)) return -1;
            std::memcpy(buffer, &record, sizeof record);
            return 0;
        };
        const auto refused = m_refusedReads.find(command);
        if (refused != m_refusedReads.end()) return -1;
        switch (command) {
            case QV_CFG_DEVICE_INFO: {
                QV_DEVICE_INFO info{};
                std::snprintf(info.model, sizeof info.model, "%s", m_model.c_str());
                return put(info);
            }
            case QV_CFG_IMAGE:
                return put(m_image);
            case QV_CFG_FLIP:
                return put(QV_FLIP_CFG{1, 0, 2});
            case QV_CFG_INFRARED:
                return put(QV_INFRARED_CFG{2});
            case QV_CFG_VIDEO_ENCODE: {
                const int stream = static_cast<QV_VIDEO_ENCODE_CFG*>(buffer)->stream;
                return put(stream == 1 ? QV_VIDEO_ENCODE_CFG{0, 1, 2048, 25, 50, 0, 2}
                                       : QV_VIDEO_ENCODE_CFG{0, 0, 384, 20, 50, 1, 4});
            }
            case QV_CFG_RESOLUTION: {
                const int stream = static_cast<QV_RESOLUTION_CFG*>(buffer)->stream;
                return put(QV_RESOLUTION_CFG{0, stream, stream == 1 ? QV_RESOLUTION_720P : 4});
            }
            case QV_CFG_POWER_FREQUENCY:
                return put(QV_POWER_FREQUENCY_CFG{50});
            case QV_CFG_AUDIO_ENCODE: {
                const int stream = static_cast<QV_AUDIO_ENCODE_CFG*>(buffer)->stream;
                return put(QV_AUDIO_ENCODE_CFG{1, stream, 1, m_mainCodec});
            }
            case QV_CFG_AUDIO_INPUT:
                return put(QV_AUDIO_INPUT_CFG{QV_AUDIO_INPUT_LINE});
            case QV_CFG_OSD: {
                QV_OSD_CFG osd{};
                osd.timeShown = 1;
                std::snprintf(osd.name, sizeof osd.name, "Front door");
                osd.reserved[5] = 0x5A;
                return put(osd);
            }
            case QV_CFG_NETWORK:
                return put(m_network);
            case QV_CFG_MOTION_AREA: {
                auto* a = static_cast<QV_MOTION_AREA_CFG*>(buffer);
                const int n = a->area;
                return put(
                    QV_MOTION_AREA_CFG{1, n, n == 1, n == 1 ? 90 : 10, 10 * n, 20, n == 3 ? 0 : 40, 30});
            }
            case QV_CFG_PTZ_SERIAL:
                return put(QV_PTZ_SERIAL_CFG{1, 3, m_baud, 8, 2, 2});
            case QV_CFG_ALARM_INPUT:
                return put(QV_ALARM_INPUT_CFG{1, 0});
            default:
                return -1;
        }
    }
    std::unique_ptr<CDeviceParamDlg> MakeDialog() {
        auto dlg = std::make_unique<CDeviceParamDlg>(Ctx(), m_sdk, nullptr, 1280);
        dlg->resize(1000, 620);
        dlg->show();
        return dlg;
    }
    bool Settle(CDeviceParamDlg& dlg) {
        return WaitUntil([&] { return !dlg.Busy(); });
    }
    void Login(CDeviceParamDlg& dlg, int channel = 0) {
        dlg.OnTreeDblClk(ParamChannelItem(dlg, m_slot, channel));
        ASSERT_TRUE(Settle(dlg));
    }
    template <class P>
    P& Show(CDeviceParamDlg& dlg, int page) {
        dlg.ShowParamPage(page);
        EXPECT_TRUE(Settle(dlg));
        return *static_cast<P*>(dlg.Page(page));
    }
    template <class W>
    W* C(QWidget* page, int id) {
        W* w = Control<W>(page, id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    int m_area = -1, m_slot = -1;
    size_t m_logBase = 0;
    FakeQvSdk m_sdk;
    std::mutex m_answerLock;
    std::string m_model = "IPC-S6-S5";
    QV_IMAGE_CFG m_image{200, 1, 3, 77};
    int m_mainCodec = 0;
    int m_baud = 9600;
    QV_NETWORK_CFG m_network = [] {
        QV_NETWORK_CFG n{};
        std::snprintf(n.ip, sizeof n.ip, "10.0.5.1");
        std::snprintf(n.mask, sizeof n.mask, "255.255.255.0");
        std::snprintf(n.gateway, sizeof n.gateway, "10.0.5.254");
        std::snprintf(n.mac, sizeof n.mac, "00:11:22:33:44:55");
        std::snprintf(n.dns1, sizeof n.dns1, "10.0.5.53");
        std::snprintf(n.dns2, sizeof n.dns2, "0.0.0.0");
        n.httpPort = 80;
        return n;
    }();
    std::set<int> m_refusedReads;
};

TEST_F(ParamDialogTest, TreeListsChannelsUnderTheirDevice) {
    auto dlg = MakeDialog();
    QTreeWidgetItem* ch = ParamChannelItem(*dlg, m_slot, 1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->text(0).toStdString(), "Channel 02");
    EXPECT_EQ(ch->parent()->text(0).toStdString(), "Gate");
    // A device or area item logs nothing in.
    dlg->OnTreeDblClk(ch->parent());
    dlg->OnTreeDblClk(ch->parent()->parent());
    EXPECT_EQ(m_sdk.Count("Login"), 0);
}

TEST_F(ParamDialogTest, LoginFailureLeavesAnEnabledDialog) {
    m_sdk.loginFails = true;
    auto dlg = MakeDialog();
    Login(*dlg);
    EXPECT_EQ(m_messages.Last(), "Login Failure!");
    EXPECT_FALSE(dlg->BusyWindow()->isVisible());
    EXPECT_TRUE(dlg->isEnabled());
    EXPECT_EQ(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(m_sdk.Count("GetConfig"), 0);
}

TEST_F(ParamDialogTest, OverLongHostIsRefusedBeforeAnyCall) {
    const int slot = AddDevice(L"камера-камера-камера.lan", 80, L"Long");
    auto dlg = MakeDialog();
    dlg->OnTreeDblClk(ParamChannelItem(*dlg, slot, 0));
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(m_messages.Last(), "Login Failure!");
    EXPECT_TRUE(m_sdk.Calls().empty());
}

TEST_F(ParamDialogTest, PreviewFailureLogsOutAndASecondDoubleClickLogsInAgain) {
    m_sdk.previewFails = true;
    auto dlg = MakeDialog();
    Login(*dlg, 1);
    EXPECT_EQ(m_messages.Last(), "Connect Failure!");
    EXPECT_EQ(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(dlg->Slot(), m_slot);
    EXPECT_EQ(dlg->Channel(), 1);
    EXPECT_EQ(m_sdk.Count("Logout"), 1);
    m_sdk.previewFails = false;
    Login(*dlg, 1);
    EXPECT_EQ(m_sdk.Count("Login"), 2);
    EXPECT_NE(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(m_sdk.lastPlay.channel, 2);
}

TEST_F(ParamDialogTest, SameChannelAgainChangesNothingAndLeavingLogsOut) {
    auto dlg = MakeDialog();
    Login(*dlg);
    ASSERT_NE(dlg->GetLoginHandle(), 0);
    const size_t calls = m_sdk.Calls().size();
    Login(*dlg);
    EXPECT_EQ(m_sdk.Calls().size(), calls);
    dlg->StopPreviewAndLogout();
    EXPECT_EQ(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(dlg->Slot(), -1);
    EXPECT_TRUE(WaitUntil([&] { return m_sdk.Count("Logout") == 1; }));
}

TEST_F(ParamDialogTest, PagesWithoutALoginReadNothing) {
    auto dlg = MakeDialog();
    for (int page = 0; page < kParamPageCount; ++page) {
        dlg->ShowParamPage(page);
        EXPECT_FALSE(dlg->Busy());
        EXPECT_TRUE(dlg->Page(page)->isVisible());
    }
    EXPECT_TRUE(m_sdk.Calls().empty());
    EXPECT_TRUE(m_messages.shown.empty());
    // Actions without a login: "No connection!" where the page says so, nothing on OSD and Alarm In.
    dlg->ShowParamPage(kParamPtz);
    static_cast<CPtzParamDlg*>(dlg->Page(kParamPtz))->OnApply();
    EXPECT_EQ(m_messages.Last(), "No connection!");
    m_messages.shown.clear();
    static_cast<COsdParamDlg*>(dlg->Page(kParamOsd))->OnApply();
    static_cast<CAlarmInParamDlg*>(dlg->Page(kParamAlarmIn))->OnApply();
    static_cast<CColorParamDlg*>(dlg->Page(kParamColour))->OnSliderMoved(1102, 3);
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(m_sdk.Count("SetConfig"), 0);
}

TEST_F(ParamDialogTest, ColourPageShowsModelRangesAndWrites) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = *static_cast<CColorParamDlg*>(dlg->Page(kParamColour));
    ASSERT_TRUE(page.isVisible());
    // "S6" wins over "S5": brightness 0..4, so 200 puts the slider at 4 while the field shows 200.
    EXPECT_EQ(page.Slider(0)->GetRangeMax(), 4);
    EXPECT_EQ(page.Slider(0)->GetPos(), 4);
    EXPECT_EQ(C<QLineEdit>(&page, 1356)->text().toStdString(), "200");
    EXPECT_FALSE(page.Slider(3)->isVisible());  // no hue flag
    EXPECT_TRUE(C<QCheckBox>(&page, 1368)->isChecked());
    EXPECT_EQ(C<QComboBox>(&page, 1370)->currentIndex(), 2);
    EXPECT_EQ(C<QComboBox>(&page, 1372)->currentIndex(), 2);
    SaveScreenshot(dlg.get(), "param_colour_fake");

    page.OnSliderMoved(1104, 3);  // contrast
    ASSERT_TRUE(Settle(*dlg));
    auto images = m_sdk.Written<QV_IMAGE_CFG>(QV_CFG_IMAGE);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].brightness, 200);
    EXPECT_EQ(images[0].contrast, 3);
    EXPECT_EQ(images[0].hue, 77);

    // Flip refused: its message, no log row; mirror accepted: its log row.
    m_sdk.setFailsAt[QV_CFG_FLIP] = 1;
    C<QCheckBox>(&page, 1368)->click();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(m_messages.Last(), "Setting Flip Failure!");
    C<QCheckBox>(&page, 1373)->click();
    ASSERT_TRUE(Settle(*dlg));
    auto flips = m_sdk.Written<QV_FLIP_CFG>(QV_CFG_FLIP);
    ASSERT_EQ(flips.size(), 2u);
    EXPECT_EQ(flips[1].flip, 1);  // the stored record, not the refused one
    EXPECT_EQ(flips[1].mirror, 1);
    const auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].content, "Modify Mirror");
    EXPECT_EQ(logs[0].source, "10.0.5.1:80-C1 (Gate)");
    EXPECT_EQ(logs[0].about, "Mirror");
}

// Changes made while a write is still out are queued behind it, each built from what the user has set:
// the second slider does not put the first one's old value back, the mirror keeps the new flip.
TEST_F(ParamDialogTest, ChangesWhileAWriteIsOutAreQueuedWithTheUsersValues) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = *static_cast<CColorParamDlg*>(dlg->Page(kParamColour));
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> sets{0};
    m_sdk.onSet = [&, gate](int) {
        if (sets++ == 0) gate.wait();  // the camera is slow to take the first write
    };
    page.OnSliderMoved(1102, 2);         // brightness, written at once
    page.OnSliderMoved(1104, 1);         // contrast, while the brightness is still out
    C<QCheckBox>(&page, 1368)->click();  // flip off
    C<QCheckBox>(&page, 1373)->click();  // mirror on
    EXPECT_TRUE(dlg->Busy());
    release.set_value();
    ASSERT_TRUE(Settle(*dlg));
    const auto images = m_sdk.Written<QV_IMAGE_CFG>(QV_CFG_IMAGE);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].brightness, 2);
    EXPECT_EQ(images[1].contrast, 1);
    const auto flips = m_sdk.Written<QV_FLIP_CFG>(QV_CFG_FLIP);
    ASSERT_EQ(flips.size(), 2u);
    EXPECT_EQ(flips[1].flip, 0);
    EXPECT_EQ(flips[1].mirror, 1);
    EXPECT_EQ(flips[1].scene, 2);
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
}

// A slider released while "Default" is still out is the last action: its write follows the default
// and the sliders keep what it wrote instead of jumping to the defaults read back before it.
TEST_F(ParamDialogTest, ASliderReleasedWhileDefaultIsOutWins) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = *static_cast<CColorParamDlg*>(dlg->Page(kParamColour));
    std::promise<void> inDefault, release;
    std::shared_future<void> gate = release.get_future().share();
    m_sdk.onSet = [&, gate, first = std::make_shared<std::atomic<bool>>(true)](int) {
        if (!first->exchange(false)) return;
        inDefault.set_value();
        gate.wait();
    };
    page.OnDefault();
    inDefault.get_future().wait();
    page.Slider(0)->SetPos(2);  // dragged, then released
    page.OnSliderMoved(1102, 2);
    {
        std::lock_guard<std::mutex> g(m_answerLock);
        m_image = {1, 0, 1, 5};  // the defaults the camera reports after the reset
    }
    release.set_value();
    ASSERT_TRUE(Settle(*dlg));
    const auto images = m_sdk.Written<QV_IMAGE_CFG>(QV_CFG_IMAGE);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].brightness, -1);
    EXPECT_EQ(images[1].brightness, 2);
    EXPECT_EQ(images[1].contrast, 3);
    EXPECT_EQ(page.Slider(0)->GetPos(), 2);
    EXPECT_EQ(page.Slider(2)->GetPos(), 3);
    // The next release starts from what the sliders show.
    page.OnSliderMoved(1103, 2);
    ASSERT_TRUE(Settle(*dlg));
    const auto next = m_sdk.Written<QV_IMAGE_CFG>(QV_CFG_IMAGE).back();
    EXPECT_EQ(next.brightness, 2);
    EXPECT_EQ(next.saturation, 2);
    EXPECT_EQ(next.contrast, 3);
}

// The camera takes a write slowly; the user leaves the page (the settings menu logs out) before it
// returns. The result still reaches the device the write went to: its row follows the camera, and the
// log row names it, whatever the login's state by then.
TEST_F(ParamDialogTest, AWriteThatEndsAfterThePageWasLeftStillUpdatesTheDeviceAndTheLog) {
    auto dlg = MakeDialog();
    Login(*dlg);
    std::promise<void> inSet, release;
    std::shared_future<void> gate = release.get_future().share();
    auto slowOnce = [&] {
        inSet = {};
        release = {};
        gate = release.get_future().share();
        m_sdk.onSet = [&, gate, entered = std::make_shared<std::atomic<bool>>(false)](int) {
            if (entered->exchange(true)) return;
            inSet.set_value();
            gate.wait();
        };
    };

    auto& network = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
    C<QLineEdit>(&network, 1395)->setText("10.0.5.7");
    slowOnce();
    network.OnApply();
    inSet.get_future().wait();
    dlg->StopPreviewAndLogout();  // Live View clicked while "Setting, Please wait..." shows
    ASSERT_EQ(dlg->Slot(), -1);
    release.set_value();
    ASSERT_TRUE(Settle(*dlg));
    ASSERT_GE(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.Last().rfind("Setting Network Succeed!", 0), 0u) << m_messages.Last();
    EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"10.0.5.7");
    {
        CDbRecordset rs(m_store->GetDbConnection());
        rs.Open("select [HOST] from DEVICE where [ID] = ?", 1, {g_DeviceTable[m_slot].ID});
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.GetText("HOST"), "10.0.5.7");
    }
    ASSERT_EQ(Logs().size(), 1u);
    EXPECT_EQ(Logs()[0].content, "Modify Network");
    EXPECT_EQ(Logs()[0].source, "10.0.5.1:80-C1 (Gate)");  // the device as it was when the user applied
    EXPECT_EQ(dlg->GetLoginHandle(), 0);
    EXPECT_NE(ParamChannelItem(*dlg, m_slot, 0), nullptr);

    // Any logged write: its row is written after the page was left.
    Login(*dlg, 1);
    auto& ptz = Show<CPtzParamDlg>(*dlg, kParamPtz);
    slowOnce();
    ptz.OnApply();
    inSet.get_future().wait();
    dlg->StopPreviewAndLogout();
    release.set_value();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(m_messages.Last(), "Setting PTZ Succeed!");
    ASSERT_EQ(Logs().size(), 2u);
    EXPECT_EQ(Logs()[1].content, "Modify PTZ");
    EXPECT_EQ(Logs()[1].source, "10.0.5.7:80-C2 (Gate)");
}

// While a write is out, a page switch or a login is refused with a message, not in silence.
TEST_F(ParamDialogTest, PageSwitchAndLoginWhileAWriteIsOutSayWhy) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = *static_cast<CColorParamDlg*>(dlg->Page(kParamColour));
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    m_sdk.onSet = [gate](int) { gate.wait(); };
    page.OnSliderMoved(1102, 2);  // no busy window: the dialog stays enabled
    ASSERT_TRUE(dlg->Busy());
    ASSERT_TRUE(dlg->isEnabled());
    const int logins = m_sdk.Count("Login");
    dlg->PageButton(kParamVideo)->click();
    EXPECT_EQ(m_messages.Last(), kParamStillBusyText);
    EXPECT_EQ(dlg->CurrentPage(), kParamColour);
    EXPECT_TRUE(dlg->PageButton(kParamColour)->isChecked());
    m_messages.shown.clear();
    dlg->OnTreeDblClk(ParamChannelItem(*dlg, m_slot, 1));
    EXPECT_EQ(m_messages.Last(), kParamStillBusyText);
    // The channel already open is no login: nothing to refuse.
    m_messages.shown.clear();
    dlg->OnTreeDblClk(ParamChannelItem(*dlg, m_slot, 0));
    EXPECT_TRUE(m_messages.shown.empty());
    release.set_value();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(m_sdk.Count("Login"), logins);
    EXPECT_EQ(dlg->Channel(), 0);
}

// A message box that looks at the world when it opens (the user may take long to close it).
struct WatchedMessages : IMessages {
    std::vector<std::string> shown;
    std::function<void(const std::string&)> onShow;
    bool ShowMessageBox(const std::string& text, const std::string&, bool) override {
        shown.push_back(text);
        if (onShow) onShow(text);
        return true;
    }
};

// The camera is held while it takes an HTTP port change; the user leaves the page and comes back
// before the write ends, with no answer (the SDK stopped waiting) or a late one. Where the camera
// answers at its new address and port with the new settings, the device row and the log follow it;
// where it does not, the message says it may have taken the settings and what was asked; a camera that
// said no is a plain failure and is not looked for.
TEST_F(ParamDialogTest, ANetworkWriteWithoutAnAnswerLooksForTheCameraWhereItWasSent) {
    struct Case {
        const char* name;
        int result;        // the write's result
        int answersAfter;  // logins at the new place refused before it answers; -1: never
        const char* message;
        bool follows;
    };
    const Case cases[] = {
        {"no answer, found at once", QV_ERR_TIMEOUT, 0, "Setting Network Succeed!", true},
        {"link lost, found after a restart", QV_ERR_DISCONNECTED, 3, "Setting Network Succeed!", true},
        {"no answer, not found", QV_ERR_TIMEOUT, -1,
         "The device did not answer in time; it may have taken these network settings:", false},
        {"said no", QV_ERR_REFUSED, 0, "Setting Network Failure!", false},
        {"never sent, the link was down", QV_ERR_NOT_SENT, 0, "Setting Network Failure!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_DeviceTable[m_slot].PORT = 80;  // as every case starts
        ASSERT_EQ(m_store->UpdateDeviceAddress(m_slot, L"10.0.5.1", 80), 0);
        {
            std::lock_guard<std::mutex> g(m_answerLock);
            m_network.httpPort = 80;
        }
        auto dlg = MakeDialog();
        // Looked for until found (one try where it never answers), with no pause between the logins.
        dlg->SetProbePlan(
            {c.answersAfter < 0 ? std::chrono::milliseconds(0) : std::chrono::milliseconds(20000),
             std::chrono::milliseconds(0)});
        Login(*dlg);
        auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
        C<QLineEdit>(&page, 1407)->setText("8080");
        std::promise<void> inSet, release;
        std::shared_future<void> gate = release.get_future().share();
        m_sdk.setFailsAt[QV_CFG_NETWORK] =
            static_cast<int>(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).size()) + 1;
        m_sdk.setFailCode = c.result;
        m_sdk.onSet = [&, gate](int command) {
            if (command != QV_CFG_NETWORK) return;
            inSet.set_value();
            gate.wait();  // held
            if (c.result == QV_ERR_REFUSED || c.result == QV_ERR_NOT_SENT) return;
            std::lock_guard<std::mutex> g(m_answerLock);
            m_network.httpPort = 8080;  // it took the change and moved
        };
        auto tries = std::make_shared<std::atomic<int>>(0);
        m_sdk.answersAt = [&, tries](const std::string& host, uint16_t port) {
            if (host != "10.0.5.1" || port != 8080) return false;
            return c.answersAfter >= 0 && (*tries)++ >= c.answersAfter;
        };
        const size_t logs = Logs().size();
        const int logins = m_sdk.Count("Login");
        m_messages.shown.clear();
        page.OnApply();
        inSet.get_future().wait();
        dlg->StopPreviewAndLogout();  // the page left ...
        dlg->Refresh();               // ... and entered again while the camera is held
        release.set_value();
        ASSERT_TRUE(Settle(*dlg));
        m_sdk.onSet = nullptr;
        m_sdk.answersAt = nullptr;
        m_sdk.setFailsAt.clear();
        ASSERT_FALSE(m_messages.shown.empty());
        EXPECT_EQ(m_messages.Last().rfind(Tx(c.message).toStdString(), 0), 0u) << m_messages.Last();
        CDbRecordset rs(m_store->GetDbConnection());
        ASSERT_EQ(rs.Open("select [PORT] from DEVICE where [ID] = ?", 1, {g_DeviceTable[m_slot].ID}), 1);
        int stored = 0;
        rs.GetFieldValue("PORT", stored);
        EXPECT_EQ(stored, c.follows ? 8080 : 80);
        EXPECT_EQ(g_DeviceTable[m_slot].PORT, c.follows ? 8080 : 80);
        ASSERT_EQ(Logs().size(), logs + (c.follows ? 1 : 0));
        if (c.follows) {
            EXPECT_EQ(Logs().back().content, "Modify Network");
            EXPECT_EQ(Logs().back().source, "10.0.5.1:80-C1 (Gate)");
        }
        if (c.result == QV_ERR_REFUSED || c.result == QV_ERR_NOT_SENT) {
            EXPECT_EQ(m_sdk.Count("Login"), logins);  // not looked for
        }
        if (c.answersAfter < 0) {
            // What was asked, for the user to find the camera by.
            EXPECT_NE(m_messages.Last().find("Http Port:8080"), std::string::npos) << m_messages.Last();
            EXPECT_NE(m_messages.Last().find("IP Address:10.0.5.1"), std::string::npos);
        }
        // The camera is reached again through its row; nothing is left busy.
        Login(*dlg);
        EXPECT_NE(dlg->GetLoginHandle(), 0);
        EXPECT_EQ(m_sdk.lastPort, c.follows ? 8080 : 80);
        EXPECT_EQ(m_messages.Last().find(kParamStillBusyText), std::string::npos);
        dlg.reset();
        ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
    }
}

// The device row and the log row are written when the write succeeds, not when the user closes the
// success message.
TEST_F(ParamDialogTest, TheRowAndTheLogAreWrittenBeforeTheSuccessMessage) {
    WatchedMessages boxes;
    std::wstring hostSeen;
    size_t logsSeen = 0;
    boxes.onShow = [&](const std::string& text) {
        if (text.rfind("Setting Network Succeed!", 0) != 0 || !hostSeen.empty()) return;
        hostSeen = g_DeviceTable[m_slot].HOST;
        logsSeen = Logs().size();
    };
    SettingsContext ctx = Ctx();
    ctx.messages = &boxes;
    auto dlg = std::make_unique<CDeviceParamDlg>(ctx, m_sdk, nullptr, 1280);
    dlg->resize(1000, 620);
    dlg->show();
    Login(*dlg);
    auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
    C<QLineEdit>(&page, 1395)->setText("10.0.5.7");
    page.OnApply();
    ASSERT_TRUE(Settle(*dlg));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(hostSeen, L"10.0.5.7");
    EXPECT_EQ(logsSeen, 1u);
}

// The busy window belongs to the page: another settings page shown while a write is out does not have
// it over it; back on this page it shows again, over the preview. The page shown again stays disabled
// under it until the write ends.
TEST_F(ParamDialogTest, TheBusyWindowGoesAndComesBackWithThePage) {
    QWidget menu;
    menu.resize(1200, 700);
    auto* other = new QWidget(&menu);  // the record management page, say
    other->setGeometry(0, 0, 1200, 700);
    other->setAutoFillBackground(true);
    other->setPalette(QPalette(Qt::darkCyan));
    auto* dlg = new CDeviceParamDlg(Ctx(), m_sdk, &menu, 1280);
    dlg->setGeometry(0, 0, 1000, 620);
    menu.show();
    Login(*dlg);
    auto& ptz = Show<CPtzParamDlg>(*dlg, kParamPtz);
    std::promise<void> inSet, release;
    std::shared_future<void> gate = release.get_future().share();
    m_sdk.onSet = [&, gate](int) {
        inSet.set_value();
        gate.wait();
    };
    ptz.OnApply();
    inSet.get_future().wait();
    QWidget* busy = dlg->BusyWindow();
    ASSERT_TRUE(busy->isVisible());
    EXPECT_TRUE(dlg->Preview()->geometry().contains(busy->geometry().topLeft()));
    EXPECT_FALSE(dlg->Tree()->isEnabled());
    // The settings menu shows another page (and logs out of the camera).
    dlg->StopPreviewAndLogout();
    dlg->SetShown(false);
    other->raise();
    SaveScreenshot(&menu, "param_busy_other_page");
    EXPECT_FALSE(busy->isVisible());
    // And comes back: the menu enables and shows the page.
    dlg->SetEnabled(true);
    dlg->SetShown(true);
    dlg->raise();
    m_messages.shown.clear();
    dlg->Refresh();  // the write is still out: the page stays as it is, with nothing to close
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
    EXPECT_EQ(dlg->CurrentPage(), kParamPtz);
    SaveScreenshot(&menu, "param_busy_back");
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(dlg->Tree()->isEnabled());
    EXPECT_FALSE(dlg->Page(kParamPtz)->isEnabled());
    release.set_value();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(dlg->Tree()->isEnabled());
    EXPECT_TRUE(dlg->Page(kParamPtz)->isEnabled());
    // Its result is the only message, and the next login is not refused.
    EXPECT_EQ(m_messages.shown, std::vector<std::string>{"Setting PTZ Succeed!"});
    m_sdk.onSet = nullptr;
    Login(*dlg);
    EXPECT_NE(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(m_messages.shown.size(), 1u) << m_messages.Last();
}

// The colour page without a login shows the same each time: sliders at the left, "0" in the fields, no
// hue row, flip and mirror clear, the lists disabled, whatever camera was shown before and however its
// login went.
TEST_F(ParamDialogTest, TheColourPageWithoutALoginLooksTheSameEachTime) {
    struct Look {
        int positions[4];
        int maxima[4];
        std::string fields[4];
        bool hue, flip, mirror, flipEnabled, mirrorEnabled, sceneEnabled, infraredEnabled;
        int scene, infrared;
    };
    auto look = [&](CDeviceParamDlg& dlg) {
        auto& page = *static_cast<CColorParamDlg*>(dlg.Page(kParamColour));
        Look l{};
        for (int i = 0; i < 4; ++i) {
            l.positions[i] = page.Slider(i)->GetPos();
            l.maxima[i] = page.Slider(i)->GetRangeMax();
            l.fields[i] = C<QLineEdit>(&page, 1356 + i)->text().toStdString();
        }
        l.hue = page.Slider(3)->isVisible();
        l.flip = C<QCheckBox>(&page, 1368)->isChecked();
        l.mirror = C<QCheckBox>(&page, 1373)->isChecked();
        l.flipEnabled = C<QCheckBox>(&page, 1368)->isEnabled();
        l.mirrorEnabled = C<QCheckBox>(&page, 1373)->isEnabled();
        l.sceneEnabled = C<QComboBox>(&page, 1370)->isEnabled();
        l.infraredEnabled = C<QComboBox>(&page, 1372)->isEnabled();
        l.scene = C<QComboBox>(&page, 1370)->currentIndex();
        l.infrared = C<QComboBox>(&page, 1372)->currentIndex();
        return l;
    };
    auto expectSame = [](const Look& a, const Look& b) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(a.positions[i], b.positions[i]) << i;
            EXPECT_EQ(a.maxima[i], b.maxima[i]) << i;
            EXPECT_EQ(a.fields[i], b.fields[i]) << i;
        }
        EXPECT_EQ(a.hue, b.hue);
        EXPECT_EQ(a.flip, b.flip);
        EXPECT_EQ(a.mirror, b.mirror);
        EXPECT_EQ(a.flipEnabled, b.flipEnabled);
        EXPECT_EQ(a.mirrorEnabled, b.mirrorEnabled);
        EXPECT_EQ(a.sceneEnabled, b.sceneEnabled);
        EXPECT_EQ(a.infraredEnabled, b.infraredEnabled);
        EXPECT_EQ(a.scene, b.scene);
        EXPECT_EQ(a.infrared, b.infrared);
    };
    Look first;
    {
        auto dlg = MakeDialog();
        first = look(*dlg);
        SaveScreenshot(dlg.get(), "param_colour_no_login_first");
    }
    EXPECT_EQ(first.positions[0], 0);
    EXPECT_FALSE(first.hue);
    EXPECT_FALSE(first.sceneEnabled);
    // A camera with hue, flip, mirror, scene, infrared and mid-range pictures, then its login lost.
    m_model = "IPC-720P";
    m_image = {128, 140, 120, 90};
    m_sdk.attr.features |= QV_FEATURE_HUE;
    struct Loss {
        const char* how;
        std::function<void(CDeviceParamDlg&)> lose;
    };
    const Loss losses[] = {
        {"logged out, the page shown again",
         [](CDeviceParamDlg& dlg) {
             dlg.StopPreviewAndLogout();
             dlg.Refresh();
         }},
        {"logged out as the settings page is left", [](CDeviceParamDlg& dlg) { dlg.StopPreviewAndLogout(); }},
        {"a login on another channel that fails",
         [this](CDeviceParamDlg& dlg) {
             m_sdk.loginFails = true;
             Login(dlg, 1);
             EXPECT_EQ(m_messages.Last(), "Login Failure!");
         }},
        {"a login on another channel whose preview fails",
         [this](CDeviceParamDlg& dlg) {
             m_sdk.previewFails = true;
             Login(dlg, 1);
             EXPECT_EQ(m_messages.Last(), "Connect Failure!");
         }},
        {"the camera moved by a network write",
         [this](CDeviceParamDlg& dlg) {
             QV_NETWORK_CFG moved = m_network;
             std::snprintf(moved.ip, sizeof moved.ip, "10.0.5.9");
             EXPECT_TRUE(dlg.ApplyNewAddress(m_network, moved));
         }},
    };
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.how);
        m_sdk.loginFails = m_sdk.previewFails = false;
        auto dlg = MakeDialog();
        Login(*dlg);
        const Look camera = look(*dlg);
        ASSERT_TRUE(camera.hue);
        ASSERT_EQ(camera.positions[0], 128);
        ASSERT_TRUE(camera.flip);
        ASSERT_TRUE(camera.sceneEnabled);
        loss.lose(*dlg);
        ASSERT_TRUE(Settle(*dlg));
        EXPECT_EQ(dlg->GetLoginHandle(), 0);
        SaveScreenshot(dlg.get(), QString("param_colour_no_login_after_%1").arg(&loss - losses));
        expectSame(look(*dlg), first);
    }
}

TEST_F(ParamDialogTest, VideoPageChecksAndWrites) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CVideoParamDlg>(*dlg, kParamVideo);
    auto* resolution = C<QComboBox>(&page, 1333);
    ASSERT_EQ(resolution->count(), 2);
    EXPECT_EQ(resolution->currentText().toStdString(), "720P");
    EXPECT_EQ(C<QLineEdit>(&page, 1335)->text().toStdString(), "2048");
    C<QLineEdit>(&page, 1335)->setText("1023");
    page.OnConfig();
    EXPECT_EQ(m_messages.Last(), "Bit Rate out of range(1024-6144 kbps), Please Reset!");
    C<QLineEdit>(&page, 1335)->setText("");
    page.OnConfig();
    EXPECT_EQ(m_messages.Last(), "Bit Rate out of range(1024-6144 kbps), Please Reset!");
    C<QLineEdit>(&page, 1335)->setText("1024");
    page.OnConfig();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(m_messages.Last(), "Setting Video Succeed!");
    auto written = m_sdk.Written<QV_VIDEO_ENCODE_CFG>(QV_CFG_VIDEO_ENCODE);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].bitRate, 1024);
    EXPECT_EQ(written[0].stream, 1);
    EXPECT_EQ(written[0].channel, 1);
    // The sub stream, and its resolution already stored: Apply writes nothing.
    auto* stream = C<QComboBox>(&page, 1329);
    stream->setCurrentIndex(1);
    page.ShowStream();
    EXPECT_EQ(resolution->currentText().toStdString(), "CIF");
    EXPECT_EQ(C<QComboBox>(&page, 1337)->currentIndex(), 19);
    page.OnResolutionApply();
    EXPECT_TRUE(m_sdk.Written<QV_RESOLUTION_CFG>(QV_CFG_RESOLUTION).empty());
    // No frame-rate selection: refused with a message.
    C<QComboBox>(&page, 1337)->setCurrentIndex(-1);
    C<QLineEdit>(&page, 1335)->setText("300");
    page.OnConfig();
    EXPECT_EQ(m_messages.Last(), "Please select frame rate and quality!");
    SaveScreenshot(dlg.get(), "param_video_fake");
}

TEST_F(ParamDialogTest, AudioPageCodecListsPerStream) {
    m_mainCodec = 2;  // AMR reported on the main stream: no selection there
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CAudioParamDlg>(*dlg, kParamAudio);
    auto* codec = C<QComboBox>(&page, 1071);
    EXPECT_EQ(codec->count(), 2);
    EXPECT_EQ(codec->currentIndex(), -1);
    EXPECT_EQ(C<QComboBox>(&page, 1140)->currentIndex(), 1);  // Line In
    page.OnEncodeApply();
    EXPECT_EQ(m_messages.Last(), "Please select an audio type!");
    EXPECT_TRUE(m_sdk.Written<QV_AUDIO_ENCODE_CFG>(QV_CFG_AUDIO_ENCODE).empty());
    C<QComboBox>(&page, 1329)->setCurrentIndex(1);
    page.ShowStream();
    EXPECT_EQ(codec->count(), 3);
    EXPECT_EQ(codec->currentIndex(), 2);
    page.OnEncodeApply();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(m_messages.Last(), "Settings Success,Must reboot before enable it!");
    const auto w = m_sdk.Written<QV_AUDIO_ENCODE_CFG>(QV_CFG_AUDIO_ENCODE);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].stream, 0);
    EXPECT_EQ(w[0].codec, 2);
    EXPECT_EQ(Logs().back().about, "[Sub Stream][AMR][ON]");
    // A failed input read shows its message and MIC.
    m_refusedReads.insert(QV_CFG_AUDIO_INPUT);
    Show<CAudioParamDlg>(*dlg, kParamAudio);
    EXPECT_EQ(m_messages.Last(), "Read audio input settings failed!");
    EXPECT_EQ(C<QComboBox>(&page, 1140)->currentIndex(), 0);
}

TEST_F(ParamDialogTest, OsdNameKeepsTheTailAndBecomesTheChannelsOsdName) {
    auto dlg = MakeDialog();
    Login(*dlg, 1);
    auto& page = Show<COsdParamDlg>(*dlg, kParamOsd);
    EXPECT_EQ(C<QLineEdit>(&page, 1108)->text().toStdString(), "Front door");
    EXPECT_TRUE(C<QCheckBox>(&page, 1107)->isChecked());
    EXPECT_FALSE(C<QCheckBox>(&page, 1106)->isChecked());
    C<QLineEdit>(&page, 1108)->setText("Yard");
    page.OnApply();
    ASSERT_TRUE(Settle(*dlg));
    const auto w = m_sdk.Written<QV_OSD_CFG>(QV_CFG_OSD);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_STREQ(w[0].name, "Yard");
    EXPECT_EQ(w[0].name[6], 'd');  // the old name's bytes behind the terminator
    EXPECT_EQ(w[0].reserved[5], 0x5A);
    EXPECT_EQ(CChannelManager::OsdName(m_slot, 1), L"Yard");
    C<QLineEdit>(&page, 1108)->setText(QString(40, 'x'));
    page.OnApply();
    EXPECT_EQ(m_messages.Last(), "The OSD name is too long!");
    EXPECT_EQ(m_sdk.Written<QV_OSD_CFG>(QV_CFG_OSD).size(), 1u);
}

TEST_F(ParamDialogTest, NetworkApplyComparesFirstAndFollowsTheCamera) {
    struct Closing : ILiveViewHooks {
        std::vector<int> closed;
        bool IsGroupSwitching() override { return false; }
        int CloseChannel(int, int c) override {
            closed.push_back(c);
            return -1;
        }
        void OpenChannel(int, int, int) override {}
        void OpenStartupChannels(int) override {}
    } closing;
    auto dlg = std::make_unique<CDeviceParamDlg>(
        [&] {
            SettingsContext c = Ctx();
            c.liveView = &closing;
            return c;
        }(),
        m_sdk, nullptr, 1280);
    dlg->resize(1000, 620);
    dlg->show();
    g_DeviceTable[m_slot].channels[1].mainConnection = 5;  // the live view has channel 2 open
    Login(*dlg);
    auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
    EXPECT_EQ(C<QLineEdit>(&page, 1410)->text().toStdString(), "00:11:22:33:44:55");
    // Unchanged: nothing closed, nothing written, nothing shown.
    page.OnApply();
    EXPECT_TRUE(closing.closed.empty());
    EXPECT_TRUE(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).empty());
    EXPECT_TRUE(m_messages.shown.empty());
    // Checks in their order.
    C<QLineEdit>(&page, 1397)->setText("0.0.0.0");
    C<QLineEdit>(&page, 1407)->setText("81");
    page.OnApply();
    EXPECT_EQ(m_messages.Last(), "The subnetwork is invalid!");
    C<QLineEdit>(&page, 1397)->setText("255.255.0.0");
    page.OnApply();
    EXPECT_EQ(m_messages.Last(), "HTTP port error! Must be 80 or between 1024 and 49151.");
    C<QLineEdit>(&page, 1397)->setText("255.255.255.0");
    C<QLineEdit>(&page, 1407)->setText("80");
    // DNS only: written, the channels closed, the login kept, the row as it was.
    C<QLineEdit>(&page, 1404)->setText("10.0.5.54");
    page.OnApply();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(closing.closed, std::vector<int>{1});
    ASSERT_EQ(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).size(), 1u);
    EXPECT_NE(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"10.0.5.1");
    // Another device already stored at the new address and port: refused before anything is closed.
    AddDevice(L"10.0.5.9", 80, L"Other");
    closing.closed.clear();
    C<QLineEdit>(&page, 1395)->setText("10.0.5.9");
    page.OnApply();
    EXPECT_EQ(m_messages.Last(), "Equipment already exists, please re-edit!");
    EXPECT_TRUE(closing.closed.empty());
    // A new address: the row follows (it held the camera's old IP), the login ends, the tree is refilled.
    C<QLineEdit>(&page, 1395)->setText("10.0.5.7");
    page.OnApply();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(dlg->Slot(), m_slot);
    EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"10.0.5.7");
    EXPECT_EQ(Logs().back().content, "Modify Network");
    EXPECT_NE(ParamChannelItem(*dlg, m_slot, 0), nullptr);
}

// The live channels closed for a write open again, in their panes, once the camera answers where it
// went; where it is not found there, they stay closed, and the log and the message name them.
TEST_F(ParamDialogTest, ChannelsClosedForANetworkWriteOpenAgainOnlyWhereTheCameraAnswers) {
    struct Live : ILiveViewHooks {
        std::vector<std::pair<int, int>> opened;  // channel, pane
        bool IsGroupSwitching() override { return false; }
        int CloseChannel(int, int c) override { return c == 1 ? 5 : -1; }
        void OpenChannel(int, int c, int pane) override { opened.emplace_back(c, pane); }
        void OpenStartupChannels(int) override {}
    } live;
    struct Case {
        const char* name;
        int result;    // the write's result
        bool answers;  // the camera answers at its new port
        std::vector<std::pair<int, int>> opened;
        const char* closedLine;  // the message's line, "" for none
    };
    const char* closedLine =
        "These live channels were closed for the write and stay closed: 10.0.5.1:80-C1, 10.0.5.1:80-C2";
    const Case cases[] = {
        {"said yes, answers there", 0, true, {{0, -1}, {1, 5}}, ""},
        {"no answer, found there", QV_ERR_TIMEOUT, true, {{0, -1}, {1, 5}}, ""},
        {"said yes, not found there", 0, false, {}, closedLine},
        {"no answer, not found", QV_ERR_TIMEOUT, false, {}, closedLine},
    };
    SettingsContext ctx = Ctx();
    ctx.liveView = &live;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live.opened.clear();
        ASSERT_EQ(m_store->UpdateDeviceAddress(m_slot, L"10.0.5.1", 80), 0);
        {
            std::lock_guard<std::mutex> g(m_answerLock);
            m_network.httpPort = 80;
        }
        for (int ch : {0, 1}) g_DeviceTable[m_slot].channels[ch].mainConnection = 5;  // open in the live view
        auto dlg = std::make_unique<CDeviceParamDlg>(ctx, m_sdk, nullptr, 1280);
        dlg->SetProbePlan({std::chrono::milliseconds(c.answers ? 20000 : 0), std::chrono::milliseconds(0)});
        Login(*dlg);
        auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
        C<QLineEdit>(&page, 1407)->setText("8080");
        m_sdk.setFailsAt[QV_CFG_NETWORK] = static_cast<int>(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).size()) + 1;
        m_sdk.setFailCode = c.result == 0 ? -1 : c.result;
        if (c.result == 0) m_sdk.setFailsAt.clear();
        m_sdk.onSet = [&](int) {
            std::lock_guard<std::mutex> g(m_answerLock);
            m_network.httpPort = 8080;
        };
        m_sdk.answersAt = [&](const std::string&, uint16_t port) { return port != 8080 || c.answers; };
        const size_t logs = Logs().size();
        m_messages.shown.clear();
        page.OnApply();
        ASSERT_TRUE(Settle(*dlg));
        m_sdk.onSet = nullptr;
        m_sdk.answersAt = nullptr;
        m_sdk.setFailsAt.clear();
        for (int ch : {0, 1}) g_DeviceTable[m_slot].channels[ch].mainConnection = 0;
        EXPECT_EQ(live.opened, c.opened);
        const bool left = *c.closedLine != 0;
        ASSERT_FALSE(m_messages.shown.empty());
        EXPECT_EQ(m_messages.Last().find(closedLine) != std::string::npos, left) << m_messages.Last();
        const auto rows = Logs();
        ASSERT_GT(rows.size(), logs);
        EXPECT_EQ(rows.back().content == "Live channels left closed", left);
        if (left) {
            EXPECT_EQ(rows.back().about, "10.0.5.1:80-C1, 10.0.5.1:80-C2");
        }
        dlg.reset();
        ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
    }
}

// A read that fails leaves no addresses of an earlier read in the fields: Apply cannot write them.
TEST_F(ParamDialogTest, AFailedNetworkReadLeavesNothingToApply) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
    EXPECT_EQ(C<QLineEdit>(&page, 1395)->text().toStdString(), "10.0.5.1");
    {
        std::lock_guard<std::mutex> g(m_answerLock);
        m_refusedReads.insert(QV_CFG_NETWORK);
    }
    Show<CColorParamDlg>(*dlg, kParamColour);
    Show<CNetworkParamDlg>(*dlg, kParamNetwork);
    EXPECT_EQ(m_messages.Last(), "Read network settings failed!");
    for (int id : {1395, 1397, 1399, 1410, 1404, 1405})
        EXPECT_TRUE(C<QLineEdit>(&page, id)->text().isEmpty()) << id;
    page.OnApply();
    EXPECT_EQ(m_messages.Last(), "The IP Address is invalid!");
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_TRUE(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).empty());
}

TEST_F(ParamDialogTest, AnAddressTheStoreCannotTakeIsReported) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
    C<QLineEdit>(&page, 1395)->setText("10.0.5.8");
    ASSERT_TRUE(m_store->TrySetWriteGuard());  // old rows being purged: the row cannot change now
    page.OnApply();
    ASSERT_TRUE(Settle(*dlg));
    m_store->ClearWriteGuard();
    ASSERT_GE(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[m_messages.shown.size() - 2].rfind("Setting Network Succeed!", 0), 0u);
    EXPECT_EQ(m_messages.Last(),
              "The device's new address could not be saved; edit the device on the device page!");
    EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"10.0.5.1");
    EXPECT_EQ(dlg->GetLoginHandle(), 0);  // the camera moved all the same
}

TEST_F(ParamDialogTest, ResolutionApplyWithAnEmptyListIsRefused) {
    m_sdk.attr.mainResolutions = 0;
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CVideoParamDlg>(*dlg, kParamVideo);
    EXPECT_EQ(C<QComboBox>(&page, 1333)->count(), 0);
    page.OnResolutionApply();
    EXPECT_EQ(m_messages.Last(), "Please select a resolution!");
    EXPECT_TRUE(m_sdk.Written<QV_RESOLUTION_CFG>(QV_CFG_RESOLUTION).empty());
}

TEST_F(ParamDialogTest, MotionApplyStopsAtTheFirstRefusal) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CMotionParamDlg>(*dlg, kParamMotion);
    EXPECT_TRUE(dlg->MotionPageShown());
    EXPECT_EQ(m_sdk.Count("InputDrawData"), 1);
    EXPECT_EQ(m_sdk.Count("SetDrawCallBack"), 1);
    EXPECT_TRUE(C<QCheckBox>(&page, 1377)->isChecked());
    EXPECT_EQ(C<QLineEdit>(&page, 1387)->text().toStdString(), "75");  // 90
    EXPECT_EQ(C<QLineEdit>(&page, 1388)->text().toStdString(), "0");   // 10
    // The callback's rectangle reaches the edit copies on the UI thread.
    CMotionParamDlg::MotionDrawCallback(0, 5, 6, 105, 86, "3", &page);
    CMotionParamDlg::MotionDrawCallback(0, 1, 1, 2, 2, "9", &page);
    QV_MOTION_AREA_CFG copies[4];
    ASSERT_TRUE(WaitUntil([&] {
        page.EditCopies(copies);
        return copies[2].width == 100;
    }));
    EXPECT_EQ(copies[2].x, 5);
    EXPECT_EQ(copies[2].height, 80);
    m_sdk.setFailsAt[QV_CFG_MOTION_AREA] = 3;
    page.OnApply();
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(m_messages.Last(), "Setting Motion Detection Failed!");
    const auto w = m_sdk.Written<QV_MOTION_AREA_CFG>(QV_CFG_MOTION_AREA);
    ASSERT_EQ(w.size(), 3u);  // areas 1 and 2 written, 3 refused, 4 never sent
    EXPECT_EQ(w[0].sensitivity, 90);
    EXPECT_EQ(w[1].sensitivity, 15);
    EXPECT_EQ(w[2].area, 3);
    EXPECT_EQ(w[2].width, 100);
    EXPECT_TRUE(Logs().empty());
    // Another page hides the drawn areas.
    dlg->ShowParamPage(kParamPtz);
    EXPECT_EQ(m_sdk.Count("EnablePic"), 4);
    EXPECT_FALSE(dlg->MotionPageShown());
}

TEST_F(ParamDialogTest, PtzKeepsABaudMissingFromTheList) {
    m_baud = 115200;
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CPtzParamDlg>(*dlg, kParamPtz);
    EXPECT_EQ(C<QComboBox>(&page, 1358)->currentText().toStdString(), "115200");
    EXPECT_EQ(C<QComboBox>(&page, 1361)->currentIndex(), 1);
    EXPECT_EQ(C<QComboBox>(&page, 1362)->currentIndex(), 2);
    C<QLineEdit>(&page, 1359)->setText("256");
    page.OnApply();
    EXPECT_EQ(m_messages.Last(), "Address range is 0 to 255!");
    C<QLineEdit>(&page, 1359)->setText("255");
    page.OnApply();
    ASSERT_TRUE(Settle(*dlg));
    const auto w = m_sdk.Written<QV_PTZ_SERIAL_CFG>(QV_CFG_PTZ_SERIAL);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].baudRate, 115200);
    EXPECT_EQ(w[0].address, 255);
    EXPECT_EQ(Logs().back().about,
              "Protocol:1 Address:255 Baud Rate:115200 Data Bit:8 Stop Bit:2, Parity:EVEN");
}

TEST_F(ParamDialogTest, RebootRefusedOrCancelledKeepsTheLogin) {
    auto dlg = MakeDialog();
    Login(*dlg);
    auto& page = Show<CSystemParamDlg>(*dlg, kParamSystem);
    m_messages.answers = {false};
    page.OnReboot(false);
    EXPECT_EQ(m_sdk.Count("SetConfig"), 0);
    m_sdk.setFailsAt[QV_CMD_REBOOT] = 1;
    page.OnReboot(false);
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_NE(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(m_messages.Last(), "Are you sure to reboot the device?");
    EXPECT_TRUE(Logs().empty());
    page.OnReboot(true);
    ASSERT_TRUE(Settle(*dlg));
    EXPECT_EQ(dlg->GetLoginHandle(), 0);
    EXPECT_EQ(m_messages.Last(), "Reset Succeed!");
    EXPECT_EQ(Logs().back().content, "Reset");
}

// Each page shows alone, beside the preview and under the page buttons, with every one of its controls
// whole inside it (a control pushed past the page's edge is cut off on the screen).
TEST_F(ParamDialogTest, EveryPageShowsWholeBesideThePreview) {
    auto dlg = MakeDialog();
    Login(*dlg);
    const char* names[kParamPageCount] = {"colour", "video",   "audio", "osd",   "network",
                                          "motion", "alarmin", "ptz",   "system"};
    const QRect preview = dlg->Preview()->geometry();
    const QRect tree = dlg->Tree()->geometry();
    for (int page = 0; page < kParamPageCount; ++page) {
        dlg->ShowParamPage(page);
        ASSERT_TRUE(Settle(*dlg));
        const QImage shot = SaveScreenshot(dlg.get(), QString("param_page_%1").arg(names[page]));
        EXPECT_EQ(dlg->CurrentPage(), page);
        for (int other = 0; other < kParamPageCount; ++other) {
            EXPECT_EQ(dlg->Page(other)->isVisible(), other == page)
                << names[page] << " shows " << names[other];
            EXPECT_EQ(dlg->PageButton(other)->isChecked(), other == page) << names[page];
        }
        const QWidget* shown = dlg->Page(page);
        const QRect area = shown->geometry();
        EXPECT_TRUE(dlg->rect().contains(area)) << names[page];
        EXPECT_FALSE(area.intersects(preview)) << names[page];
        EXPECT_FALSE(area.intersects(tree)) << names[page];
        EXPECT_GE(area.top(), dlg->PageButton(page)->geometry().bottom()) << names[page];
        int controls = 0;
        for (const QWidget* w : shown->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(shown) || w->isWindow() || w->size().isEmpty()) continue;
            const QRect r(w->mapTo(shown, QPoint(0, 0)), w->size());
            EXPECT_TRUE(shown->rect().contains(r))
                << names[page] << ": " << w->metaObject()->className() << " '"
                << w->objectName().toStdString() << "' at " << r.x() << "," << r.y() << " " << r.width()
                << "x" << r.height();
            ++controls;
        }
        EXPECT_GT(controls, 0) << names[page] << " shows nothing";
        // The page is drawn where it stands: not one flat colour.
        const QImage drawn = shot.copy(area);
        bool varied = false;
        for (int y = 0; y < drawn.height() && !varied; y += 2)
            for (int x = 0; x < drawn.width() && !varied; x += 2)
                varied = drawn.pixel(x, y) != drawn.pixel(0, 0);
        EXPECT_TRUE(varied) << names[page];
    }
}

}  // namespace
