// The files a failed write or close left unfinished, each tried on its own: finished and listed, removed
// when it holds no frame, dropped when its day was recycled meanwhile, kept while its drive is not this
// client's to write or its disk is away.
#include "client/engine/unfinished_recordings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/engine/record_path.h"
#include "platform/drive_claims.h"
#include "platform/drive_table.h"
#include "platform/tests/namespace_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Local(const std::string& stored) {
    std::string local;
    LocalPathOf(stored, &local);
    return local;
}

void Write(const std::string& local, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(local).parent_path());
    std::ofstream(local, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
}

// A ".264" file as a close without room for its index leaves it: its header and whole frames.
std::vector<uint8_t> UnindexedContainer(int frames) {
    STREAM_FILE_HEADER h{};
    SetMagic(h.magic, kStreamFileMagic);
    h.width = 352;
    h.height = 288;
    std::vector<uint8_t> b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    for (int i = 0; i < frames; ++i) {
        const std::vector<uint8_t> f = MakeFrame(true, 1000 + 40 * i, i % 25 == 0, i, 300);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

}  // namespace

TEST(UnfinishedRecordings, EachFileIsFinishedRemovedDroppedOrKeptAsItsDriveSays) {
    CTempDir dir;
    g_DriveTable.Clear();
    g_DriveTable.Set('D', dir.Path() + "/d");
    g_DriveTable.Set('E', dir.Path() + "/e");
    const std::string folder = "\\MediaRecord\\2024_03_05\\cam-80-1\\";
    const std::string framed = "D:" + folder + "RecordNt_24_03_05_10_00_00.264",
                      headerOnly = "D:" + folder + "RecordNt_24_03_05_10_00_01.264",
                      recycled = "D:" + folder + "RecordNt_24_03_05_10_00_02.264",
                      elsewhere = "E:" + folder + "RecordNt_24_03_05_10_00_03.264";
    const std::vector<uint8_t> frames = UnindexedContainer(30);
    Write(Local(framed), frames);
    Write(Local(headerOnly), std::vector<uint8_t>(frames.begin(), frames.begin() + sizeof(STREAM_FILE_HEADER)));
    Write(Local(elsewhere), frames);

    CUnfinishedRecordings unfinished;
    const auto start = CUnfinishedRecordings::Clock::time_point{};
    for (const std::string& path : {framed, headerOnly, recycled, elsewhere})
        unfinished.Add({path, 1, 36000, 36060, 0.5f}, start);
    std::vector<RecordFileRow> listed;
    auto list = [&](const RecordFileRow& row) { listed.push_back(row); };
    auto onlyD = [](char letter) { return letter == 'D'; };

    // Nothing is tried before its time.
    EXPECT_EQ(unfinished.FinishDue(onlyD, list, start), 4u);
    EXPECT_TRUE(listed.empty());

    EXPECT_EQ(unfinished.FinishDue(onlyD, list, start + std::chrono::seconds(1)), 1u);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, framed);
    EXPECT_EQ(listed[0].start, 36000);
    EXPECT_EQ(listed[0].end, 36060);
    // Finished with its index, and listed with the size it has then.
    const uint64_t size = fs::file_size(Local(framed));
    EXPECT_EQ(size, frames.size() + kIndexTrailerBytes);
    EXPECT_NEAR(listed[0].sizeMb * 1048576.0, static_cast<double>(size), 1.0);
    EXPECT_FALSE(fs::exists(Local(headerOnly)));
    EXPECT_EQ(fs::file_size(Local(elsewhere)), frames.size());

    // Once the other drive is this client's, its file is finished too, at its next try.
    EXPECT_EQ(unfinished.FinishDue([](char) { return true; }, list, start + std::chrono::seconds(2)), 0u);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].path, elsewhere);
    g_DriveTable.Clear();
}

// A drive that goes while its file is tried (its folder opened, then its claim refused): what is missing
// below that folder is not the file gone, and the file is kept; once the drive is there, a folder gone
// below it drops the file. Before, a folder missing under the plain folder a disk left dropped it.
TEST(UnfinishedRecordings, AFolderMissingBelowADriveThatWentKeepsTheFile) {
    CTempDir dir;
    g_DriveTable.Clear();
    g_DriveTable.Set('D', dir.Path() + "/d");
    fs::create_directories(dir.Path() + "/d");
    const std::string path = "D:\\MediaRecord\\2024_03_05\\cam-80-1\\RecordNt_24_03_05_10_00_00.264";
    CUnfinishedRecordings unfinished;
    const auto start = CUnfinishedRecordings::Clock::time_point{};
    unfinished.Add({path, 1, 36000, 36060, 0.5f}, start);
    std::vector<RecordFileRow> listed;
    auto list = [&](const RecordFileRow& row) { listed.push_back(row); };
    int asked = 0;
    auto goesAfterTheFirstLook = [&](char) { return ++asked == 1; };
    EXPECT_EQ(unfinished.FinishDue(goesAfterTheFirstLook, list, start + std::chrono::seconds(1)), 1u);
    EXPECT_EQ(unfinished.FinishDue([](char) { return true; }, list, start + std::chrono::minutes(1)), 0u);
    EXPECT_TRUE(listed.empty());
    g_DriveTable.Clear();
}

TEST(UnfinishedRecordings, AFileOnADiskThatGoesIsKeptUntilTheDiskIsBack) {
    RunSelfInMountNamespace("UnfinishedRecordings.DISABLED_InMountNamespace*");
}

// A file left unfinished on a disk that is then unmounted waits while the disk is away, with the real
// drive claims, and is finished and listed once the disk is back. Before, the claim took the folder the
// disk left, its day folder was missing there, and the file was dropped, never listed.
TEST(UnfinishedRecordings, DISABLED_InMountNamespace_AFileOnADiskThatGoesIsKeptUntilTheDiskIsBack) {
    CTempDir dir;
    const std::string d = dir.Path() + "/d", kept = dir.Path() + "/kept";
    fs::create_directories(d);
    fs::create_directories(kept);
    ASSERT_TRUE(MountNewDisk(kept));
    ASSERT_TRUE(BindDisk(kept, d));
    g_DriveTable.Clear();
    g_DriveTable.Set('D', d);
    CFolderLocks locks;
    CDriveClaims claims(locks, dir.Path() + "/DriveMounts.ini");
    auto mayWrite = [&](char letter) { return claims.Claim(letter) == CFolderLocks::Result::Acquired; };
    ASSERT_TRUE(mayWrite('D'));
    const std::string path = "D:\\MediaRecord\\2024_03_05\\cam-80-1\\RecordNt_24_03_05_10_00_00.264";
    const std::vector<uint8_t> frames = UnindexedContainer(30);
    Write(Local(path), frames);

    CUnfinishedRecordings unfinished;
    const auto start = CUnfinishedRecordings::Clock::time_point{};
    unfinished.Add({path, 1, 36000, 36060, 0.5f}, start);
    std::vector<RecordFileRow> listed;
    auto list = [&](const RecordFileRow& row) { listed.push_back(row); };
    ASSERT_TRUE(DetachDisk(d));
    for (int second = 1; second <= 30; ++second)
        EXPECT_EQ(unfinished.FinishDue(mayWrite, list, start + std::chrono::seconds(second)), 1u);
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(fs::is_empty(d));

    ASSERT_TRUE(BindDisk(kept, d));
    EXPECT_EQ(unfinished.FinishDue(mayWrite, list, start + std::chrono::minutes(1)), 0u);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, path);
    EXPECT_EQ(fs::file_size(Local(path)), frames.size() + kIndexTrailerBytes);
    g_DriveTable.Clear();
}

// What recycling asks before it deletes a day: a day whose drive was not looked at for cut files yet, or
// with a file waiting to be finished, keeps it. A file being finished is held until it is listed, so the
// recovery never lists it a second time.
TEST(UnfinishedRecordings, ADayHoldsUnfinishedFilesUntilTheyAreListedOrItsDriveWasLookedAt) {
    CTempDir dir;
    g_DriveTable.Clear();
    g_DriveTable.Set('D', dir.Path() + "/d");
    const std::string day = "D:\\MediaRecord\\2024_03_05", otherDay = "D:\\MediaRecord\\2024_03_06";
    const std::string path = day + "\\cam-80-1\\RecordNt_24_03_05_10_00_00.264";
    Write(Local(path), UnindexedContainer(30));

    CUnfinishedRecordings unfinished;
    EXPECT_TRUE(unfinished.DayHasUnfinished(day));  // D: not looked at yet
    unfinished.SetDriveChecked('D', true);
    EXPECT_FALSE(unfinished.DayHasUnfinished(day));
    EXPECT_TRUE(unfinished.DayHasUnfinished("E:\\MediaRecord\\2024_03_05"));

    const auto start = CUnfinishedRecordings::Clock::time_point{};
    unfinished.Add({path, 1, 36000, 36060, 0.5f}, start);
    EXPECT_TRUE(unfinished.DayHasUnfinished(day));
    EXPECT_TRUE(unfinished.DayHasUnfinished(day + "\\"));
    EXPECT_FALSE(unfinished.DayHasUnfinished(otherDay));
    EXPECT_FALSE(unfinished.DayHasUnfinished("D:\\MediaRecord\\2024_03_0"));
    EXPECT_TRUE(unfinished.Holds(path));

    bool heldWhileListed = false;
    EXPECT_EQ(unfinished.FinishDue([](char) { return true; },
                                   [&](const RecordFileRow& row) {
                                       heldWhileListed =
                                           unfinished.Holds(row.path) && unfinished.DayHasUnfinished(day);
                                   },
                                   start + std::chrono::seconds(1)),
              0u);
    EXPECT_TRUE(heldWhileListed);
    EXPECT_FALSE(unfinished.Holds(path));
    EXPECT_FALSE(unfinished.DayHasUnfinished(day));
    unfinished.SetDriveChecked('D', false);
    EXPECT_TRUE(unfinished.DayHasUnfinished(day));
    g_DriveTable.Clear();
}
