// The record management page on a copy of the shipped database: settings, drives and plans stored and
// read back after a restart, "Copy to all" with Save plans, and the messages of failed writes.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>
#include <filesystem>

#include "client/engine/channel_manager.h"
#include "client/playback/record_plan_grid.h"
#include "client/settings/record_manage_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/drive_mounts.h"
#include "platform/drive_reports.h"
#include "platform/drive_table.h"
#include "platform/profile.h"

namespace {

class RecordPageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_EQ(m_store->AddArea(0, L"Hall", &m_area), 0);
        m_front = Add(L"10.0.5.1", L"Front", 4);
        m_back = Add(L"10.0.5.2", L"", 2);
        g_DriveTable.Clear();
        for (char letter : {'D', 'E'}) {
            const std::string folder = m_dir + "/drive" + letter;
            std::filesystem::create_directories(folder);
            g_DriveTable.Set(letter, folder);
        }
    }
    void TearDown() override {
        g_DriveTable.Clear();
        DriveReports().Clear();
        g_RecordDrive = -1;
        SettingsTest::TearDown();
    }
    int Add(const wchar_t* host, const wchar_t* name, int channels) {
        return AddDevice(host, name, channels, m_area);
    }
    QTreeWidgetItem* ChannelItem(CRecordManageDlg& page, int deviceRow, int channel) {
        return FindAreaItemIn(page.Tree(), m_area)->child(deviceRow)->child(channel);
    }
    // Drags over the grid's cells of `day` from half hour `first` to `last` (a 48 x 7 grid of 20 x 24).
    static void DragCells(CRecordPlanGrid* grid, int day, int first, int last) {
        const int cw = (grid->width() - kPlanLabelWidth) / kPlanCells;
        const int rh = (grid->height() - kPlanHeaderHeight) / kDaysPerWeek;
        auto cell = [&](int k) {
            return QPoint(kPlanLabelWidth + k * cw + cw / 2, kPlanHeaderHeight + day * rh + rh / 2);
        };
        Press(grid, cell(first));
        Move(grid, cell(last));
        SendMouse(grid, QEvent::MouseButtonRelease, cell(last));
    }
    static std::wstring Day(int slot, int channel, int day) {
        return std::wstring(g_DeviceTable[slot].channels[channel].plan.day[day]);
    }
    CRecordManageDlg* Show(CRecordManageDlg& page) {
        page.resize(1090, 830);
        page.show();
        page.FillDeviceTree();
        page.Refresh();
        return &page;
    }
    QComboBox* Combo(CRecordManageDlg& page, int id) { return Control<QComboBox>(&page, id); }
    // Runs the event loop until `done` holds, for a generous deadline.
    static bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > 20000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        return true;
    }

    int m_area = -1, m_front = -1, m_back = -1;
};

TEST_F(RecordPageTest, TreeCopyListAndDiskListAsShown) {
    for (char letter : {'D', 'E'}) {
        DriveReport usable{DriveHealth::Usable, true, 40ull << 30, 100ull << 30, {}};
        DriveReports().Set(letter, usable);
    }
    CRecordManageDlg page(Ctx(), nullptr, 1024);
    Show(page);
    QComboBox* copyTo = Combo(page, 1254);
    ASSERT_EQ(copyTo->count(), 1 + 4 + 2);
    EXPECT_EQ(copyTo->itemText(0).toStdString(), "Copy to all");
    EXPECT_EQ(copyTo->itemData(0).toInt(), -1);
    EXPECT_EQ(copyTo->itemText(2).toStdString(), "Front-C02");
    EXPECT_EQ(copyTo->itemText(6).toStdString(), "10.0.5.2:80-C02");
    EXPECT_EQ(copyTo->itemData(6).toInt(), MakeChannelKey(m_back, 1));

    CSkinListCtrl* disks = page.DiskList();
    ASSERT_EQ(disks->rowCount(), 2);
    EXPECT_EQ(disks->item(0, 1)->text().toStdString(), "D:\\");
    EXPECT_EQ(disks->item(1, 4)->text().toStdString(), "E:\\MediaRecord\\");
    EXPECT_EQ(disks->GetItemData(1), 'E' - 'C');
    EXPECT_EQ(disks->item(0, 2)->text().trimmed().count('.'), 1);

    page.Tree()->expandAll();
    page.OnTreeClick(ChannelItem(page, 0, 1));
    EXPECT_EQ(page.Grid()->Model().Key(), MakeChannelKey(m_front, 1));
    DragCells(page.Grid(), 1, 16, 35);
    DragCells(page.Grid(), 3, 0, 47);
    disks->item(1, 0)->setCheckState(Qt::Checked);
    SaveScreenshot(&page, "record_page");
    // An area or device item clears the grid.
    page.OnTreeClick(FindAreaItemIn(page.Tree(), m_area));
    EXPECT_EQ(page.Grid()->Model().Key(), -1);
    CRecordManageDlg small(Ctx(), nullptr, 768);
    small.resize(1090, 700);
    small.show();
    small.Refresh();
    SaveScreenshot(&small, "record_page_small_screen");
}

// The disk list is filled from what the drive checks found, never by a call on a disk (one that does not
// answer froze the window when the page was opened): every mapped drive has its row, the space where it
// is known, and why a drive takes no recordings in its free-space cell and tooltip. A drive away can have
// its remembered disk let go from its row, after a confirmation: the memory of its disk and mark goes,
// and nothing else of the file, and its folder, missing on a new disk, is made there (one level).
TEST_F(RecordPageTest, TheDiskListShowsEachDrivesStateAndAnAwayDrivesDiskCanBeLetGo) {
    g_DriveTable.Set('F', m_dir + "/driveF");
    g_DriveTable.Set('G', m_dir + "/driveG");
    g_DriveTable.Set('H', m_dir + "/driveH");
    DriveReports().Set('D', {DriveHealth::Usable, true, 500ull << 30, 1000ull << 30, {}});
    DriveReports().Set('E', {DriveHealth::Away, false, 0, 0, {}});
    DriveReports().Set('F', {DriveHealth::NotAnswering, false, 0, 0, {}});
    // Its folder made anew without the mark, not on the drive's disk (as the drive's claim found it).
    DriveReports().Set('H', {DriveHealth::Away, false, 0, 0, {}});
    DriveReports().SetAwayReason('H', AwayReason::MarkMissing);
    const std::string memory = m_dir + "/" + kDriveMountsFile;
    const std::string e = m_dir + "/driveE", f = m_dir + "/driveF";
    ASSERT_TRUE(WriteProfileText(memory, kDriveMountsSection, "E", e));
    ASSERT_TRUE(WriteProfileText(memory, kDriveMarksSection, "E", std::string(32, 'a') + " " + e));
    ASSERT_TRUE(WriteProfileText(memory, kDriveMarksSection, "F", std::string(32, 'b') + " " + f));

    CRecordManageDlg page(Ctx(), nullptr, 1024);
    Show(page);
    CSkinListCtrl* disks = page.DiskList();
    ASSERT_EQ(disks->rowCount(), 5);
    struct Row {
        const char* drive;
        const char* total;
        const char* free;
        bool away;
    } rows[] = {{"D:\\", "1000.000", "500.000", false},
                {"E:\\", "", "Away", true},
                {"F:\\", "", "Not answering", false},
                {"G:\\", "", "", false},
                {"H:\\", "", "Away: folder made anew", true}};
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(rows[r].drive);
        EXPECT_EQ(disks->item(r, 1)->text().toStdString(), rows[r].drive);
        EXPECT_EQ(disks->item(r, 2)->text().trimmed().toStdString(), rows[r].total);
        EXPECT_EQ(disks->item(r, 3)->text().trimmed().toStdString(), rows[r].free);
        EXPECT_EQ(page.CanLetDiskGo(r), rows[r].away);
    }
    EXPECT_EQ(disks->item(0, 3)->toolTip().toStdString(), "");
    EXPECT_NE(disks->item(1, 3)->toolTip().indexOf("let it go from the row's menu"), -1);
    EXPECT_EQ(disks->item(3, 3)->toolTip().toStdString(), "Not checked yet");
    EXPECT_NE(disks->item(4, 3)->toolTip().indexOf("Its folder was made anew"), -1);
    disks->item(0, 0)->setCheckState(Qt::Checked);
    disks->item(1, 0)->setCheckState(Qt::Checked);
    SaveScreenshot(&page, "record_page_drive_states");

    page.OnLetDiskGo(2);  // not away: nothing asked, nothing forgotten
    EXPECT_TRUE(m_messages.shown.empty());
    // E:'s disk replaced by a new one, which lacks the drive's folder.
    std::filesystem::remove_all(e);
    m_messages.answers = {false};
    page.OnLetDiskGo(1);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0],
              "Drive E: (" + e +
                  ") will no longer wait for its disk: the next drive check records into "
                  "the folder as it is now, made on the disk there now when it is missing. Go on?");
    EXPECT_EQ(GetProfileText(memory, kDriveMountsSection, "E", ""), e) << "cancelled";
    page.OnLetDiskGo(1);
    EXPECT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(GetProfileText(memory, kDriveMountsSection, "E", ""), "");
    EXPECT_EQ(GetProfileText(memory, kDriveMarksSection, "E", ""), "");
    EXPECT_EQ(GetProfileText(memory, kDriveMarksSection, "F", ""), std::string(32, 'b') + " " + f);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::is_directory(e); })) << "made on the drive's thread";
}

// The disk list follows the drive checks while the page is open (before, it showed the drives as they were
// when the page opened until it was opened again), and a tick the user set and did not save yet stays.
TEST_F(RecordPageTest, TheDiskListFollowsTheDriveChecksWhileThePageIsOpen) {
    DriveReports().Set('D', {DriveHealth::Usable, true, 500ull << 30, 1000ull << 30, {}});
    DriveReports().Set('E', {DriveHealth::Usable, true, 40ull << 30, 100ull << 30, {}});
    CRecordManageDlg page(Ctx(), nullptr, 1024);
    Show(page);
    CSkinListCtrl* disks = page.DiskList();
    ASSERT_EQ(disks->rowCount(), 2);
    disks->item(1, 0)->setCheckState(Qt::Checked);
    disks->setCurrentCell(1, 1);

    DriveReports().Set('D',
                       {DriveHealth::Refusing, true, 500ull << 30, 1000ull << 30, "Read-only file system"});
    DriveReports().Set('E', {DriveHealth::Usable, true, 30ull << 30, 100ull << 30, {}});
    EXPECT_TRUE(WaitFor([&] { return disks->item(0, 3)->text().contains("Refuses writes"); }));
    EXPECT_TRUE(WaitFor([&] { return disks->item(1, 3)->text().trimmed() == "30.000"; }));
    EXPECT_NE(disks->item(0, 0)->toolTip().indexOf("Read-only file system"), -1);
    EXPECT_EQ(disks->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(disks->currentRow(), 1);
}

TEST_F(RecordPageTest, SettingsAndDrivesAreStoredAndReadBack) {
    SYSTEM_SETTINGS s = g_SystemSettings;
    s.RECLEN = 45;      // outside the list: shows 6 Min
    s.DISKREMAIN = 11;  // outside the list: shows nothing and is kept
    s.RECSTREAM = 0;
    s.SHOWMODE = 1;
    g_SystemSettings = s;
    CRecordManageDlg page(Ctx(), nullptr, 1024);
    Show(page);
    EXPECT_EQ(Combo(page, 1340)->currentText().toStdString(), "6 Min");
    EXPECT_EQ(Combo(page, 1338)->currentIndex(), -1);
    EXPECT_TRUE(Combo(page, 1409)->isEnabled());
    Combo(page, 1342)->setCurrentIndex(9);                    // 10 Sec pre-record
    Combo(page, 1409)->setCurrentIndex(1);                    // sub stream
    Combo(page, 1337)->setCurrentIndex(0);                    // AVI
    page.DiskList()->item(1, 0)->setCheckState(Qt::Checked);  // E:
    page.OnSaveSettings();
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[0],
              "Pre-recorded time of change, to be re-connected devices, pre-recorded time to take effect!");
    EXPECT_EQ(m_messages.shown[1], "Modify the stream type successfully, reconnect to take effect!");
    // No engine: the drive rule has nothing to choose from.
    EXPECT_EQ(g_RecordDrive, -1);

    // The plan check box stores at once, even while a combo holds no valid value.
    Combo(page, 1340)->setCurrentIndex(-1);
    page.OnSaveSettings();
    EXPECT_EQ(m_messages.Last(), "General Record Length:(1-30)!");
    Control<QCheckBox>(&page, 1282)->click();

    Restart();
    EXPECT_EQ(g_SystemSettings.RECLEN, 6);
    EXPECT_EQ(g_SystemSettings.DISKREMAIN, 11);
    EXPECT_EQ(g_SystemSettings.PREREC, 10);
    EXPECT_EQ(g_SystemSettings.RECSTREAM, 1);
    EXPECT_EQ(g_SystemSettings.RECTYPE, 0);
    EXPECT_EQ(g_SystemSettings.PLANREC, 1);
    EXPECT_EQ(g_SystemSettings.DISK[2], 1);
    EXPECT_EQ(g_SystemSettings.DISK[1], 0);
}

TEST_F(RecordPageTest, CopyToAllThenSaveWritesOnlyChangedLoadedChannels) {
    CRecordManageDlg page(Ctx(), nullptr, 1024);
    Show(page);
    page.Tree()->expandAll();
    // Channel 3 of the front camera already has the plan that will be copied.
    RECORD_PLAN copied{};
    for (int d = 0; d < kDaysPerWeek; ++d) CopyWide(copied.day[d], kDefaultPlanDay);
    std::wstring monday(48, L'N');
    for (int k = 16; k < 36; ++k) monday[k] = L'P';
    CopyWide(copied.day[kMonday], monday.c_str());
    ASSERT_EQ(m_store->SaveRecordPlan(m_front, 3, &copied), 0);
    g_DeviceTable[m_front].channels[3].plan = copied;

    page.OnTreeClick(ChannelItem(page, 0, 0));
    DragCells(page.Grid(), kMonday, 16, 35);
    page.OnCopy();
    // Another channel shows its stored plan, not the copy; Save writes that one as shown.
    page.OnTreeClick(ChannelItem(page, 0, 1));
    EXPECT_FALSE(page.Grid()->Model().Planned(kMonday, 20));
    const int logs = [&] {
        CDbRecordset rs(m_store->GetDbConnection());
        rs.Open("select count(*) as N from LOGS");
        return rs.GetInt("N");
    }();
    page.OnSavePlans();
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
    // Written: front 0 and 2, back 0 and 1; front 1 (as shown) and 3 (equal already) are not.
    CDbRecordset rs(m_store->GetDbConnection());
    rs.Open("select count(*) as N from LOGS");
    EXPECT_EQ(rs.GetInt("N"), logs + 4);
    EXPECT_EQ(Day(m_back, 1, kMonday), monday);
    EXPECT_NE(Day(m_front, 1, kMonday), monday);

    Restart();
    EXPECT_EQ(Day(m_front, 0, kMonday), monday);
    EXPECT_EQ(Day(m_front, 2, kMonday), monday);
    EXPECT_EQ(Day(m_back, 0, kMonday), monday);
    EXPECT_NE(Day(m_front, 1, kMonday), monday);
    EXPECT_EQ(PlanDayFlags(Day(m_front, 0, kSunday)), PlanDayFlags(kDefaultPlanDay));
}

TEST_F(RecordPageTest, FailedWritesAreToldAndPlansStayPending) {
    CRecordManageDlg page(Ctx(), nullptr, 1024);
    Show(page);
    page.Tree()->expandAll();
    page.OnTreeClick(ChannelItem(page, 0, 0));
    DragCells(page.Grid(), kFriday, 40, 47);
    const std::wstring before = Day(m_front, 0, kFriday);

    ASSERT_TRUE(m_store->TrySetWriteGuard());  // old rows being purged: writes are refused
    page.OnSavePlans();
    EXPECT_EQ(m_messages.Last(), "Saving the record plans failed!");
    EXPECT_EQ(Day(m_front, 0, kFriday), before);
    Combo(page, 1340)->setCurrentIndex(19);
    page.OnSaveSettings();
    EXPECT_EQ(m_messages.Last(), "Saving the settings failed: they apply only until the program ends!");
    EXPECT_EQ(g_SystemSettings.RECLEN, 20);  // in effect until the next start
    m_store->ClearWriteGuard();

    // The edit was kept: a second Save stores it.
    m_messages.shown.clear();
    page.OnSavePlans();
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(Day(m_front, 0, kFriday).substr(40), L"PPPPPPPP");
    Restart();
    EXPECT_EQ(Day(m_front, 0, kFriday).substr(40), L"PPPPPPPP");
    EXPECT_NE(g_SystemSettings.RECLEN, 20);

    // No database at all.
    CWidgetStore closed;
    SettingsContext ctx = Ctx();
    ctx.store = &closed;
    CRecordManageDlg orphan(ctx, nullptr, 1024);
    orphan.Refresh();
    Control<QCheckBox>(&orphan, 1282)->click();
    EXPECT_EQ(m_messages.Last(), "Saving the settings failed: they apply only until the program ends!");
}

TEST_F(RecordPageTest, UncheckingTheRecordingDriveChoosesAgainWithTheEngine) {
    m_store.reset();
    EngineDeps deps;
    deps.databasePath = m_dbPath;
    auto manager = std::make_unique<CChannelManager>(deps);
    manager->StopBackgroundLoops();
    // The page chooses from what the disk watcher's last look at the drives found.
    manager->DiskCheck();
    SettingsContext ctx = Ctx();
    ctx.store = manager.get();
    CRecordManageDlg page(ctx, nullptr, 1024);
    Show(page);
    ASSERT_EQ(page.DiskList()->rowCount(), 2);
    Combo(page, 1338)->setCurrentIndex(0);  // 1 GB free is enough
    page.DiskList()->item(0, 0)->setCheckState(Qt::Checked);
    page.DiskList()->item(1, 0)->setCheckState(Qt::Checked);
    page.OnSaveSettings();
    EXPECT_EQ(g_RecordDrive, 'D' - 'C');
    page.DiskList()->item(0, 0)->setCheckState(Qt::Unchecked);
    page.OnSaveSettings();
    EXPECT_EQ(g_RecordDrive, 'E' - 'C');
    page.DiskList()->item(1, 0)->setCheckState(Qt::Unchecked);
    page.OnSaveSettings();
    EXPECT_EQ(g_RecordDrive, -1);
    manager.reset();
}

}  // namespace
