/*
 * Checks the file search on real folders and the picker's rules on plain values. Each search test
 * gets a temp folder with one subfolder per drive letter, entered in the global g_DriveTable, so
 * that stored paths such as D:\MediaRecord lead below root. SetUp lays out files that fit the
 * query and files that just miss it, and Search runs fileModeSearch with its jobs posted by drive
 * letter. The picker tests need no disk.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>

#include "client/engine/record_path.h"
#include "client/playback/file_mode_search.h"
#include "client/playback/record_search_model.h"
#include "client/store/device_table.h"
#include "platform/drive_table.h"
#include "platform/drive_workers.h"
#include "platform/tests/disk_freeze.h"

namespace {

namespace fs = std::filesystem;

// Noon keeps the date clear of shifts around midnight, and tm_isdst = -1 leaves mktime to find out
// whether summer time applies.
time_t Noon(int year, int month, int mday) {
    struct tm t {};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = mday, t.tm_hour = 12, t.tm_isdst = -1;
    return mktime(&t);
}

class FileModeSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("file_mode_search_" + std::to_string(::getpid()));
        g_DriveTable.Clear();
        for (char c : {'D', 'E', 'F'}) {
            fs::create_directories(root / std::string(1, c));
            g_DriveTable.Set(c, (root / std::string(1, c)).string());
        }
        // Channel key 3 (slot 0, channel 3): folder "...-4". E: has no folder for the day at all.
        Touch('D', 4, "RecordNt_24_01_31_08_00_00.264");  // the start time: listed
        // Inside the window of 08:00:00 to 10:00:00 that Query asks for.
        Touch('D', 4, "RecordAt_24_01_31_09_15_00.avi");
        Touch('F', 4, "RecordPt_24_01_31_08_30_00.264");
        Touch('D', 4, "RecordNt_24_01_31_10_00_00.264");  // the end time: not listed
        Touch('D', 4, "RecordNt_24_01_31_07_59_59.264");  // before the start
        Touch('D', 4, "RecordNt_24_01_31_0830.264");      // 26 characters
        // 08:30 lies in the window, but the name does not begin with "Record".
        Touch('D', 4, "Other_24_01_31_08_30_00.264xxxx");
        // The name and the time would fit, but a directory must not be listed as a recording.
        fs::create_directories(Folder('D', 4) / "RecordNt_24_01_31_08_40_00.264");  // a folder
        Touch('D', 0, "RecordNt_24_01_31_08_00_00.264");  // channel number 0 (key -1)
    }
    void TearDown() override {
        // The table outlives the fixture, so it must not keep entries for the removed folders.
        g_DriveTable.Clear();
        fs::remove_all(root);
    }
    fs::path Folder(char letter, int channelNumber) {
        std::string local;
        // The drive goes in as an index counted from C, so D is 1. The channel goes in counted
        // from 0, so folder number 4 is channel 3 and number 0 is channel -1.
        EXPECT_TRUE(g_DriveTable.ToLocalPath(
            BuildRecordFolder(letter - 'C', "cam", 80, channelNumber - 1, day), &local));
        return local;
    }
    void Touch(char letter, int channelNumber, const char* name) {
        fs::create_directories(Folder(letter, channelNumber));
        // The stream is a temporary, so the one-byte file is closed by the end of the statement.
        std::ofstream(Folder(letter, channelNumber) / name) << "x";
    }
    FileModeQuery Query(int key, int kind, const std::string& host = "cam") const {
        FileModeQuery q;
        q.host = host, q.port = 80, q.key = key, q.day = day, q.start = "08_00_00", q.end = "10_00_00";
        q.kindEntry = kind;
        return q;
    }
    // Each drive on a thread of its own, as the page lists them.
    FileModeResult Search(const FileModeQuery& query,
                          std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        // The default bound of 20 seconds is generous, to keep a slow machine from making a drive
        // count as silent.
        return fileModeSearch(
            query,
            [this](char letter, std::function<void()> job) { return workers.Post(letter, std::move(job)); },
            bound);
    }
    // Leaves out the silent drives, so a drive that did not answer would show up here only as
    // missing names.
    std::vector<std::string> Names(int key, int kind, const std::string& host = "cam") {
        std::vector<std::string> out;
        for (const auto& f : Search(Query(key, kind, host)).files) out.push_back(f.name);
        return out;
    }

    fs::path root;
    time_t day = Noon(2024, 1, 31);
    // Googletest builds a new fixture for each test, so no test inherits another's workers.
    CDriveWorkers workers;
};

TEST_F(FileModeSearchTest, ListsTheWindowSortedOverAllDrives) {
    const FileModeResult result = Search(Query(3, 0));
    // E: has no folder for the day, which counts as an answer without files, not as silence.
    EXPECT_TRUE(result.silent.empty());
    const auto& found = result.files;
    ASSERT_EQ(found.size(), 3u);
    // By name, as the list shows them: the kind letter sorts before the time.
    EXPECT_EQ(found[0].name, "RecordAt_24_01_31_09_15_00.avi");
    EXPECT_EQ(found[1].name, "RecordNt_24_01_31_08_00_00.264") << "the start time is listed";
    // Key 3 appears as channel number 4 in the folder name, and the path keeps the drive letter
    // instead of the temp folder.
    EXPECT_EQ(found[1].storedPath, "D:\\MediaRecord\\2024_01_31\\cam-80-4\\RecordNt_24_01_31_08_00_00.264");
    EXPECT_EQ(found[2].name, "RecordPt_24_01_31_08_30_00.264");
    EXPECT_EQ(found[2].storedPath.substr(0, 3), "F:\\");
}

// A drive whose disk does not answer holds only its own part: the others' files are listed, and it is
// named. Once its listing is known to hang, the drive is not asked again until it answers.
TEST_F(FileModeSearchTest, ADriveThatDoesNotAnswerIsNamedAndTheOthersListed) {
    CDiskFreeze freeze;
    freeze.Freeze((root / "D").string());
    // The short bound ends the wait for the frozen D: early.
    FileModeResult result = Search(Query(3, 0), std::chrono::milliseconds(300));
    EXPECT_EQ(result.silent, std::vector<char>{'D'});
    // D: holds two of the three matches, so only the file on F: is left.
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].name, "RecordPt_24_01_31_08_30_00.264");
    ASSERT_TRUE(freeze.WaitHeld());
    freeze.Thaw();
    // After the thaw D: must be asked again and bring back its two files.
    result = Search(Query(3, 0));
    EXPECT_TRUE(result.silent.empty());
    EXPECT_EQ(result.files.size(), 3u);
}

TEST_F(FileModeSearchTest, KindLetterKeyAndHosts) {
    // Kind 0 lists all three letters; 1, 2 and 3 pick N, A and P.
    EXPECT_EQ(Names(3, 1), std::vector<std::string>{"RecordNt_24_01_31_08_00_00.264"});
    EXPECT_EQ(Names(3, 2), std::vector<std::string>{"RecordAt_24_01_31_09_15_00.avi"});
    EXPECT_EQ(Names(3, 3), std::vector<std::string>{"RecordPt_24_01_31_08_30_00.264"});
    // Key -1 leads to folder number 0, which SetUp filled with one file.
    EXPECT_EQ(Names(-1, 0), std::vector<std::string>{"RecordNt_24_01_31_08_00_00.264"}) << "channel number 0";
    // Key 5 means folder number 6, which was never made.
    EXPECT_TRUE(Names(5, 0).empty());
    // Hosts that would act as a path part or a wildcard must list nothing.
    EXPECT_TRUE(Names(3, 0, "..").empty());
    EXPECT_TRUE(Names(3, 0, "*").empty());
    EXPECT_TRUE(Names(3, 0, "../D").empty());
}

}  // namespace

namespace {

TEST(RecordSearchPicker, ChannelEntries) {
    // Static storage zeroes the table, so NAME and HOST start out as empty texts.
    static DEVICE_INFO devices[3];
    std::wcscpy(devices[0].HOST, L"10.0.0.5");
    devices[0].PORT = 8000;
    devices[0].CHNM = 2;
    // Its four channels must not show: 2 + 1 entries are expected.
    devices[1].CHNM = 4;  // free slot
    std::wcscpy(devices[2].HOST, L"cam");
    std::wcscpy(devices[2].NAME, L"Gate");
    devices[2].CHNM = 1;
    const auto entries = channelEntries(devices, 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, L"10.0.0.5:8000-C01");
    EXPECT_EQ(entries[1].text, L"10.0.0.5:8000-C02");
    EXPECT_EQ(entries[1].key, 1);
    EXPECT_EQ(entries[2].text, L"Gate-C01");
    EXPECT_EQ(entries[2].key, 256);
    // A used slot with no channels adds nothing, which leaves the two of slot 0.
    devices[2].CHNM = 0;
    EXPECT_EQ(channelEntries(devices, 3).size(), 2u);
}

TEST(RecordSearchPicker, Selection) {
    SearchSelection s;
    ASSERT_TRUE(formatSelection(7, 2024, 1, 31, {8, 5, 9}, {8, 5, 9}, &s)) << "equal times accepted";
    EXPECT_EQ(s.key, 7);
    EXPECT_EQ(s.day, "2024_01_31");
    EXPECT_EQ(s.start, "08_05_09");
    EXPECT_EQ(s.end, "08_05_09");
    // An end one second before the start is already refused.
    EXPECT_FALSE(formatSelection(7, 2024, 1, 31, {8, 5, 9}, {8, 5, 8}, &s));
    // A key of -1 passes through: only the times are checked.
    ASSERT_TRUE(formatSelection(-1, 2024, 12, 1, {0, 0, 0}, {23, 59, 59}, &s));
    EXPECT_EQ(s.end, "23_59_59");
}

}  // namespace
