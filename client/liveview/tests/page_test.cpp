// The live-view page on the offscreen platform against camsim's device side on loopback, with the real
// network and player libraries and a copy of the shipped database: pane notices reaching the page in
// order, the pane menu, toolbar buttons, a double-clicked channel connecting, a drop moving it, manual
// recording listed in FILEINFO, an alarm giving an event row, and closing while channels stream.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <array>
#include <filesystem>

#include "client/engine/channel_manager.h"
#include "client/engine/record_path.h"
#include "client/engine/record_settings_guard.h"
#include "platform/tests/disk_freeze.h"
#include "client/engine/tests/file_rows.h"
#include "client/liveview/event_list_widget.h"
#include "client/liveview/full_screen_hint.h"
#include "client/liveview/live_page_layout.h"
#include "client/liveview/live_tree_widget.h"
#include "client/liveview/preview_dlg.h"
#include "client/liveview/preview_toolbar.h"
#include "client/liveview/video_split_wnd.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/main_pages.h"
#include "client/shell/queued_notify.h"
#include "client/shell/shell_interfaces.h"
#include "platform/app_folder.h"
#include "platform/drive_table.h"
#include "platform/tests/free_port.h"
#include "tools/camsim/tests/sim_fixture.h"

using namespace liveview;

namespace {

namespace fs = std::filesystem;

class Rights : public IRights {
  public:
    // Runs inside the check, as a login would (a login may rebuild the tree).
    std::function<void()> duringCheck;
    bool CheckUserRight(int) override {
        if (duringCheck) duringCheck();
        return true;
    }
};

class Messages : public IMessages {
  public:
    std::vector<std::string> shown;
    bool ShowMessageBox(const std::string& text, const std::string&, bool) override {
        shown.push_back(text);
        return true;
    }
};

bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class PageTest : public SimFixture {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("lvpage-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder + "/D");
        fs::copy_file(fs::path(SUITE_DB_DIR) / "data.mdb", folder + "/data.mdb");
        fs::copy_file(fs::path(SUITE_APP_DIR) / "tree_icons.bmp", folder + "/tree_icons.bmp");
        g_AppFolder = folder;
        g_DriveTable.Clear();
        g_DriveTable.Set('D', folder + "/D");
        static bool skinned = false;
        if (!skinned) {
            LoadSharedSkin();
            ApplySkinStyle(*qApp);
            skinned = true;
        }
    }
    void TearDown() override {
        delete page;
        page = nullptr;
        manager.reset();
        SimFixture::TearDown();
        for (auto& d : g_DeviceTable) d = DEVICE_INFO{};
        g_DriveTable.Clear();
        g_RecordDrive = -1;
        g_AppFolder.clear();
        fs::remove_all(folder);
    }

    // camsim with `cameras` cameras of `channels` channels, the engine over the shipped database with
    // them as devices of one area, and the page at the size the main window gives it on a 1280 x 1024
    // screen.
    void Start(int cameras, int channels = 1) {
        StartSim(cameras, channels, "secret");
        EngineDeps deps;
        deps.databasePath = folder + "/data.mdb";
        manager = std::make_unique<CChannelManager>(deps);
        manager->SetNotifyWindow(&notify);
        int area = -1;
        ASSERT_EQ(manager->AddArea(0, L"Site", &area), 0);
        auto device = std::make_unique<DEVICE_INFO>();
        for (int c = 0; c < cameras; ++c) {
            *device = DEVICE_INFO{};
            CopyWide(device->HOST, L"127.0.0.1");
            CopyWide(device->USER, L"admin");
            CopyWide(device->PASS, L"secret");
            CopyWide(device->NAME, (L"Cam " + std::to_wstring(c)).c_str());
            device->PORT = Port(c);
            device->CHNM = channels;
            device->AREA = area;
            int slot = -1;
            ASSERT_EQ(manager->AddDevice(device.get(), &slot), 0);
        }
        SetSettings([](SYSTEM_SETTINGS& s) {
            s.CONNECT = 0;
            s.DISK[1] = 1;
            s.RECTYPE = kRecordFormatStream;
            s.SHOWMODE = 0;
        });
        PageContext ctx;
        ctx.engine = manager.get();
        ctx.rights = &rights;
        ctx.messages = &messages;
        page = new CPreviewDlg(ctx);
        page->resize(1276, 935);
        page->show();
        QApplication::processEvents();
    }
    // The settings the engine's threads read are written under their lock, as the settings pages do.
    static void SetSettings(const std::function<void(SYSTEM_SETTINGS&)>& change) {
        SYSTEM_SETTINGS s = RecordSettingsCopy();
        change(s);
        SetRecordSettings(s);
    }
    QTreeWidgetItem* ChannelItem(int device) {
        QTreeWidgetItem* item = page->Tree()->FindChannelItem(device, 0);
        if (item && item->parent()) item->parent()->setExpanded(true);
        return item;
    }
    void DoubleClick(QTreeWidgetItem* item) {
        page->Tree()->scrollToItem(item);
        const QPoint at = page->Tree()->visualItemRect(item).center();
        SendMouse(page->Tree()->viewport(), QEvent::MouseButtonDblClick, at);
        QApplication::processEvents();
    }
    bool Connected(int device, int channel = 0) {
        return g_DeviceTable[device].channels[channel].mainConnection.Load() != 0;
    }
    // The "Current Screen" node's entries.
    std::vector<std::string> ScreenList() {
        std::vector<std::string> out;
        QTreeWidgetItem* node = page->Tree()->ScreenNode();
        for (int i = 0; node && i < node->childCount(); ++i)
            out.push_back(node->child(i)->text(0).toStdString());
        return out;
    }
    // The first camera's channel opened by double click and recorded by hand. The writer queues from the
    // first key frame on; recording starts at a queued one.
    void RecordFirstChannelByHand() {
        DoubleClick(ChannelItem(0));
        ASSERT_TRUE(WaitUntil([&] { return Connected(0) && g_RecordDrive.load() == 1; }));
        ASSERT_TRUE(WaitUntil([&] {
            std::shared_ptr<CRecordWriter> writer = manager->RecordWriter(0);
            return writer && writer->QueuedFrames() > 0;
        }));
        page->Toolbar()->Button(kIdRecord)->click();
    }
    int TreeImage(int device) { return ChannelItem(device)->data(0, Qt::UserRole + 4).toInt(); }
    // The record mark sits in the picture's bottom right corner.
    bool RecordMark(int pane) {
        const QImage shot = page->SplitWnd()->pane(pane)->grab().toImage();
        for (int y = shot.height() - 40; y < shot.height(); ++y)
            for (int x = shot.width() - 40; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 80 && c.blue() < 80) return true;
            }
        return false;
    }
    // Pixels of the pane as painted that are not black.
    int LitPixels(int pane) {
        const QImage shot = page->SplitWnd()->pane(pane)->grab().toImage();
        int lit = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) lit += shot.pixelColor(x, y) != QColor(Qt::black);
        return lit;
    }

    std::string folder;
    CQueuedNotify notify;
    Rights rights;
    Messages messages;
    std::unique_ptr<CChannelManager> manager;
    CPreviewDlg* page = nullptr;
};

TEST_F(PageTest, DoubleClickedChannelConnectsAndADropMovesIt) {
    Start(2);
    QTreeWidgetItem* item = ChannelItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(TreeImage(0), 3);  // not connected
    DoubleClick(item);
    EXPECT_EQ(manager->GetSlotChannel(0), 0);  // bound at once, before the channel is up
    ASSERT_TRUE(WaitUntil([&] { return Connected(0) && TreeImage(0) == 4; }));
    ASSERT_NE(page->Tree()->ScreenNode(), nullptr);
    ASSERT_EQ(page->Tree()->ScreenNode()->childCount(), 1);
    EXPECT_EQ(page->Tree()->ScreenNode()->child(0)->text(0).toStdString(), "1-Cam 0-C01");

    // Dropped on pane 5 it moves there and pane 0 is left empty.
    page->Tree()->setCurrentItem(item);
    const QRect pane5 = page->SplitWnd()->pane(5)->geometry().translated(page->SplitWnd()->pos());
    emit page->Tree()->WM_TREE_DROP(CSkinTreeCtrl::GetItemData(item), pane5.center());
    ASSERT_TRUE(WaitUntil([&] { return manager->GetSlotChannel(5) == 0; }));
    EXPECT_EQ(manager->GetSlotChannel(0), -1);
    // The hit test selects the pane as a click would (its notice is queued like a click's).
    EXPECT_TRUE(WaitUntil([&] { return page->GetSelectedPane() == 5; }, 2000));
    // A drop on the gap between panes does nothing.
    const QRect pane6 = page->SplitWnd()->pane(6)->geometry().translated(page->SplitWnd()->pos());
    emit page->Tree()->WM_TREE_DROP(CSkinTreeCtrl::GetItemData(item), QPoint(pane6.left() - 1, pane6.center().y()));
    QApplication::processEvents();
    EXPECT_EQ(manager->GetSlotChannel(5), 0);
    EXPECT_EQ(manager->GetSlotChannel(6), -1);

    // The second camera by double click: the selected pane 5 is busy, so the first empty pane.
    DoubleClick(ChannelItem(1));
    EXPECT_EQ(manager->GetSlotChannel(0), 128);
    ASSERT_TRUE(WaitUntil([&] { return Connected(1); }));
    SaveScreenshot(page, "live_page");
    SaveScreenshot(page->Toolbar(), "live_toolbar");
}

// A recording channel dragged from its pane into another: the old pane ends black, without the frozen
// last picture or its record mark, and the channel shows, marked as recording, in the new one.
TEST_F(PageTest, AChannelDroppedOnAnotherPaneLeavesItsOldPaneBlack) {
    Start(1);
    ASSERT_NO_FATAL_FAILURE(RecordFirstChannelByHand());
    ASSERT_EQ(g_DeviceTable[0].channels[0].recordKind.Load(), kRecordManual);
    CVideoSplitWnd* split = page->SplitWnd();
    ASSERT_TRUE(WaitUntil([&] { return RecordMark(0); }));

    const QRect pane5 = split->pane(5)->geometry().translated(split->pos());
    emit page->Tree()->WM_TREE_DROP(CSkinTreeCtrl::GetItemData(ChannelItem(0)), pane5.center());
    ASSERT_TRUE(WaitUntil([&] { return manager->GetSlotChannel(5) == 0; }));
    const uint64_t before = split->pane(5)->picturesReceived();
    EXPECT_TRUE(WaitUntil([&] { return split->pane(5)->picturesReceived() > before + 5 && RecordMark(5); }));
    QApplication::processEvents();
    EXPECT_EQ(manager->GetSlotChannel(0), -1);
    EXPECT_EQ(LitPixels(0), 0) << "pixels left of the moved picture in its old pane";
    EXPECT_EQ(g_DeviceTable[0].channels[0].recordKind.Load(), kRecordManual);
    EXPECT_EQ(ScreenList(), std::vector<std::string>{"6-Cam 0-C01"});
    SaveScreenshot(split, "live_drop_moved");
}

// Cameras that go dark while their panes show them, with the user on the live view or on another page
// (the page hidden as the main window hides it) and back: their panes show black, as a pane whose
// channel is not up, without the last picture or the record mark that picture carried; the channels stay
// open, bound to their panes and tried again. When the cameras answer again their video comes back, the
// one recorded by hand (the scheduler records it again) with its mark.
class LostCameraTest : public PageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LostCameraTest, PanesOfCamerasThatWentShowThemNotConnected) {
    const bool away = GetParam();
    Start(2);
    ASSERT_NO_FATAL_FAILURE(RecordFirstChannelByHand());
    page->Controller().OpenChannelInPane(1, 0, 1, 5, true);
    CVideoSplitWnd* split = page->SplitWnd();
    ASSERT_TRUE(WaitUntil([&] { return RecordMark(0) && split->pane(1)->picturesReceived() > 5 && LitPixels(1) > 0; }));
    ASSERT_EQ(manager->GetSlotChannel(0), 0);
    if (away) page->SetShown(false);

    device->Stop();
    auto failures = [&] {
        int n = 0;
        for (int row = 0; row < page->Events()->rowCount(); ++row)
            n += page->Events()->item(row, 3)->text() == "Connect Failure!";
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return failures() >= 2; }));
    // The user stays a moment on the other page; what was posted meanwhile is handled there.
    QElapsedTimer stay;
    stay.start();
    while (stay.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (away) page->SetShown(true);
    QApplication::processEvents();

    const std::string where = away ? "lost while away" : "lost while shown";
    for (int pane : {0, 1}) {
        EXPECT_EQ(LitPixels(pane), 0) << where << ": pane " << pane << " shows a picture of a camera that went";
        EXPECT_EQ(manager->GetSlotChannel(pane), pane * 128) << where;
        EXPECT_TRUE(Connected(pane)) << where << ": the channel is closed, not tried again";
    }
    EXPECT_FALSE(RecordMark(0)) << where;
    SaveScreenshot(page, away ? "live_cameras_lost_while_away" : "live_cameras_lost_while_shown");

    ASSERT_TRUE(device->Start(&world));
    const uint64_t before0 = split->pane(0)->picturesReceived(), before1 = split->pane(1)->picturesReceived();
    EXPECT_TRUE(WaitUntil([&] {
        return split->pane(0)->picturesReceived() > before0 + 5 && split->pane(1)->picturesReceived() > before1 + 5 &&
               RecordMark(0) && LitPixels(1) > 0;
    }, 40000)) << where << ": the video does not come back";
    SaveScreenshot(split, away ? "live_cameras_back_after_away" : "live_cameras_back_while_shown");
}

INSTANTIATE_TEST_SUITE_P(, LostCameraTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnAnotherPage" : "OnTheLiveView";
                         });

TEST_F(PageTest, PaneDoubleClickReachesThePageInOrder) {
    Start(1);
    std::vector<std::pair<int, int>> handled;
    QObject::connect(page, &CPreviewDlg::paneNoticeHandled,
                     [&](int note, int wparam) { handled.emplace_back(note, wparam); });
    CVideoPane* pane = page->SplitWnd()->pane(3);
    Press(pane, {10, 12});
    Release(pane, {10, 12});
    SendMouse(pane, QEvent::MouseButtonDblClick, {10, 12});
    Release(pane, {10, 12});
    QApplication::processEvents();
    const int down = int(PaneNote::LButtonDown), up = int(PaneNote::LButtonUp), dbl = int(PaneNote::DblClk);
    // The button-up notices carry the key state (0), not the pane.
    EXPECT_EQ(handled, (std::vector<std::pair<int, int>>{{down, 3}, {up, 3}, {down, 3}, {dbl, 3}, {up, 3}}));
    EXPECT_EQ(page->GetSelectedPane(), 3);
    EXPECT_TRUE(page->SplitWnd()->IsZoomed());
}

TEST_F(PageTest, PaneMenuFollowsThePaneAndTheMode) {
    Start(1);
    auto ids = [&] {
        std::vector<int> out;
        for (const auto& e : page->PaneMenu()) out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int>{1525, 1530}));  // an empty pane
    page->Controller().OpenChannelInPane(0, 0, 0, 1, false);
    EXPECT_EQ(ids(), (std::vector<int>{1525, 1526, 1527, 1528, 1530}));
    page->ToggleFullScreen();
    EXPECT_TRUE(page->IsFullScreen());
    EXPECT_EQ(ids(), (std::vector<int>{1525, 1526, 1527, 1528, 1530, 1534}));
    EXPECT_TRUE(page->PaneMenu()[0].checked);
    // Escape in full screen returns the panes to the page.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page->SplitWnd(), &escape);
    ASSERT_TRUE(WaitUntil([&] { return !page->IsFullScreen(); }, 2000));
    EXPECT_EQ(page->SplitWnd()->parentWidget(), page);
    EXPECT_EQ(page->Toolbar()->parentWidget(), page);
}

// In full screen the toolbar strip shows while the pointer is in the bottom 35 pixels of the panes' own
// window, wherever that window lies on the desktop.
TEST_F(PageTest, FullScreenToolbarFollowsThePointerInThePanes) {
    Start(1);
    page->ToggleFullScreen();
    ASSERT_TRUE(page->IsFullScreen());
    QWidget* split = page->SplitWnd();
    CVideoPane* bottom = nullptr;
    for (int i = 0; i < kPaneCount; ++i) {
        CVideoPane* p = page->SplitWnd()->pane(i);
        if (p->isVisible() && (!bottom || p->mapTo(split, QPoint(0, p->height())).y() >
                                              bottom->mapTo(split, QPoint(0, bottom->height())).y()))
            bottom = p;
    }
    ASSERT_NE(bottom, nullptr);
    const int bottomInSplit = bottom->mapTo(split, QPoint(0, bottom->height() - 1)).y();
    ASSERT_GT(bottomInSplit, split->height() - 35);
    Move(bottom, {10, bottom->height() - 5}, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(page->Toolbar()->isVisible());
    Move(bottom, {10, 5}, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_FALSE(page->Toolbar()->isVisible());
    page->ToggleFullScreen();
    EXPECT_TRUE(page->Toolbar()->isVisible());
}

// A page switch brings full-screen panes back into the page before it hides, without asking for a right.
TEST_F(PageTest, ASwitchAwayBringsTheFullScreenPanesHome) {
    Start(1);
    CMainPageWidget playback(nullptr);
    std::array<IMainPage*, kPageCount> pages = {page, &playback, nullptr, nullptr, nullptr};
    PageMonitorTable table{};
    CPageSwitcher switcher(pages, table, nullptr);
    const QRect inPage = page->SplitWnd()->geometry();
    page->ToggleFullScreen();
    ASSERT_TRUE(page->IsFullScreen());
    ASSERT_TRUE(page->SplitWnd()->isWindow());
    int checks = 0;
    rights.duringCheck = [&] { ++checks; };

    switcher.ShowPage(kPagePlayback);
    EXPECT_FALSE(page->IsFullScreen());
    EXPECT_FALSE(page->SplitWnd()->isWindow());
    EXPECT_EQ(page->SplitWnd()->parentWidget(), page);
    EXPECT_EQ(page->Toolbar()->parentWidget(), page);
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(checks, 0) << "leaving asks for no login";

    switcher.ShowPage(kPageLiveView);
    ASSERT_TRUE(page->isVisible());
    EXPECT_TRUE(page->SplitWnd()->isVisible());
    EXPECT_EQ(page->SplitWnd()->geometry(), inPage);
    EXPECT_TRUE(page->Toolbar()->isVisible());
    EXPECT_TRUE(page->SplitWnd()->pane(0)->isVisible());
}

// While the panes and their toolbar fill a screen of their own, the page says in their place how to get
// them back (the main window can be brought in front of them); back home, the line goes.
TEST_F(PageTest, WhileThePanesAreOutThePageSaysHowToGetThemBack) {
    Start(1);
    const QRect place = page->SplitWnd()->geometry().united(page->Toolbar()->geometry());
    CFullScreenHint* hint = page->FullScreenHint();
    EXPECT_FALSE(hint->isVisible());
    page->ToggleFullScreen();
    ASSERT_TRUE(page->IsFullScreen());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->geometry(), place);
    EXPECT_EQ(hint->text(), "The video is in full screen: click this page's tab above to bring it back.");
    SaveScreenshot(page, "live_page_with_its_panes_in_full_screen");
    page->LeaveFullScreen();
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(page->SplitWnd()->isVisible());
}

TEST_F(PageTest, ToolbarButtonsReachThePage) {
    Start(1);
    CPreviewToolbarDlg* bar = page->Toolbar();
    bar->Button(kIdZoom)->click();
    EXPECT_TRUE(page->Controller().digitalZoom());
    EXPECT_TRUE(bar->IsChecked(kIdZoom));
    bar->Button(kIdZoom)->click();
    EXPECT_FALSE(page->Controller().digitalZoom());
    EXPECT_FALSE(bar->IsChecked(kIdZoom));

    bar->Button(kIdEventList)->click();
    EXPECT_EQ(page->FrameLayout().BOTTOM_BAR, 0);
    EXPECT_FALSE(page->Events()->isVisible());
    bar->Button(kIdEventList)->click();
    EXPECT_TRUE(page->Events()->isVisible());

    // The split chooser opens beside its button and sets the layout.
    bar->Button(kIdSplit)->click();
    auto* chooser = bar->findChild<CSplitChooserDlg*>();
    ASSERT_NE(chooser, nullptr);
    SaveScreenshot(chooser, "live_split_chooser");
    chooser->findChild<CSkinButton*>("1294")->click();
    EXPECT_EQ(page->Controller().layoutCode(), 3);
    EXPECT_EQ(page->SplitWnd()->state().layoutCode(), 3);

    bar->Button(kIdFullScreen)->click();
    EXPECT_TRUE(page->IsFullScreen());
    EXPECT_EQ(bar->parentWidget(), page->SplitWnd());  // the strip rides on the panes
    bar->Button(kIdFullScreen)->click();
    EXPECT_FALSE(page->IsFullScreen());

    // Previous and Next in list mode refuse with the page's text.
    bar->Button(kIdNextGroup)->click();
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Please switch to the packet!"});
}

TEST_F(PageTest, ManualRecordingIsListedAndAnAlarmGivesAnEventRow) {
    Start(1);
    ASSERT_NO_FATAL_FAILURE(RecordFirstChannelByHand());
    EXPECT_EQ(g_DeviceTable[0].channels[0].recordKind.Load(), kRecordManual);
    EXPECT_EQ(g_DeviceTable[0].channels[0].manualRecord.Load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return TreeImage(0) == 5; }));  // recording
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    page->Toolbar()->Button(kIdRecord)->click();
    EXPECT_EQ(g_DeviceTable[0].channels[0].recordKind.Load(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        manager->FlushPendingRows();
        const auto rows = ReadFileRows(folder + "/data.mdb");
        return rows.size() == 1 && rows[0].kind == kRecordManual;
    }));

    const int before = page->Events()->rowCount();
    ASSERT_TRUE(device->RaiseAlarm(0, 0, 1, 1));
    ASSERT_TRUE(WaitUntil([&] { return page->Events()->rowCount() > before; }));
    EXPECT_EQ(page->Events()->item(0, 3)->text().toStdString(), "Start Motion Alarm");
    EXPECT_EQ(page->Events()->item(0, 1)->text().toStdString(), "127.0.0.1:" + std::to_string(Port(0)) + "-C1 (Cam 0)");
}

// The record mark of the pane and the tree's recording icon show frames reaching a file, not a recording
// merely wanted: with the disk not answering, the file's first write is held, and the page shows no mark
// while the pictures go on (and never waits on the writer, whose file lock the held write keeps). Once the
// disk answers, the file opens and both show it. Before, both followed the record kind alone: the mark
// stayed on while nothing was written (a hung disk, a full drive until its check).
TEST_F(PageTest, TheRecordMarkShowsFramesReachingAFileNotARecordingWanted) {
    Start(1);
    CDiskFreeze disk;
    disk.Freeze();
    ASSERT_NO_FATAL_FAILURE(RecordFirstChannelByHand());
    EXPECT_EQ(g_DeviceTable[0].channels[0].recordKind.Load(), kRecordManual);
    ASSERT_TRUE(disk.WaitHeld());
    CVideoSplitWnd* split = page->SplitWnd();
    const uint64_t before = split->pane(0)->picturesReceived();
    ASSERT_TRUE(WaitUntil([&] { return split->pane(0)->picturesReceived() > before + 10; }));
    EXPECT_FALSE(RecordMark(0));
    EXPECT_EQ(TreeImage(0), 4);  // open, not recording
    EXPECT_FALSE(manager->RecordWriter(0)->IsWriting());

    disk.Thaw();
    EXPECT_TRUE(WaitUntil([&] { return RecordMark(0) && TreeImage(0) == 5; }));
    page->Toolbar()->Button(kIdRecord)->click();
    EXPECT_TRUE(WaitUntil([&] { return !RecordMark(0) && TreeImage(0) == 4; }));
}

// A user's walk while four cameras stream at 25 pictures per second: the split chooser's 16, 9, 1 and 4
// panes, a click, full screen, Escape and a double click, three rounds. Each picture is converted into
// the buffer its pane lends at the pane's size of that moment, while the layout changes under the
// players; the walk must end without a sanitizer's report, and pictures keep reaching the panes shown.
TEST_F(PageTest, LayoutWalkWhilePicturesArrive) {
    Start(4);
    for (int d = 0; d < 4; ++d) page->Controller().OpenChannelInPane(d, 0, d, 5, true);
    CVideoSplitWnd* split = page->SplitWnd();
    auto pictures = [&](int pane) { return split->pane(pane)->picturesReceived(); };
    ASSERT_TRUE(WaitUntil([&] { return pictures(0) > 5 && pictures(1) > 5 && pictures(2) > 5 && pictures(3) > 5; },
                          60000));
    auto runFor = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    CPreviewToolbarDlg* bar = page->Toolbar();
    auto choose = [&](const char* button, int code) {
        bar->Button(kIdSplit)->click();
        CSplitChooserDlg* chooser = nullptr;
        for (CSplitChooserDlg* c : bar->findChildren<CSplitChooserDlg*>())
            if (c->isVisible()) chooser = c;
        ASSERT_NE(chooser, nullptr);
        chooser->findChild<CSkinButton*>(button)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(split->state().layoutCode(), code);
    };
    auto doubleClick = [&](int pane) {
        CVideoPane* p = split->pane(pane);
        Press(p, {20, 20});
        Release(p, {20, 20});
        SendMouse(p, QEvent::MouseButtonDblClick, {20, 20});
        Release(p, {20, 20});
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        choose("1295", 4);
        runFor(400);
        if (round == 0) SaveScreenshot(split, "live_walk_16");
        choose("1294", 3);
        runFor(300);
        choose("1292", 1);
        runFor(300);
        choose("1293", 2);
        runFor(300);
        Press(split->pane(1), {20, 20});
        Release(split->pane(1), {20, 20});
        bar->Button(kIdFullScreen)->click();
        ASSERT_TRUE(page->IsFullScreen());
        runFor(400);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(split, &escape);
        ASSERT_TRUE(WaitUntil([&] { return !page->IsFullScreen(); }, 2000));
        doubleClick(2);
        EXPECT_TRUE(split->IsZoomed());
        runFor(800);
    }
    // Pane 2 alone: its pictures still arrive, at the pane's size, and are painted.
    const uint64_t before = pictures(2);
    ASSERT_TRUE(WaitUntil([&] { return pictures(2) > before + 5; }, 10000));
    runFor(200);
    const QImage shot = SaveScreenshot(split, "live_walk_zoomed");
    EXPECT_NE(shot.pixelColor(split->pane(2)->geometry().center()), QColor(Qt::black));
}

// A channel closed for its camera's move while the user looks at the live view (its list shows nothing
// of it) opens again in its pane, and the "Current Screen" list shows it there at once.
TEST_F(PageTest, AChannelOpenedAgainIsListedWhileThePageIsShown) {
    Start(1);
    DoubleClick(ChannelItem(0));
    ASSERT_TRUE(WaitUntil([&] { return Connected(0) && page->connectsInFlight() == 0; }));
    ASSERT_EQ(page->CloseChannel(0, 0), 0);
    page->FillDeviceTree();  // the page is shown again while the channel is closed
    ASSERT_EQ(ScreenList(), std::vector<std::string>{});
    page->ReopenChannel(0, 0, 0);
    EXPECT_EQ(ScreenList(), std::vector<std::string>{"1-Cam 0-C01"});
    EXPECT_TRUE(WaitUntil([&] { return Connected(0); }));
}

// A device's row followed its camera after the start: the channels the start-up opens of that device
// open in their saved panes. A channel the user has shown in another pane meanwhile stays there alone,
// and another device's saved pane is left to its own start.
TEST_F(PageTest, StartupChannelsOfOneDeviceOpenInTheirSavedPanes) {
    Start(2, 2);
    page->Controller().OpenChannelInPane(0, 1, 7, 1, true);  // the user's double click
    ASSERT_TRUE(WaitUntil([&] { return Connected(0, 1) && page->connectsInFlight() == 0; }));
    const auto id = [](int device, int channel) { return g_DeviceTable[device].channels[channel].ID; };
    ASSERT_EQ(manager->SaveCurrentScreen(1, id(0, 0)), 0);
    ASSERT_EQ(manager->SaveCurrentScreen(2, id(0, 1)), 0);
    ASSERT_EQ(manager->SaveCurrentScreen(3, id(1, 0)), 0);
    page->OpenStartupChannels(0);
    std::array<int, kPaneCount> panes{};
    for (int p = 0; p < kPaneCount; ++p) panes[p] = manager->GetSlotChannel(p);
    std::array<int, kPaneCount> expected{};
    expected.fill(-1);
    expected[1] = MakeChannelKey(0, 0);
    expected[7] = MakeChannelKey(0, 1);
    EXPECT_EQ(panes, expected);
    EXPECT_EQ(ScreenList(), (std::vector<std::string>{"2-Cam 0-C01", "8-Cam 0-C02"}));
    // Every connect asked for has ended: another device's would have connected by now.
    ASSERT_TRUE(WaitUntil([&] { return page->connectsInFlight() == 0; }));
    EXPECT_TRUE(Connected(0, 0));
    EXPECT_FALSE(Connected(1, 0));
}

// The row followed its camera while a login to where the camera was still runs: that channel opens again
// too, in its saved pane, and is up at the new place.
TEST_F(PageTest, AChannelLoggingInWhereItsCameraWasOpensAgainInItsSavedPane) {
    Start(1);
    uint16_t mute = 0;  // accepts and never answers: the login there waits for its time-out
    const int fd = ListenOnLoopback(4, &mute);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(manager->UpdateDeviceAddress(0, L"127.0.0.1", mute), 0);
    page->Controller().OpenChannelInPane(0, 0, -1, 1, false, true);
    ASSERT_TRUE(WaitUntil([&] { return g_DeviceTable[0].channels[0].state.Load() == kChannelConnecting; }));
    ASSERT_EQ(manager->SaveCurrentScreen(2, g_DeviceTable[0].channels[0].ID), 0);
    ASSERT_EQ(manager->UpdateDeviceAddress(0, L"127.0.0.1", Port(0)), 0);
    page->OpenStartupChannels(0);
    EXPECT_EQ(manager->GetSlotChannel(2), MakeChannelKey(0, 0));
    EXPECT_TRUE(WaitUntil([&] { return Connected(0); }));
    close(fd);
}

// A configuration import replaced the device table while a channel of the old one waited in pane 6 for
// its next try: the page lets go of that pane, and opens the channels as the start opens them, by the
// settings as they are now: every channel with "connect all devices", and the saved pane that names a row
// of the new table.
TEST_F(PageTest, AfterAnImportTheChannelsOpenAsAtTheStart) {
    Start(2);
    QElapsedTimer started;
    started.start();
    const uint16_t nowhere = FreeLoopbackPortToMoveTo();
    ASSERT_NE(nowhere, 0);
    ASSERT_EQ(manager->UpdateDeviceAddress(1, L"127.0.0.1", nowhere), 0);
    page->Controller().OpenChannelInPane(1, 0, 5, 1, true, true);
    ASSERT_TRUE(WaitUntil([&] { return page->Events()->rowCount() > 0; }));  // its first round failed
    ASSERT_EQ(page->WantedChannels(1), std::vector<int>{0});
    // The start's own opening (a second after the page opened, with CONNECT 0 and no saved pane) is over.
    ASSERT_TRUE(WaitUntil([&] { return started.elapsed() > 1500; }));
    ASSERT_FALSE(Connected(0));

    // The import: the second camera's row is another row now, at the camera's port, in the same slot.
    auto row = std::make_unique<DEVICE_INFO>(g_DeviceTable[1]);
    ASSERT_EQ(manager->DeleteDevice(1), 0);
    row->PORT = Port(1);
    int slot = -1;
    ASSERT_EQ(manager->AddDevice(row.get(), &slot), 0);
    ASSERT_EQ(slot, 1);
    ASSERT_EQ(manager->SaveCurrentScreen(2, g_DeviceTable[1].channels[0].ID), 0);
    SetSettings([](SYSTEM_SETTINGS& s) { s.CONNECT = 1; });
    page->StartOver();
    EXPECT_EQ(manager->GetSlotChannel(5), -1);
    EXPECT_EQ(manager->GetSlotChannel(2), MakeChannelKey(1, 0));
    EXPECT_EQ(ScreenList(), std::vector<std::string>{"3-Cam 1-C01"});
    EXPECT_TRUE(WaitUntil([&] { return Connected(0) && Connected(1); }));
    EXPECT_TRUE(WaitUntil([&] { return page->connectsInFlight() == 0; }));
}

TEST_F(PageTest, ClosingWhileChannelsStreamAndConnectEndsCleanly) {
    Start(4);
    for (int d = 0; d < 4; ++d) page->Controller().OpenChannelInPane(d, 0, d, 5, true);
    ASSERT_TRUE(WaitUntil([&] { return Connected(0) && Connected(1); }));
    delete page;  // two or more stream, the rest may still be connecting
    page = nullptr;
    for (int d = 0; d < 4; ++d) EXPECT_NE(g_DeviceTable[d].channels[0].state.Load(), kChannelConnecting);
    // Nothing the page started posts after it: no "Connect Failure!" reaches a later page.
    QApplication::processEvents();
}

TEST_F(PageTest, GroupsShowStepAndSwitch) {
    Start(3);
    // Two groups: "A" of 4 panes with cameras 0 and 1, "B" of one pane with camera 2.
    auto addGroup = [&](const wchar_t* name, int split, std::vector<int> devices) {
        GROUP_INFO g;
        CopyWide(g.NAME, name);
        g.SPLIT = split;
        ASSERT_EQ(manager->AddGroup(0, &g), 0);
        GROUP_INFO* node = g_GroupList;
        while (node->next) node = node->next;
        for (int d : devices) {
            GROUP_MEMBER m;
            m.device = d;
            m.channel = 0;
            ASSERT_EQ(manager->AddGroupMember(node->ID, &m), 0);
        }
    };
    addGroup(L"A", 4, {0, 1});
    addGroup(L"B", 1, {2});
    page->Controller().OpenChannelInPane(2, 0, 7, 1, false);  // list mode shows camera 2 in pane 7
    page->SetListMode(false);
    ASSERT_EQ(page->Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(page->Tree()->topLevelItem(0)->text(0).toStdString(), "A-[4]");
    EXPECT_EQ(page->Tree()->topLevelItem(0)->child(1)->text(0).toStdString(), "Cam 1-C01");

    // A double click on group "A" shows it with the layout for 4 panes; a second one empties the panes.
    // The first one's rights check rebuilds the tree, as a login does: the clicked item is gone by then.
    rights.duringCheck = [&] {
        rights.duringCheck = nullptr;
        page->FillDeviceTree();
    };
    DoubleClick(page->Tree()->topLevelItem(0));
    EXPECT_EQ(page->Controller().layoutCode(), 2);
    EXPECT_EQ(manager->GetSlotChannel(0), 0);
    EXPECT_EQ(manager->GetSlotChannel(1), 128);
    EXPECT_EQ(manager->GetSlotChannel(7), -1);
    DoubleClick(page->Tree()->topLevelItem(0));
    EXPECT_EQ(manager->GetSlotChannel(0), -1);

    // Switching: ROTALEN below 5 is refused at the start, 5 starts and posts "Start rota".
    SetSettings([](SYSTEM_SETTINGS& s) { s.ROTALEN = 4; });
    page->Toolbar()->Button(kIdGroupSwitch)->click();
    EXPECT_FALSE(page->Toolbar()->IsChecked(kIdGroupSwitch));
    EXPECT_EQ(messages.shown.back(), "The switching interval must be at least 5 seconds!");
    SetSettings([](SYSTEM_SETTINGS& s) { s.ROTALEN = 5; });
    page->Toolbar()->Button(kIdGroupSwitch)->click();
    EXPECT_TRUE(page->Toolbar()->IsChecked(kIdGroupSwitch));
    EXPECT_TRUE(page->IsGroupSwitching());
    ASSERT_TRUE(WaitUntil([&] { return page->Events()->rowCount() > 0; }));
    EXPECT_EQ(page->Events()->item(0, 3)->text().toStdString(), "Start rota");
    // Every member was connected up front; the first group shows.
    EXPECT_EQ(page->Controller().layoutCode(), 2);
    ASSERT_TRUE(WaitUntil([&] { return Connected(0) && Connected(1) && Connected(2); }));
    // Ten ticks of 500 ms show the next group, with the members that are connected.
    for (int i = 0; i < 10; ++i) page->OnRotationTick();
    EXPECT_EQ(page->Controller().layoutCode(), 1);
    EXPECT_EQ(manager->GetSlotChannel(0), 256);
    // The layout chooser and "List" refuse while switching runs.
    page->Toolbar()->Button(kIdSplit)->click();
    EXPECT_EQ(messages.shown.back(), "Please stop the group through the cut!");
    messages.shown.clear();
    page->SetListMode(true);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Please stop the group through the cut!"});
    // Stopping posts "End of rota"; "List" then brings back the panes of list mode.
    page->Toolbar()->Button(kIdGroupSwitch)->click();
    EXPECT_FALSE(page->IsGroupSwitching());
    ASSERT_TRUE(WaitUntil([&] { return page->Events()->item(0, 3)->text().toStdString() == "End of rota"; }));
    page->SetListMode(true);
    EXPECT_EQ(manager->GetSlotChannel(7), 256);
    EXPECT_EQ(manager->GetSlotChannel(0), -1);
}

TEST_F(PageTest, DisconnectingADeviceRunsAsACloseBatch) {
    Start(2);
    for (int d = 0; d < 2; ++d) page->Controller().OpenChannelInPane(d, 0, d, 1, true);
    ASSERT_TRUE(WaitUntil([&] { return Connected(0) && Connected(1); }));
    // "Disconnect All" on the area: both close off the UI thread; the page is disabled until they are done.
    QTreeWidgetItem* area = page->Tree()->topLevelItem(0);
    ASSERT_EQ(CLiveTreeWidget::Kind(area), TreeKind::Area);
    page->Tree()->setCurrentItem(area);
    page->RunTreeCommand(8055);
    ASSERT_TRUE(WaitUntil([&] { return page->isEnabled() && page->closingCount() == 0; }));
    EXPECT_FALSE(Connected(0));
    EXPECT_FALSE(Connected(1));
    EXPECT_EQ(manager->GetSlotChannel(0), -1);
    EXPECT_EQ(manager->GetSlotChannel(1), -1);
    ASSERT_TRUE(WaitUntil([&] { return TreeImage(0) == 3 && TreeImage(1) == 3; }));
    // "Connected All" opens them again without panes.
    page->RunTreeCommand(8054);
    ASSERT_TRUE(WaitUntil([&] { return Connected(0) && Connected(1); }));
    EXPECT_EQ(manager->GetSlotChannel(0), -1);
}

// A channel whose camera does not answer is tried again until the user lets it go: its tree menu offers
// "Disconnect" beside "Connect", and that ends its tries and frees its pane.
TEST_F(PageTest, AChannelTriedAgainCanBeLetGoOfFromItsMenu) {
    Start(1);
    device->Stop();
    page->Controller().OpenChannelInPane(0, 0, 3, 1, true, true);
    ASSERT_EQ(page->WantedChannels(0), std::vector<int>{0});
    QTreeWidgetItem* item = ChannelItem(0);
    ASSERT_NE(item, nullptr);
    const auto firstIds = [&] {
        const std::vector<MenuEntry> menu = page->TreeMenu(item);
        std::vector<int> ids;
        for (size_t i = 0; i < menu.size() && menu[i].id != 0; ++i) ids.push_back(menu[i].id);
        return ids;
    };
    EXPECT_EQ(firstIds(), (std::vector<int>{8054, 8055}));
    page->Tree()->setCurrentItem(item);
    page->RunTreeCommand(8055);
    ASSERT_TRUE(WaitUntil([&] { return page->closingCount() == 0 && page->connectsInFlight() == 0; }))
        << "its tries went on";
    EXPECT_EQ(manager->GetSlotChannel(3), -1);
    EXPECT_EQ(firstIds(), std::vector<int>{8054});
}

// A channel the user lowered its device's channel count below is no longer wanted: its tries end when
// the edit tells the page, and not at the exit.
TEST_F(PageTest, AChannelDroppedFromItsDeviceIsNoLongerTried) {
    Start(1, 2);
    device->Stop();
    page->Controller().OpenChannelInPane(0, 1, -1, 1, false, true);
    // Its first round has failed (reported once): the job waits for its next try.
    ASSERT_TRUE(WaitUntil([&] { return page->Events()->rowCount() > 0; }));
    ASSERT_EQ(page->WantedChannels(0), std::vector<int>{1});
    auto edit = std::make_unique<DEVICE_INFO>(g_DeviceTable[0]);
    edit->CHNM = 1;
    ASSERT_EQ(manager->ModifyDevice(0, edit.get()), 0);
    page->RetryChannels(0);
    EXPECT_TRUE(WaitUntil([&] { return page->connectsInFlight() == 0; })) << "the dropped channel is still tried";
}

TEST_F(PageTest, PanelPlacesTakeTheRightHandPanels) {
    Start(1);
    auto* preset = new QWidget;
    page->AddPanel(1, preset);
    EXPECT_EQ(preset->parentWidget(), page);
    EXPECT_FALSE(preset->isVisible());
    auto* button = page->findChild<CSkinButton*>("1226");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(page->FrameLayout().CTRL_SHOW, 1);
    EXPECT_TRUE(preset->isVisible());
    const LivePageLayout l = livePageLayout(page->width(), page->height(), true, true, 1);
    EXPECT_EQ(preset->geometry(), QRect(l.panels[1].x, l.panels[1].y, l.panels[1].w, l.panels[1].h));
    EXPECT_EQ(page->Tree()->height(), l.tree.h);
    SaveScreenshot(page, "live_page_panel_place");
    button->click();  // the open panel's button closes it
    EXPECT_EQ(page->FrameLayout().CTRL_SHOW, -1);
    EXPECT_FALSE(preset->isVisible());
    // The hooks are called where set: an alarm from the engine reaches the alarm hook with its key.
    std::vector<std::pair<int, int>> alarms;
    page->Hooks().alarm = [&](int key, int kind) { alarms.emplace_back(key, kind); };
    page->OnEngineMessage(0xFBA, 5, 0);
    page->OnEngineMessage(0xFBA, -1, 0);  // no channel: refused before anything is decoded
    page->OnEngineMessage(0xFBA, 5, 2);   // not a kind of alarm
    EXPECT_EQ(alarms, (std::vector<std::pair<int, int>>{{5, 0}}));
}

}  // namespace
