// The PTZ, preset, cruise and colour panels, the PTZ control and cruise set dialogs and the floating
// control panel: what each button sends, in order, through the real channel manager's table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <chrono>
#include <future>

#include "client/liveview/colour_panel_dlg.h"
#include "client/liveview/control_panel_dlg.h"
#include "client/liveview/cruise_dlg.h"
#include "client/liveview/ptz_panel_dlg.h"
#include "client/liveview/tests/panel_fixture.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/store/store_types.h"
#include "db/db_connection.h"
#include "platform/background_work.h"

using namespace liveview;

namespace {

class PtzPanels : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        m_slot = AddDevice(L"127.0.0.11", 2, L"Gate");
        ASSERT_GE(m_slot, 0);
        m_engine->SetSlotChannel(0, EncodeChannelKey(m_slot, 1));
    }
    int m_slot = -1;
};

// Presses the button with the mouse: the button posts WM_PTZ_BUTTON to its panel.
void Click(QWidget* button, bool release = true) {
    Press(button, {5, 5});
    if (release) Release(button, {5, 5});
    QApplication::processEvents();
}

TEST_F(PtzPanels, PressAndReleaseReachTheSenderInOrder) {
    CPtzPanelDlg panel(Ctx(), nullptr);
    panel.resize(240, 195);
    panel.show();
    EXPECT_EQ(panel.SpeedSlider()->GetPos(), 34);
    Click(panel.Button(kUpLeft));
    const int d = m_slot, c = 1;
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, c, PTZ_UP, 34, false}, {d, c, PTZ_LEFT, 34, true}, {d, c, PTZ_STOP, 0, false}}));
    ClearSent();
    // The speed is read at the press; lens buttons too.
    panel.SpeedSlider()->SetPos(63);
    Click(panel.Button(kShrink));
    Click(panel.Button(kFocusIn));
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, c, PTZ_SHRINK, 63, false}, {d, c, PTZ_STOP, 0, false},
                                            {d, c, PTZ_FOCUS_IN, 63, false}, {d, c, PTZ_STOP, 0, false}}));
    ClearSent();
    // The centre: a click stops, its release sends nothing more.
    Click(panel.Button(kCentre));
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, c, PTZ_STOP, 0, false}}));
    ClearSent();
    // Cruise start and scan: the speed first, the command 10 ms later; scan goes to the channel's SCANS.
    g_DeviceTable[d].channels[c].SCANS = 98;
    panel.SpeedSlider()->SetPos(20);
    Click(panel.Button(kCruiseStart));
    Click(panel.Button(kScanRange));
    Click(panel.Button(kLightOff));
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, c, PTZ_SET_SPEED, 20, false}, {d, c, PTZ_AUTO_CRUISE_START, 0, true},
                                            {d, c, PTZ_SET_SPEED, 20, false}, {d, c, PTZ_PRESET_GOTO, 98, true},
                                            {d, c, PTZ_LIGHT_OFF, 0, false}}));
    EXPECT_EQ(m_rights.lastRight, 6);
    panel.SpeedSlider()->SetPos(34);
    SaveScreenshot(&panel, "ptz_panel");
}

TEST_F(PtzPanels, NothingWithoutRightPaneOrLogin) {
    CPtzPanelDlg panel(Ctx(), nullptr);
    panel.show();
    // A guest: refused, nothing sent.
    m_rights.answer = false;
    Click(panel.Button(kUp));
    Click(panel.Button(kWiperOn));
    EXPECT_TRUE(Sent().empty());
    m_rights.answer = true;
    // An empty selected pane, and no pane at all.
    m_pane = 1;
    Click(panel.Button(kUp));
    m_pane = -1;
    Click(panel.Button(kLightOn));
    EXPECT_TRUE(Sent().empty());
    m_pane = 0;
    // Nobody logged in: the press opens the login, and although somebody logs in there it sends nothing;
    // its release (swallowed by the login) would never have stopped the camera.
    g_CurrentUser.Clear();
    panel.OnPtzButton(0x201, kUp);
    EXPECT_EQ(m_rights.prompts, 1);
    EXPECT_TRUE(Sent().empty());
    // A release never opens the login.
    g_CurrentUser.Clear();
    panel.OnPtzButton(0x202, kUp);
    EXPECT_EQ(m_rights.prompts, 1);
    EXPECT_TRUE(Sent().empty());
    // StopSelected needs no right.
    m_rights.answer = false;
    panel.StopSelected();
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{m_slot, 1, PTZ_STOP, 0, false}}));
}

TEST_F(PtzPanels, PresetRowsSendTheirIndex) {
    CPresetPanelDlg panel(Ctx(), nullptr);
    panel.resize(240, 195);
    panel.show();
    CSkinListCtrl* list = panel.List();
    ASSERT_EQ(list->rowCount(), 256);
    EXPECT_EQ(list->item(0, 0)->text(), "001");
    EXPECT_EQ(list->item(255, 1)->text(), "Preset256");
    panel.OnPreset(1027);  // no row selected
    EXPECT_TRUE(Sent().empty());
    list->setCurrentCell(0, 0);
    panel.OnPreset(1027);
    list->setCurrentCell(41, 0);
    panel.OnPreset(1026);
    panel.OnPreset(1057);
    const int d = m_slot;
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, 1, PTZ_PRESET_GOTO, 0, false}, {d, 1, PTZ_PRESET_SET, 41, false},
                                            {d, 1, PTZ_PRESET_CLEAR, 41, false}}));
    SaveScreenshot(&panel, "preset_panel");
}

TEST_F(PtzPanels, ControlDialogSavesScanPresetsAndSendsTheSpeedFrame) {
    ASSERT_EQ(m_engine->SaveChannelScan(m_slot, 1, 98, 91, 92), 0);
    ASSERT_EQ(m_engine->ConnectChannel(m_slot, 1), 0);
    CPtzControlDlg dlg(Ctx());
    dlg.SetChannel(m_slot, 1);
    dlg.show();
    EXPECT_EQ(dlg.Combo(1426)->currentText(), "092");
    EXPECT_EQ(dlg.Combo(1427)->currentText(), "093");
    EXPECT_EQ(dlg.Combo(1428)->currentText(), "099");
    dlg.Combo(1426)->setCurrentIndex(10);
    dlg.Combo(1428)->setCurrentIndex(0);
    dlg.OnSave();
    dlg.FlushForTest();
    const CHANNEL_INFO& ch = g_DeviceTable[m_slot].channels[1];
    EXPECT_EQ(std::make_tuple(ch.SCANS, ch.SCANL, ch.SCANR), std::make_tuple(0, 10, 92));
    // The pad acts on the dialog's channel, whatever the page selected.
    m_pane = -1;
    dlg.OnPtzButton(0x201, kDownRight);
    dlg.OnPtzButton(0x202, kDownRight);
    dlg.Combo(1024)->setCurrentIndex(4);
    dlg.OnClick(1400);
    dlg.OnClick(1060);
    const int d = m_slot;
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{d, 1, PTZ_DOWN, 34, false}, {d, 1, PTZ_RIGHT, 34, true},
                                            {d, 1, PTZ_STOP, 0, false}, {d, 1, PTZ_PRESET_SET, 4, false},
                                            {d, 1, PTZ_PRESET_GOTO, 10, false}}));
    // Scan speed 0..30 as the PELCO-D frame, through the serial port.
    dlg.ScanSpeedSlider()->SetPos(30);
    m_net.calls.clear();
    dlg.OnScanSpeed();
    dlg.FlushForTest();
    ASSERT_EQ(m_net.calls.size(), 1u);
    EXPECT_EQ(m_net.calls[0], std::make_tuple(std::string("serial"), 14, 0));
    SaveScreenshot(&dlg, "ptz_control_dialog");
    m_engine->DisconnectChannel(m_slot, 1);
}

// Another writer holds the database (the saves wait up to its five-second busy time-out): the windows
// answer at once, and the rows and the records in memory follow once the database is free.
TEST_F(PtzPanels, ScanAndCruiseSavesDoNotWaitForTheDatabase) {
    ASSERT_EQ(m_engine->ConnectChannel(m_slot, 1), 0);
    CPtzControlDlg scan(Ctx());
    scan.SetChannel(m_slot, 1);
    int area = -1;
    ASSERT_EQ(m_engine->AddArea(0, L"Yard", &area), 0);
    const int yardDevice = AddDevice(L"127.0.0.12", 1, L"Door", area);
    CCruiseSetDlg cruise(Ctx());
    cruise.show();
    QApplication::processEvents();
    QTreeWidgetItem* channelItem = nullptr;
    for (QTreeWidgetItemIterator it(cruise.Tree()); *it; ++it)
        if ((*it)->text(0) == "Door") channelItem = (*it)->child(0);
    ASSERT_NE(channelItem, nullptr);
    cruise.OnTreeClick(channelItem);
    ASSERT_EQ(cruise.SelectedKey(), EncodeChannelKey(yardDevice, 0));
    CDbConnection other;
    ASSERT_TRUE(other.Open(m_engine->GetDbConnection()->GetConnectionString()));
    ASSERT_GE(other.Execute("begin exclusive"), 0);
    scan.Combo(1426)->setCurrentIndex(21);
    const auto before = std::chrono::steady_clock::now();
    scan.OnSave();
    scan.OnScanSpeed();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    cruise.CruiseCombo(2)->setCurrentIndex(17);
    cruise.OnOK();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    EXPECT_NE(g_DeviceTable[m_slot].channels[1].SCANL, 21);  // not before the row is written
    ASSERT_GE(other.Execute("commit"), 0);
    scan.FlushForTest();
    cruise.FlushForTest();
    EXPECT_EQ(g_DeviceTable[m_slot].channels[1].SCANL, 21);
    EXPECT_EQ(g_DeviceTable[yardDevice].channels[0].CRUISE[2], 17);
    m_engine->DisconnectChannel(m_slot, 1);
}

TEST_F(PtzPanels, CruiseButtonsCallTheirPresets) {
    ASSERT_EQ(m_engine->SaveChannelCruise(m_slot, 1, 3, 5, 7, 9), 0);
    CCruisePanelDlg panel(Ctx(), nullptr);
    panel.resize(240, 195);
    panel.show();
    EXPECT_EQ(panel.Button(1415)->text(), "Cruise 1");
    panel.OnButton(1416);
    panel.OnButton(1219);
    m_rights.answer = false;
    panel.OnButton(1418);
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{m_slot, 1, PTZ_PRESET_GOTO, 5, false}, {m_slot, 1, PTZ_STOP, 0, false}}));
    SaveScreenshot(&panel, "cruise_panel");
}

TEST_F(PtzPanels, CruiseSetDialogSavesAndCopies) {
    int area = -1;
    ASSERT_EQ(m_engine->AddArea(0, L"Yard", &area), 0);
    const int other = AddDevice(L"127.0.0.12", 2, L"", area);
    const int gate = AddDevice(L"127.0.0.13", 1, L"Door", area);
    ASSERT_EQ(m_engine->SaveChannelCruise(other, 0, 1, 2, 3, 4), 0);
    CCruiseSetDlg dlg(Ctx());
    dlg.show();
    QApplication::processEvents();
    // Yard > 127.0.0.12:37777 > two channels, and Door > one channel; the copy list names every channel.
    CSkinTreeCtrl* tree = dlg.Tree();
    ASSERT_GE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* yard = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == "Yard") yard = tree->topLevelItem(i);
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(yard->childCount(), 2);
    QTreeWidgetItem* device = yard->child(0);
    EXPECT_EQ(device->text(0), "127.0.0.12:37777");
    EXPECT_EQ(dlg.CopyCombo()->itemText(0), "Copy to all");
    EXPECT_EQ(dlg.CopyCombo()->itemText(1), "127.0.0.12:37777-C01");
    EXPECT_EQ(dlg.CopyCombo()->itemText(3), "Door-C01");
    // OK with no channel: the message.
    dlg.OnOK();
    EXPECT_EQ(m_messages.shown, std::vector<std::string>{"Please choose channels!"});
    // A channel shows its cruises; OK saves the combos.
    dlg.OnTreeClick(device->child(0));
    EXPECT_EQ(dlg.SelectedKey(), EncodeChannelKey(other, 0));
    EXPECT_EQ(dlg.CruiseCombo(1)->currentText(), "003");
    dlg.CruiseCombo(3)->setCurrentIndex(40);
    dlg.OnOK();
    dlg.FlushForTest();
    EXPECT_EQ(g_DeviceTable[other].channels[0].CRUISE[3], 40);
    // Copy takes the stored values, not an unsaved combo; to one channel, then to all loaded others.
    dlg.CruiseCombo(0)->setCurrentIndex(99);
    dlg.CopyCombo()->setCurrentIndex(3);
    dlg.OnCopy();
    dlg.FlushForTest();
    EXPECT_EQ(std::vector<int>(g_DeviceTable[gate].channels[0].CRUISE, g_DeviceTable[gate].channels[0].CRUISE + 4),
              (std::vector<int>{1, 2, 3, 40}));
    dlg.CopyCombo()->setCurrentIndex(0);
    dlg.OnCopy();
    dlg.FlushForTest();
    EXPECT_EQ(g_DeviceTable[m_slot].channels[1].CRUISE[3], 40);
    EXPECT_EQ(g_DeviceTable[other].channels[1].CRUISE[3], 40);
    EXPECT_EQ(g_DeviceTable[other].channels[0].CRUISE[0], 1);
    // A device item clears the selection.
    dlg.OnTreeClick(device);
    EXPECT_EQ(dlg.SelectedKey(), -1);
    SaveScreenshot(&dlg, "cruise_set_dialog");
}

class ColourPanel : public PtzPanels {
  protected:
    void SetUp() override {
        PtzPanels::SetUp();
        ASSERT_EQ(m_engine->ConnectChannel(m_slot, 1), 0);  // reads the model text and the image block
    }
    void TearDown() override {
        m_engine->DisconnectChannel(m_slot, 1);
        PtzPanels::TearDown();
    }
};

TEST_F(ColourPanel, RangesFollowTheModelAndAReleaseSendsTheBlock) {
    CColorPanelDlg panel(Ctx(), nullptr);
    panel.resize(240, 195);
    panel.show();
    std::vector<int> results;
    QObject::connect(&panel, &CColorPanelDlg::configApplied, [&](int r) { results.push_back(r); });
    panel.SetPane(0);
    // "S6": brightness and contrast 0..4, saturation 0..2, hue off; the stored brightness 7 shows as 4.
    EXPECT_EQ(panel.Slider(1308)->GetRangeMax(), 4);
    EXPECT_EQ(panel.Slider(1309)->GetRangeMax(), 2);
    EXPECT_EQ(panel.Slider(1310)->GetRangeMax(), 4);
    EXPECT_FALSE(panel.Slider(1311)->IsSliderEnabled());
    EXPECT_EQ(panel.Slider(1308)->GetPos(), 4);
    SaveScreenshot(&panel, "colour_panel");
    // Releasing contrast at 3 sends the stored block with contrast 3, off the UI thread; the stored
    // block changes once the camera took it.
    panel.OnSliderMoved(1310, 3);
    panel.FlushForTest();
    ASSERT_EQ(m_net.Sets().size(), 1u);
    EXPECT_EQ(m_net.Sets()[0], (std::array<int, 4>{7, 1, 3, 3}));
    const int* stored = g_DeviceTable[m_slot].channels[1].image;
    EXPECT_EQ(stored[2], 3);
    // A refused set keeps the stored block.
    m_net.refuseSets = true;
    panel.OnSliderMoved(1309, 2);
    panel.FlushForTest();
    EXPECT_EQ(stored[1], 1);
    // A guest moves sliders but nothing is sent.
    m_net.refuseSets = false;
    m_rights.answer = false;
    panel.OnSliderMoved(1308, 1);
    panel.FlushForTest();
    EXPECT_EQ(m_net.Sets().size(), 2u);
    EXPECT_EQ(results, (std::vector<int>{0, -7}));
    // Default: {-1, 0, 0, 0}, then the block read back fills the sliders (ranges unchanged).
    m_rights.answer = true;
    panel.OnDefault();
    panel.FlushForTest();
    EXPECT_EQ(m_net.Sets().back(), (std::array<int, 4>{-1, 0, 0, 0}));
    EXPECT_EQ(stored[0], 128);
    EXPECT_EQ(panel.Slider(1308)->GetPos(), 4);  // clamped by the unchanged 0..4 range
    EXPECT_EQ(panel.Slider(1311)->GetPos(), 128);
    // A refused default changes nothing.
    m_net.refuseSets = true;
    g_DeviceTable[m_slot].channels[1].image[3] = 9;
    panel.OnDefault();
    panel.FlushForTest();
    EXPECT_EQ(stored[3], 9);
    // An empty pane: every slider at 0, the hue slider's state kept.
    panel.SetPane(1);
    EXPECT_EQ(panel.Pane(), 1);
    for (int id = 1308; id <= 1311; ++id) EXPECT_EQ(panel.Slider(id)->GetPos(), 0) << id;
    EXPECT_EQ(panel.Slider(1308)->GetRangeMax(), 255);
    EXPECT_FALSE(panel.Slider(1311)->IsSliderEnabled());
}

// A second slider released while the first write is still out is built from what the user has set:
// it does not put the first slider's old value back on the camera.
TEST_F(ColourPanel, ASecondReleaseBeforeTheFirstWriteReturnedKeepsTheFirstValue) {
    CColorPanelDlg panel(Ctx(), nullptr);
    panel.SetPane(0);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> sets{0};
    m_net.onImageSet = [&, gate] {
        if (sets++ == 0) gate.wait();
    };
    panel.OnSliderMoved(1308, 2);  // brightness
    panel.OnSliderMoved(1310, 1);  // contrast, before the camera took the brightness
    release.set_value();
    panel.FlushForTest();
    EXPECT_EQ(m_net.Sets(), (std::vector<std::array<int, 4>>{{2, 1, 2, 3}, {2, 1, 1, 3}}));
    const int* stored = g_DeviceTable[m_slot].channels[1].image;
    EXPECT_EQ(std::vector<int>(stored, stored + 4), (std::vector<int>{2, 1, 1, 3}));
    // A refused write: the slider keeps its value, the next write starts from the stored block.
    m_net.refuseSets = true;
    panel.OnSliderMoved(1309, 2);
    panel.FlushForTest();
    m_net.refuseSets = false;
    panel.OnSliderMoved(1308, 3);
    panel.FlushForTest();
    EXPECT_EQ(m_net.Sets().back(), (std::array<int, 4>{3, 1, 1, 3}));
}

// "Default" has not returned when the user releases a slider: the release is the last action, so the
// camera, the stored block and the sliders all end with it, not with the defaults read back before it.
TEST_F(ColourPanel, ASliderReleasedWhileDefaultIsOutWins) {
    CColorPanelDlg panel(Ctx(), nullptr);
    panel.SetPane(0);
    auto sliders = [&] {
        std::array<int, 4> v{};
        for (int i = 0; i < 4; ++i) v[i] = panel.Slider(1308 + i)->GetPos();
        return v;
    };
    auto shownFromCamera = [&] {  // the camera's block as the S6 ranges show it
        const auto& c = m_net.image;
        return std::array<int, 4>{std::min(c[0], 4), std::min(c[1], 2), std::min(c[2], 4), c[3]};
    };
    const int* stored = g_DeviceTable[m_slot].channels[1].image;
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the release is refused" : "the release is taken");
        m_net.image = {7, 1, 2, 3};
        std::copy(m_net.image.begin(), m_net.image.end(), g_DeviceTable[m_slot].channels[1].image);
        panel.SetPane(0);
        std::promise<void> inDefault, release;
        std::shared_future<void> gate = release.get_future().share();
        auto sets = std::make_shared<std::atomic<int>>(0);
        m_net.onImageSet = [&, gate, sets, refused] {
            const int n = (*sets)++;
            if (n == 1) m_net.refuseSets = refused;  // the release's set
            if (n != 0) return;
            inDefault.set_value();  // the camera is slow to take the default
            gate.wait();
        };
        panel.OnDefault();
        inDefault.get_future().wait();
        panel.Slider(1308)->SetPos(2);  // dragged, then released
        panel.OnSliderMoved(1308, 2);
        release.set_value();
        panel.FlushForTest();
        m_net.onImageSet = nullptr;
        m_net.refuseSets = false;
        EXPECT_EQ(std::vector<int>(stored, stored + 4),
                  std::vector<int>(m_net.image.begin(), m_net.image.end()));
        std::array<int, 4> expected = shownFromCamera();
        if (refused) {
            expected[0] = 2;  // a refused release keeps its slider where the user left it
            EXPECT_EQ(m_net.image, (std::array<int, 4>{128, 128, 128, 128}));
        } else {
            EXPECT_EQ(m_net.image, (std::array<int, 4>{2, 1, 2, 3}));
        }
        EXPECT_EQ(sliders(), expected);
        // The next release starts from what the camera holds.
        panel.OnSliderMoved(1310, 1);
        panel.FlushForTest();
        std::array<int, 4> next = m_net.image;
        EXPECT_EQ(next, (refused ? std::array<int, 4>{128, 128, 1, 128} : std::array<int, 4>{2, 1, 1, 3}));
    }
}

// The panel goes while the camera has not answered its write: no wait, and the late result is dropped.
TEST_F(ColourPanel, ClosingWhileTheCameraIsSlowDoesNotWait) {
    auto* panel = new CColorPanelDlg(Ctx(), nullptr);
    panel->SetPane(0);
    std::promise<void> inSet, release;
    std::shared_future<void> gate = release.get_future().share();
    m_net.onImageSet = [&, gate] {
        inSet.set_value();
        gate.wait();
    };
    int applied = 0;
    QObject::connect(panel, &CColorPanelDlg::configApplied, [&](int) { ++applied; });
    panel->OnSliderMoved(1308, 2);
    panel->OnSliderMoved(1310, 1);  // queued behind it: dropped with the panel
    inSet.get_future().wait();
    const auto before = std::chrono::steady_clock::now();
    delete panel;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    release.set_value();
    ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(5)));
    QApplication::processEvents();
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(m_net.Sets().size(), 1u);
}

TEST_F(ColourPanel, FloatingPanelCarriesTheFourPagesAndStopsWhenLeft) {
    CControlPanelDlg panel(Ctx());
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(panel.size(), QSize(246, 250));
    EXPECT_TRUE(panel.PtzPage()->isVisible());
    EXPECT_FALSE(panel.ColourPage()->isVisible());
    EXPECT_EQ(panel.SetPane(0), 1);
    EXPECT_EQ(panel.ColourPage()->Pane(), 0);
    SaveScreenshot(&panel, "floating_panel");
    panel.ShowPage(3);
    EXPECT_TRUE(panel.ColourPage()->isVisible());
    EXPECT_FALSE(panel.PtzPage()->isVisible());
    SaveScreenshot(&panel, "floating_panel_colour");
    panel.ShowPage(4);
    EXPECT_EQ(panel.CurrentPage(), 3);
    panel.OnDeactivated();
    EXPECT_EQ(Sent(), (std::vector<SentPtz>{{m_slot, 1, PTZ_STOP, 0, false}}));
}

TEST_F(ColourPanel, EmbeddedInTheFullScreenVideoAPressBesideItStops) {
    QWidget video;
    video.resize(800, 600);
    auto* inside = new QWidget(&video);
    inside->setGeometry(0, 0, 100, 100);
    video.show();
    auto* panel = new CControlPanelDlg(Ctx());
    panel->EmbedIn(&video);
    panel->show();
    QApplication::processEvents();
    EXPECT_EQ(panel->parentWidget(), &video);
    EXPECT_EQ(panel->pos(), QPoint(277, 175));
    Press(panel->PtzPage(), {5, 5});  // inside the panel: nothing
    EXPECT_TRUE(Sent().empty());
    Press(inside, {5, 5});
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (SentPtz{m_slot, 1, PTZ_STOP, 0, false}));
    SaveScreenshot(&video, "floating_panel_embedded");
}

}  // namespace
