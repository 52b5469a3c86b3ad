// The log viewer on a copy of the shipped database: the query on its worker (widgets touched on the UI
// thread only), late batches dropped, the range check, exports read back with openpyxl, opening entries.
#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTableView>
#include <QThread>
#include <QTimeEdit>
#include <QToolTip>
#include <atomic>
#include <cstdio>
#include <fstream>

#include "client/settings/log_query_dlg.h"
#include "client/settings/log_table_model.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/progress_dlg.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "db/db_connection.h"

namespace {

// Counts events delivered to widgets from any thread but the UI thread (a worker calling a widget).
struct WidgetThreadWatch : QObject {
    // Atomic because the filter runs on whichever thread sends the event, possibly several at
    // once.
    std::atomic<int> offThread{0};
    // Installed on the application, it sees an event before its target does. A directly sent event
    // is handled on the sender's thread, which is how a worker's call is noticed. Returning false
    // lets the event continue to the widget.
    bool eventFilter(QObject* object, QEvent*) override {
        if (object->isWidgetType() && QThread::currentThread() != qApp->thread()) ++offThread;
        return false;
    }
};

// The script is placed between single quotes for the shell, so it must not contain one itself;
// Python strings in it use double quotes. Error output is merged into the result, so a traceback
// is returned as text.
std::string RunPython(const std::string& script) {
    std::string out;
    FILE* pipe = ::popen(("/usr/bin/python3 -c '" + script + "' 2>&1").c_str(), "r");
    if (!pipe) return "popen failed";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

class LogPageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // One host is the beginning of the other, so a filter that compares only the beginning
        // would return rows of both devices.
        for (const wchar_t* host : {L"10.0.1.1", L"10.0.1.10"}) {
            auto d = std::make_unique<DEVICE_INFO>();
            CopyWide(d->HOST, host);
            CopyWide(d->USER, L"admin");
            CopyWide(d->PASS, L"x");
            d->PORT = 80;
            d->CHNM = 1;
            d->AREA = -1;
            int slot = -1;
            ASSERT_EQ(m_store->AddDevice(d.get(), &slot), 0);
        }
    }
    // `count` rows on 2024-05-01 from 08:00:00 on, one per second; their content "row <i>" unless given.
    void AddRows(int count, int type, int event, const std::string& source, const std::string& about = "",
                 const std::string& content = "") {
        CDbConnection* c = m_store->GetDbConnection();
        // One transaction spares thousands of separate commits. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        ASSERT_EQ(c->BeginTrans(), 1);
        for (int i = 0; i < count; ++i) {
            char date[32];
            // Row 5000 gives 8 + 5000/3600 = 9 hours, 83 % 60 = 23 minutes and 5000 % 60 = 20
            // seconds, so 09:23:20. A higher row number is a later time, which the newest-first
            // checks rely on. The hour stays below 24 for up to 57600 rows.
            std::snprintf(date, sizeof date, "2024-05-01 %02d:%02d:%02d", 8 + i / 3600, i / 60 % 60, i % 60);
            ASSERT_EQ(c->Execute("insert into LOGS (TYPE, EVENT, SOURCE, DATE, USER, CONTENT, ABOUT) values (?, ?, ?, ?, ?, ?, ?)",
                                 {type, event, source, date, "admin", content.empty() ? "row " + std::to_string(i) : content, about}),
                      1);
        }
        ASSERT_EQ(c->CommitTrans(), 1);
    }
    std::unique_ptr<CLogQueryDlg> MakePage() {
        auto page = std::make_unique<CLogQueryDlg>(Ctx());
        page->resize(1280, 800);
        page->show();
        // The inserted rows lie on this one day, so a search covers them unless the test sets
        // another range.
        SetRange(*page, QDate(2024, 5, 1), QTime(0, 0), QDate(2024, 5, 1), QTime(23, 59, 59));
        return page;
    }
    static void SetRange(CLogQueryDlg& page, QDate d1, QTime t1, QDate d2, QTime t2) {
        Control<QDateEdit>(&page, 1230)->setDate(d1);
        Control<QTimeEdit>(&page, 1038)->setTime(t1);
        Control<QDateEdit>(&page, 1231)->setDate(d2);
        Control<QTimeEdit>(&page, 1039)->setTime(t2);
    }
    // Takes positions in the boxes, not codes or texts; in the source box 0 is "All Device" and
    // the devices follow.
    static void Choose(CLogQueryDlg& page, int type, int event, int sourceEntry) {
        Control<QComboBox>(&page, 1040)->setCurrentIndex(type);
        Control<QComboBox>(&page, 1041)->setCurrentIndex(event);
        Control<QComboBox>(&page, 1347)->setCurrentIndex(sourceEntry);
    }
    // Waits for both the worker's end and the busy window's disappearance, since either alone
    // could leave the page half finished.
    bool WaitQuery(CLogQueryDlg& page) {
        return WaitUntil([&page] { return !page.QueryRunning() && !page.Busy()->isVisible(); });
    }
    bool WaitExport(CLogQueryDlg& page) {
        return WaitUntil([&page] { return !page.ExportRunning() && !page.Busy()->isVisible(); });
    }
    // Types the path into the file dialog's name field and presses Save.
    void ScriptSavePath(const std::string& path) {
        // Has to be called before OnExport, which brings up the dialog this answers. The path is
        // captured by value because the step runs after this function has returned.
        m_dialogs.Then<QFileDialog>([path](QFileDialog& d) {
            d.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog&>(d).accept();
        });
    }
};

TEST_F(LogPageTest, TheQueryRunsOnItsWorkerAndOnlyTheUiThreadTouchesWidgets) {
    AddRows(5001, 3, 1, "10.0.1.1:80-C1");
    // These 30 rows differ from the wanted ones in host and the next 20 in event, so 5001 remains
    // the right count only if both filters work.
    AddRows(30, 3, 1, "10.0.1.10:80-C1");  // a longer HOST with the same beginning
    AddRows(20, 3, 2, "10.0.1.1:80-C1");
    auto page = MakePage();
    Choose(*page, 3, 1, 1);
    ASSERT_EQ(Control<QComboBox>(page.get(), 1347)->currentText().toStdString(), "10.0.1.1");
    WidgetThreadWatch watch;
    std::vector<bool> batchesOnUiThread;
    // A lambda connected without a context object runs directly on the emitting thread, so the
    // recorded thread is the one that inserted the rows.
    QObject::connect(page->Model(), &QAbstractItemModel::rowsInserted, [&] {
        batchesOnUiThread.push_back(QThread::currentThread() == qApp->thread());
    });
    qApp->installEventFilter(&watch);
    page->OnSearch();
    // Checked right after OnSearch returns: the query is still the worker's business, and the page
    // is locked in the meantime.
    EXPECT_TRUE(page->Busy()->isVisible());
    EXPECT_FALSE(page->isEnabled());
    ASSERT_TRUE(WaitQuery(*page));
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.offThread.load(), 0);
    // Compares the number of batches as well as their thread; a fourth batch or a false entry
    // fails.
    EXPECT_EQ(batchesOnUiThread, std::vector<bool>(3, true));  // 2000 + 2000 + 1001
    EXPECT_TRUE(page->isEnabled());
    const auto& rows = page->Model()->Rows();
    ASSERT_EQ(rows.size(), 5001u);
    EXPECT_EQ(rows.front().content, "row 5000");  // newest first
    EXPECT_EQ(rows.back().content, "row 0");
    // The code is type * 100 + event: type 3 with event 1 gives 301.
    EXPECT_EQ(rows.front().itemData, 301);
    EXPECT_EQ(rows.front().date, "2024-05-01 09:23:20");
    EXPECT_TRUE(page->ExportButton()->isEnabled());
    EXPECT_TRUE(m_messages.shown.empty());
}

TEST_F(LogPageTest, RangeErrorsAskNothingOfTheDatabaseAndKeepTheList) {
    AddRows(3, 2, 1, "User");
    auto page = MakePage();
    page->OnSearch();
    ASSERT_TRUE(WaitQuery(*page));
    ASSERT_EQ(page->Model()->rowCount(), 3);
    struct Case {
        QDate d1;
        QTime t1;
        QDate d2;
        QTime t2;
        const char* message;
    } cases[] = {
        {{2024, 5, 2}, {0, 0}, {2024, 5, 1}, {23, 0}, "Start date end date is not less than!"},
        {{2024, 5, 1}, {9, 0}, {2024, 5, 1}, {8, 0}, "Not be less than the start time end time!"},
        {{2024, 5, 1}, {9, 0}, {2024, 5, 2}, {8, 0}, nullptr},
    };
    // The accepted range has to come last, because its search empties the list that the refused
    // ones must leave at three rows. It also shows that an earlier clock time is fine when the end
    // date is later.
    for (const Case& c : cases) {
        // Without this, Last() could return the message of the previous case.
        m_messages.shown.clear();
        SetRange(*page, c.d1, c.t1, c.d2, c.t2);
        page->OnSearch();
        ASSERT_TRUE(WaitQuery(*page));
        EXPECT_EQ(m_messages.Last(), c.message ? c.message : "");
        EXPECT_EQ(page->Model()->rowCount(), c.message ? 3 : 0);  // the accepted range starts after the rows
    }
}

TEST_F(LogPageTest, APageSwitchDropsBatchesOfTheRunningQueryAndABusyStoreListsNothing) {
    AddRows(4500, 1, 2, "10.0.1.1:80-C1");
    auto page = MakePage();
    page->OnSearch();
    // Called without waiting, while the query for 4500 rows is under way, so its batches must not
    // reach the list afterwards.
    page->ResetQuery();
    ASSERT_TRUE(WaitQuery(*page));
    EXPECT_EQ(page->Model()->rowCount(), 0);
    EXPECT_FALSE(page->ExportButton()->isEnabled());
    EXPECT_EQ(Control<QComboBox>(page.get(), 1347)->count(), 3);  // "All Device" and the two devices
    EXPECT_FALSE(Control<QComboBox>(page.get(), 1041)->isEnabled());

    // Puts the rows back in range, so the empty list below comes from the busy store and not from
    // the dates.
    SetRange(*page, QDate(2024, 5, 1), QTime(0, 0), QDate(2024, 5, 1), QTime(23, 59, 59));
    // The test holds the guard itself to make the store busy. The search then gives up quietly: no
    // busy window, no rows, no message.
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    page->OnSearch();
    EXPECT_FALSE(page->Busy()->isVisible());
    EXPECT_EQ(page->Model()->rowCount(), 0);
    EXPECT_TRUE(m_messages.shown.empty());
    m_store->ClearWriteGuard();
}

TEST_F(LogPageTest, ExportWritesWorkbooksOf5000RowsAfterAskingAboutEveryExistingFile) {
    // A missing module ends in a traceback containing "ModuleNotFoundError", which this search for
    // "Error" finds.
    if (RunPython("import openpyxl").find("Error") != std::string::npos) GTEST_SKIP() << "python3-openpyxl is missing";
    AddRows(5001, 2, 4, "10.0.1.1:80-C1", "/nowhere/shot.jpg");
    auto page = MakePage();
    page->OnSearch();
    ASSERT_TRUE(WaitQuery(*page));
    ASSERT_EQ(page->Model()->rowCount(), 5001);
    const std::string base = m_dir + "/logs";
    // 5001 rows need two files, and only the second exists beforehand. The question must therefore
    // come before the first is written, or a refusal would leave _01 behind. The temporary stream
    // closes at the end of the statement, so the file is complete by then.
    std::ofstream(base + "_02.xlsx") << "not a workbook";

    // Cancel at the question: nothing is written, the existing file stays.
    m_messages.answers = {false};
    // The upper-case extension is cut off before the numbered names are formed, giving
    // logs_01.xlsx and logs_02.xlsx.
    ScriptSavePath(base + ".XLSX");
    page->OnExport();
    EXPECT_EQ(m_messages.Last(), base + "_02.xlsx\nFile already exists, replace the original file?");
    EXPECT_FALSE(page->ExportRunning());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "_01.xlsx")));

    m_messages.answers = {true};
    ScriptSavePath(base + ".XLSX");
    page->OnExport();
    ASSERT_TRUE(WaitExport(*page));
    EXPECT_EQ(m_messages.shown.size(), 2u);  // the two questions, no failure
    // One is taken off the row count for the header line. Rows are exported newest first, so the
    // second workbook holds only the oldest one, "row 0".
    const std::string out = RunPython(
        "import openpyxl\n"
        "for f in (\"" + base + "_01.xlsx\", \"" + base + "_02.xlsx\"):\n"
        "    ws = openpyxl.load_workbook(f)[\"Export query log information\"]\n"
        "    rows = list(ws.iter_rows(values_only=True))\n"
        "    print(len(rows) - 1, rows[0], rows[1])\n");
    EXPECT_EQ(out,
              "5000 ('Source', 'Time', 'Users', 'Content', 'About') "
              "('10.0.1.1:80-C1', '2024-05-01 09:23:20', 'admin', 'row 5000', '/nowhere/shot.jpg')\n"
              "1 ('Source', 'Time', 'Users', 'Content', 'About') "
              "('10.0.1.1:80-C1', '2024-05-01 08:00:00', 'admin', 'row 0', '/nowhere/shot.jpg')\n");
}

TEST_F(LogPageTest, ADoubleClickOpensOnlyAPlacedPictureOrRecording) {
    const std::string shot = m_dir + "/shot.jpg", note = m_dir + "/note.txt";
    std::ofstream(shot) << "jpeg";
    std::ofstream(note) << "text";
    AddRows(1, 2, 4, "10.0.1.1:80-C1", shot);   // capture: opens
    // Names the same existing picture as the capture, so only its type and event keep it closed.
    AddRows(1, 2, 2, "10.0.1.1:80-C1", shot);   // connect: never
    AddRows(1, 3, 1, "10.0.1.1:80-C1", note);   // alarm naming another kind of file
    // Right kind of entry and extension, but no such file is created.
    AddRows(1, 3, 2, "10.0.1.1:80-C1", m_dir + "/gone.avi");
    auto page = MakePage();
    std::vector<std::string> opened;
    // Replaces the real opener, so the test records paths and starts no viewer.
    page->SetFileOpener([&opened](const std::string& path) { opened.push_back(path); });
    page->OnSearch();
    ASSERT_TRUE(WaitQuery(*page));
    ASSERT_EQ(page->Model()->rowCount(), 4);
    // The four rows share one timestamp, so their order is not relied on; each is tried and the
    // picture must be opened exactly once.
    for (int row = 0; row < 4; ++row) page->OnOpenEntry(row);
    EXPECT_EQ(opened, std::vector<std::string>{shot});
}

// The reason a drive is passed over is read whole in its row, at the size the main window gives the
// page, and in the cell's tooltip; the columns still fit the list.
TEST_F(LogPageTest, TheContentColumnShowsTheWholeDriveLockReason) {
    const std::string reason = "另一个客户端正在此磁盘上录像，本客户端不使用该磁盘";
    AddRows(1, 1, 3, "系统", "D: (/media/disk1)", reason);
    AddRows(3, 2, 1, "User");
    auto page = MakePage();
    // Set before the search, so the column widths are judged at this size.
    page->resize(1276, 935);
    page->OnSearch();
    ASSERT_TRUE(WaitQuery(*page));
    ASSERT_EQ(page->Model()->rowCount(), 4);
    QTableView* list = page->List();
    QModelIndex cell;
    // The row is looked up by its text, because one of the User rows has the same timestamp and
    // could come before it.
    for (int row = 0; row < 4; ++row)
        if (page->Model()->index(row, 4).data().toString().toStdString() == reason) cell = page->Model()->index(row, 4);
    ASSERT_TRUE(cell.isValid());
    // What the view itself needs to show the column's texts without eliding them.
    EXPECT_GE(list->columnWidth(4), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(4));
    int columns = 0;
    for (int col = 0; col < CLogTableModel::kColumns; ++col) columns += list->columnWidth(col);
    // The widths together must stay within the viewport, or the list would need sideways
    // scrolling.
    EXPECT_LE(columns, list->viewport()->width());
    // Keeps the long text in column 4 from squeezing the next column to nothing.
    EXPECT_GE(list->columnWidth(5), 80);

    const QRect at = list->visualRect(cell);
    // visualRect is in viewport coordinates, so the event is built for and sent to the viewport,
    // with the global position mapped from it.
    QHelpEvent help(QEvent::ToolTip, at.center(), list->viewport()->mapToGlobal(at.center()));
    QApplication::sendEvent(list->viewport(), &help);
    // sendEvent returns after the event has been handled, so the tooltip's text can be read at
    // once.
    EXPECT_EQ(QToolTip::text().toStdString(), reason);
    SaveScreenshot(page.get(), "log_viewer_drive_lock");
    // The tooltip is shared by the whole application and would otherwise linger into the next
    // test.
    QToolTip::hideText();
}

TEST_F(LogPageTest, ScreenshotOfTheListWithRows) {
    AddRows(40, 3, 1, "10.0.1.1:80-C1", "D:\\Snapshot\\10.0.1.1-80-1\\Alarm.jpg");
    AddRows(5, 2, 1, "User");
    auto page = MakePage();
    page->OnSearch();
    ASSERT_TRUE(WaitQuery(*page));
    // Selects the third row so that the picture also shows how a selection is drawn.
    page->List()->selectRow(2);
    SaveScreenshot(page.get(), "log_viewer_rows");
}

}  // namespace
