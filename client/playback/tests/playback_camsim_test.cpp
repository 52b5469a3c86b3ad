// The whole way: the engine records a camsim channel into the stream container and into AVI, lists the
// files, and the playback page finds the day and plays both recordings one after the other.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <filesystem>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/engine/record_writer.h"
#include "client/liveview/video_split_wnd.h"
#include "client/playback/playback_dlg.h"
#include "client/playback/tests/page_fixture.h"
#include "client/shell/controls/month_calendar.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"
#include "platform/drive_table.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
// D: as the drive number that StartRecordNow and g_RecordDrive take; the drive table goes by the
// letter instead.
constexpr int kDriveD = 1;

// Drops what the channel manager posts to its window; the tests poll the state instead.
class IgnoreNotify : public INotifyWindow {
  public:
    void PostMessage(int, intptr_t, intptr_t) override {}
};

bool Wait(const std::function<bool()>& done, int ms = 30000) {
    return WaitEvents(done, ms);
}

class PlaybackCamsimTest : public SimFixture {
  protected:
    void SetUp() override {
        LoadTestSkin();
        m_dir = MakeTempDir();
        fs::create_directories(m_dir + "/D");
        fs::copy_file(SUITE_APP_DIR "/data.mdb", m_dir + "/data.mdb");
        g_DriveTable.Clear();
        g_DriveTable.Set('D', m_dir + "/D");
    }
    void TearDown() override {
        // The manager goes first, while the simulated camera, the device table and the recording
        // folder it works with are still there.
        m_manager.reset();
        SimFixture::TearDown();
        // The device table is global, so the device would otherwise still be there for the next
        // test.
        for (auto& d : g_DeviceTable) d = DEVICE_INFO{};
        g_DriveTable.Clear();
        g_RecordDrive = -1;
        RemoveTree(m_dir);
    }
    // Records the channel for about `ms` in the given format.
    void Record(int slot, int format, int ms) {
        // Set before the start, so that the new file is written in this format.
        g_SystemSettings.RECTYPE = format;
        ASSERT_EQ(m_manager->StartRecordNow(slot, 0, kDriveD, SecondOfDay(EngineNow()), kRecordManual), 0);
        // Holding the writer by shared pointer keeps it valid for the last wait, after the
        // recording has been stopped.
        std::shared_ptr<CRecordWriter> w = m_manager->RecordWriter(MakeChannelKey(slot, 0));
        // The file may open some time after StartRecordNow returns; waiting here makes ms count
        // from an open file.
        ASSERT_TRUE(Wait([&] { return w->IsFileOpen(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ASSERT_EQ(m_manager->StopRecord(slot, 0, SecondOfDay(EngineNow())), 0);
        // Closing can lag behind StopRecord as well. Once the file is closed, the next recording
        // or the page can go ahead.
        ASSERT_TRUE(Wait([&] { return !w->IsFileOpen(); }));
    }

    std::string m_dir;
    // Declared before m_manager, which is given its address, and so destroyed after it.
    IgnoreNotify m_notify;
    std::unique_ptr<CChannelManager> m_manager;
};

TEST_F(PlaybackCamsimTest, ARecordedCamsimChannelPlaysFromThePage) {
    EngineDeps deps;
    deps.databasePath = m_dir + "/data.mdb";
    m_manager = std::make_unique<CChannelManager>(deps);
    m_manager->SetNotifyWindow(&m_notify);
    g_SystemSettings.RECLEN = 5;
    g_SystemSettings.PREREC = 1;
    g_SystemSettings.PLANREC = 0;
    StartSim(1, 1, "secret");
    int area = 0, slot = -1;
    ASSERT_EQ(m_manager->AddArea(0, L"Yard", &area), 0);
    DEVICE_INFO d;
    std::wcscpy(d.HOST, L"127.0.0.1");
    std::wcscpy(d.USER, L"admin");
    std::wcscpy(d.PASS, L"secret");
    std::wcscpy(d.NAME, L"Yard cam");
    d.PORT = Port(0);
    d.CHNM = 1;
    d.AREA = area;
    ASSERT_EQ(m_manager->AddDevice(&d, &slot), 0);
    CHANNEL_INFO& ch = g_DeviceTable[slot].channels[0];
    ch.loaded = 1;
    ch.frameRate = 25;
    ASSERT_EQ(m_manager->ConnectChannel(slot, 0), 0);
    // A width other than 0 shows that the main stream's picture size is known, so the recording
    // does not start on a channel without video.
    ASSERT_TRUE(Wait([&] { return ch.mainStream.Get().width != 0; }));
    g_RecordDrive = kDriveD;
    Record(slot, kRecordFormatStream, 2500);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next file starts a second later
    Record(slot, kRecordFormatAvi, 2500);
    m_manager->DisconnectChannel(slot, 0);

    PlaybackDeps pd;
    // The manager serves as the page's store, so the page reads the very rows the engine listed.
    // Neither a player nor a clock is given: the page plays with the real library and opens on the
    // current day.
    pd.store = m_manager.get();
    QStringList messages;
    pd.showMessage = [&](const QString& m) { messages << m; };
    CPlaybackDlg page(pd);
    page.resize(1280, 800);
    page.show();
    page.Activate();
    const struct tm today = LocalTime(EngineNow());
    EXPECT_EQ(page.Calendar()->Model().DayMark(today.tm_mday), 1) << "today is marked";

    QTreeWidgetItem* item = page.ChannelItem(MakeChannelKey(slot, 0));
    ASSERT_NE(item, nullptr);
    // Emitting the signal stands in for a double click on the channel, which lists its files for
    // pane 0 and starts the first.
    emit page.Tree()->itemDoubleClicked(item, 0);
    ASSERT_NE(g_RecordFileLists[0], nullptr);
    // The files form a linked list, so a second node proves that both formats were listed.
    ASSERT_NE(g_RecordFileLists[0]->next, nullptr) << "both recordings are listed";
    liveview::CVideoPane* sink = page.Pane(0);
    ASSERT_TRUE(Wait([&] { return int(sink->picturesReceived()) > 5; })) << "the stream container plays";
    // opens counts the files the pane has opened: 1 is the stream container, and 2 means its end
    // led on to the AVI file without any further command.
    ASSERT_TRUE(Wait([&] { return page.Session().Pane(0).opens.load() == 2; })) << "then the AVI file";
    // The picture count runs on across files, so it is noted after the second open and must then
    // grow by more than 5.
    const int shown = int(sink->picturesReceived());
    EXPECT_TRUE(Wait([&] { return int(sink->picturesReceived()) > shown + 5; })) << "which plays too";
    SaveScreenshot(&page, "playback_page_camsim");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Playback ends here, while the page, the message list and the manager behind the store all
    // still exist.
    page.StopAllPlayback();
}

}  // namespace
