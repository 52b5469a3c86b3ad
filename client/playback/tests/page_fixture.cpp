/*
 * Builds the surroundings of a playback page test in a temporary folder: a copy of the database
 * and a directory that stands for drive D:. SetUp maps the drive before it opens the store, then
 * adds one area and one device whose slot the tests use to find its channels. AddRecording only
 * lists a file, LocalOf tells where that file belongs on the test disk, and MakePage opens a page
 * over the same store. The drive table and the drive reports are shared by the whole process, so
 * TearDown clears both.
 */
#include "client/playback/tests/page_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstring>
#include <filesystem>

#include "client/engine/record_path.h"
#include "db/db_connection.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"
#include "platform/drive_reports.h"
#include "platform/drive_table.h"
#include "platform/text_convert.h"

void PlaybackPageTest::SetUp() {
    LoadTestSkin();
    m_dir = MakeTempDir();
    std::filesystem::copy_file(SUITE_APP_DIR "/data.mdb", m_dir + "/data.mdb");
    std::filesystem::create_directories(m_dir + "/D");
    g_DriveTable.Clear();
    g_DriveTable.Set('D', m_dir + "/D");
    // As the engine's drive check finds D: (the page asks no disk whether a drive is usable).
    DriveReports().Set('D', {DriveHealth::Usable, true, 50ull << 30, 100ull << 30, {}});
    m_store = std::make_unique<CDataStore>();
    ASSERT_EQ(m_store->OpenAndLoad(m_dir + "/data.mdb"), 0);
    int area = 0;
    ASSERT_EQ(m_store->AddArea(0, L"Site", &area), 0);
    DEVICE_INFO d;
    std::wcscpy(d.HOST, L"cam1");
    std::wcscpy(d.NAME, L"Gate");
    d.PORT = 80;
    d.CHNM = 2;
    d.AREA = area;
    ASSERT_EQ(m_store->AddDevice(&d, &m_slot), 0);
    std::wcscpy(g_SystemSettings.PHOTOPATH, L"D:\\Photo");
    g_SystemSettings.PHOTOTYPE = 0;
}

void PlaybackPageTest::TearDown() {
    // The store goes first, while the database file it opened still exists; the folder is removed
    // last.
    m_store.reset();
    g_DriveTable.Clear();
    DriveReports().Clear();
    RemoveTree(m_dir);
}

time_t PlaybackPageTest::Day(int hour, int minute, int second) {
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2, 5 is 5 March 2024.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies.
    t.tm_isdst = -1;
    return mktime(&t);
}

// start and end are seconds of the day, so 8 * 3600 is 08:00:00. No file is created: a test that
// plays the recording must write it at LocalOf of the returned path.
std::wstring PlaybackPageTest::AddRecording(int channel, int kind, int start, int end, const char* ext) {
    const std::string stored =
        BuildRecordPath(1, "cam1", 80, channel, kind, Day(0) + start,
                        std::string(ext) == "avi" ? kRecordFormatAvi : kRecordFormatStream);
    FILE_RECORD_INFO f;
    std::wcsncpy(f.path, Utf8ToWide(stored).c_str(), kPathChars - 1);
    f.kind = kind;
    f.start = start;
    f.end = end;
    f.size = 1;
    EXPECT_EQ(m_store->AddFileInfo(&f), 0);
    return f.path;
}

std::string PlaybackPageTest::LocalOf(const std::wstring& stored) const {
    std::string local;
    EXPECT_TRUE(g_DriveTable.ToLocalPath(WideToUtf8(stored), &local));
    return local;
}

PlaybackDeps PlaybackPageTest::PageDeps(IPlayerApi* player) {
    PlaybackDeps deps;
    deps.store = m_store.get();
    deps.player = player;
    // The callback captures the fixture, so a page must not outlive the test.
    deps.showMessage = [this](const QString& m) { m_messages << m; };
    deps.now = [] { return Day(); };
    // A scripted player opens at once on this thread (its outcome still comes by a queued call); the
    // real one on the drive's thread.
    if (player != nullptr)
        deps.driveRunner = [](char, std::function<void()> job) {
            job();
            return true;
        };
    return deps;
}

std::unique_ptr<CPlaybackDlg> PlaybackPageTest::MakePage(IPlayerApi* player) {
    auto page = std::make_unique<CPlaybackDlg>(PageDeps(player));
    page->resize(1280, 800);
    page->show();
    return page;
}

int PlaybackPageTest::Scalar(const std::string& sql) {
    CDbRecordset rs(m_store->GetDbConnection());
    EXPECT_EQ(rs.Open(sql, 1, {}), 1) << sql;
    // An unlikely start value keeps a read that stored nothing from passing as a count of 0.
    int32_t value = -12345;
    rs.GetFieldValue(int16_t{0}, value);
    return value;
}

bool PlaybackPageTest::WaitUntil(const std::function<bool()>& done, int ms) {
    return WaitEvents(done, ms);
}
