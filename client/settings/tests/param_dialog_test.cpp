#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <atomic>
#include <future>

#include "client/engine/channel_manager.h"
#include "client/liveview/single_video_wnd.h"
#include "client/settings/param_pages.h"
#include "client/settings/tests/param_dialog_fixture.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/background_work.h"

namespace {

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
             EXPECT_EQ(dlg.ApplyNewAddress(m_network, moved).result, CDeviceParamDlg::RowFollow::kFollowed);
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
