#include <cwchar>

#include "client/store/tests/store_fixture.h"
#include "platform/drive_table.h"

namespace {

class FileStoreTest : public StoreTest {
  protected:
    void AddFile(const wchar_t* path, int kind, int start, float size = 1.0f) {
        FILE_RECORD_INFO file;
        CopyWide(file.path, path);
        file.kind = kind;
        file.start = start;
        file.end = start + 60;
        file.size = size;
        ASSERT_EQ(m_store->AddFileInfo(&file), 0);
    }
    std::vector<int> Starts(int list) {
        std::vector<int> starts;
        for (FILE_RECORD_INFO* f = g_RecordFileLists[list]; f; f = f->next) starts.push_back(f->start);
        return starts;
    }
};

TEST_F(FileStoreTest, RowsCarryTheDayAndTheSize) {
    AddFile(L"D:\\MediaRecord\\2024_03_05\\10.0.0.7-80-1\\RecordNt_24_03_05_10_00_00.264", 1, 36000, 12.5f);
    EXPECT_EQ(Text("select [DATE] from FILEINFO"), "2024_03_05");
    EXPECT_EQ(Text("select [FSIZE] from FILEINFO"), "12.500000");
    FILE_RECORD_INFO empty;
    EXPECT_EQ(m_store->AddFileInfo(&empty), -1);
}

TEST_F(FileStoreTest, QueryFindsOneChannelsFilesOfOneDaySortedByStart) {
    AddDevice(L"10.0.0.7", 80, 10);
    AddDevice(L"a_b", 80, 1);
    const wchar_t* ch1 = L"D:\\MediaRecord\\2024_03_05\\10.0.0.7-80-1\\f.264";
    AddFile(ch1, 2, 500);
    AddFile(ch1, 2, 100);
    AddFile(ch1, 1, 50);
    AddFile(ch1, 2, 100, 7.25f);  // same start: after the earlier row
    AddFile(L"D:\\MediaRecord\\2024_03_05\\10.0.0.7-80-10\\f.264", 2, 10);
    AddFile(L"D:\\MediaRecord\\2024_03_06\\10.0.0.7-80-1\\f.264", 2, 20);
    AddFile(L"D:\\MediaRecord\\2024_03_05\\axb-80-1\\f.264", 2, 30);  // '_' of a HOST is no wildcard
    ASSERT_EQ(m_store->QueryRecordFiles(0, 0, 1, 2, L"2024_03_05"), 0);
    EXPECT_EQ(Starts(1), (std::vector<int>{100, 100, 500}));
    EXPECT_FLOAT_EQ(g_RecordFileLists[1]->next->size, 7.25f);
    ASSERT_EQ(m_store->QueryRecordFiles(0, 0, 1, 0, L"2024_03_05"), 0);
    EXPECT_EQ(Starts(1), (std::vector<int>{50, 100, 100, 500}));
    ASSERT_EQ(m_store->QueryRecordFiles(1, 0, 2, 0, L"2024_03_05"), 0);
    EXPECT_TRUE(Starts(2).empty());
    EXPECT_EQ(m_store->QueryRecordFiles(0, 0, 4, 0, L"2024_03_05"), -1);
    EXPECT_EQ(m_store->QueryRecordFiles(0, 0, -1, 0, L"2024_03_05"), -1);
    EXPECT_EQ(m_store->QueryRecordFiles(5, 0, 1, 0, L"2024_03_05"), -1);  // free slot: list emptied
    EXPECT_EQ(g_RecordFileLists[1], nullptr);
    EXPECT_EQ(m_store->FreeRecordFileList(4), 0);
}

// The record writer writes an IPv6 HOST's colons as '_' in its folder name; the query finds the files
// there.
TEST_F(FileStoreTest, QueryFindsTheFolderOfAnIpV6Host) {
    AddDevice(L"fe80::1", 80, 2);
    AddDevice(L"[2001:db8::7]", 8000, 1);
    AddFile(L"D:\\MediaRecord\\2024_03_05\\fe80__1-80-2\\RecordNt_24_03_05_10_00_00.264", 1, 36000);
    AddFile(L"D:\\MediaRecord\\2024_03_05\\2001_db8__7-8000-1\\RecordNt_24_03_05_11_00_00.264", 1, 39600);
    ASSERT_EQ(m_store->QueryRecordFiles(0, 1, 0, 0, L"2024_03_05"), 0);
    EXPECT_EQ(Starts(0), std::vector<int>{36000});
    ASSERT_EQ(m_store->QueryRecordFiles(1, 0, 0, 0, L"2024_03_05"), 0);
    EXPECT_EQ(Starts(0), std::vector<int>{39600});
}

TEST_F(FileStoreTest, RecordedDaysAndDeletionUpToADay) {
    for (const wchar_t* day : {L"2024_03_01", L"2024_03_31", L"2024_04_02", L"2024_02_29"}) {
        std::wstring path = std::wstring(L"D:\\MediaRecord\\") + day + L"\\h-80-1\\f.264";
        AddFile(path.c_str(), 1, 0);
    }
    char marks[31];
    ASSERT_EQ(m_store->GetRecordDays(2024, 3, marks), 0);
    for (int d = 0; d < 31; ++d) EXPECT_EQ(marks[d], d == 0 || d == 30 ? 1 : 0) << d;
    ASSERT_EQ(m_store->DeleteFileInfoUpTo(L"2024_03_01"), 0);
    EXPECT_EQ(Scalar("select count(*) from FILEINFO"), 2);
    EXPECT_EQ(Text("select [ABOUT] from LOGS where [TYPE] = 1 and [EVENT] = 3"), "2024_03_01");
}

// Days follow the order their rows were listed, not their names: rows made under a clock set back a
// year come after the real days before them, and rows still waiting to be written come last. Deleting a
// day takes the days recorded before it, except those asked to be kept.
TEST_F(FileStoreTest, DaysInTheOrderTheyWereRecordedAndDeletionUpToOne) {
    auto add = [&](const wchar_t* day) {
        const std::wstring path = std::wstring(L"D:\\MediaRecord\\") + day + L"\\h-80-1\\f.264";
        AddFile(path.c_str(), 1, 0);
    };
    for (const wchar_t* day : {L"2026_12_15", L"2026_12_16", L"2026_12_17", L"2025_12_18", L"2025_12_18",
                               L"2026_12_16", L"2026_12_20"})
        add(day);
    std::vector<std::wstring> days;
    ASSERT_EQ(m_store->RecordedDays(&days), 0);
    EXPECT_EQ(days, (std::vector<std::wstring>{L"2026_12_15", L"2026_12_17", L"2025_12_18", L"2026_12_16",
                                               L"2026_12_20"}));

    ASSERT_EQ(m_store->DeleteFileInfoRecordedUpTo(L"2025_12_18", {L"2026_12_15"}, "D"), 0);
    EXPECT_EQ(Text("select group_concat([DATE], ' ') from (select [DATE] from FILEINFO order by [ID])"),
              "2026_12_15 2026_12_16 2026_12_16 2026_12_20");
    EXPECT_EQ(Text("select [ABOUT] from LOGS where [TYPE] = 1 and [EVENT] = 3"), "2025_12_18");
    // A day without rows has no place: nothing else goes with it.
    ASSERT_EQ(m_store->DeleteFileInfoRecordedUpTo(L"2026_12_19", {}, "D"), 0);
    EXPECT_EQ(Scalar("select count(*) from FILEINFO"), 4);

    ASSERT_TRUE(m_store->GetDbConnection()->TryExecute(
        "create trigger refuse_file before insert on FILEINFO begin select raise(abort, 'refused'); end"));
    add(L"2026_12_15");
    ASSERT_EQ(m_store->RecordedDays(&days), 0);
    EXPECT_EQ(days, (std::vector<std::wstring>{L"2026_12_16", L"2026_12_20", L"2026_12_15"}));
    ASSERT_TRUE(m_store->GetDbConnection()->TryExecute("drop trigger refuse_file"));

    ASSERT_TRUE(m_store->TrySetWriteGuard());
    EXPECT_EQ(m_store->RecordedDays(&days), -2);
    EXPECT_EQ(m_store->DeleteFileInfoRecordedUpTo(L"2026_12_20", {}, "D"), -2);
    m_store->ClearWriteGuard();  // writes the waiting row
    EXPECT_EQ(Scalar("select count(*) from FILEINFO"), 5);
}

// Rows go only on the drives named, those whose folders of the day went: the rows of a drive whose disk
// is away stay for when it is back. On the drives named the days recorded before go too, except those
// kept. Before, every drive's rows of those days went.
TEST_F(FileStoreTest, DeletionUpToADayTakesOnlyTheRowsOfTheDrivesNamed) {
    auto add = [&](const wchar_t* drive, const wchar_t* day) {
        const std::wstring path = std::wstring(drive) + L":\\MediaRecord\\" + day + L"\\h-80-1\\f.264";
        AddFile(path.c_str(), 1, 0);
    };
    add(L"E", L"2024_12_09");
    add(L"D", L"2024_12_10");
    add(L"D", L"2024_12_11");
    add(L"E", L"2024_12_11");
    add(L"E", L"2024_12_12");
    add(L"D", L"2024_12_12");
    add(L"E", L"2024_12_13");
    auto rows = [&] {
        return Text(
            "select group_concat(substr([PATH], 1, 1) || ' ' || [DATE], ', ') from (select * from "
            "FILEINFO order by [ID])");
    };
    ASSERT_EQ(m_store->DeleteFileInfoRecordedUpTo(L"2024_12_12", {L"2024_12_11"}, "E"), 0);
    EXPECT_EQ(rows(), "D 2024_12_10, D 2024_12_11, E 2024_12_11, D 2024_12_12, E 2024_12_13");
    ASSERT_EQ(m_store->DeleteFileInfoRecordedUpTo(L"2024_12_12", {}, "CDF"), 0);
    EXPECT_EQ(rows(), "E 2024_12_11, E 2024_12_13");
    ASSERT_EQ(m_store->DeleteFileInfoRecordedUpTo(L"2024_12_13", {}, "DE"), 0);
    EXPECT_EQ(rows(), "");
}

}  // namespace

// Owners that hold files: each closes what lies under the path it is given.
class FakeOwner : public IFileReleaser {
  public:
    explicit FakeOwner(std::vector<std::string> files) : open(std::move(files)) {}
    int ReleaseFilesUnder(const std::string& path) override {
        const auto before = open.size();
        std::erase_if(open, [&](const std::string& f) { return PathIsUnder(f, path); });
        return static_cast<int>(before - open.size());
    }
    std::vector<std::string> open;
};

TEST_F(FileStoreTest, ReleaseClosesThroughTheOwnersAndLogsEachDescriptor) {
    g_DriveTable.Clear();
    g_DriveTable.Set('D', m_dir + "/D");
    const std::string day = m_dir + "/D/MediaRecord/2024_03_01";
    FakeOwner player({day + "/cam-80-1/a.264", m_dir + "/D/MediaRecord/2024_03_010/x.264"});
    FakeOwner writer({day + "/cam-80-2/b.avi", day + "/cam-80-2/c.avi"});
    m_store->FileReleasers().Add(&player);
    m_store->FileReleasers().Add(&writer);
    m_store->FileReleasers().Add(&writer);  // once only
    EXPECT_EQ(m_store->ReleaseFileHandles("D:\\MediaRecord\\2024_03_02"), 0);
    EXPECT_EQ(m_store->ReleaseFileHandles("D:\\MediaRecord\\2024_03_01"), 3);
    EXPECT_EQ(player.open, std::vector<std::string>{m_dir + "/D/MediaRecord/2024_03_010/x.264"})
        << "a day whose name only begins alike stays open";
    EXPECT_TRUE(writer.open.empty());
    EXPECT_EQ(
        Scalar("select count(*) from LOGS where [TYPE] = 1 and [EVENT] = 9 and [CONTENT] = 'Free Handle!' "
               "and [SOURCE] = 'Systerm' and [USER] = '' and [ABOUT] = ''"),
        3);
    // A local path is taken as it is; an owner gone is not asked.
    m_store->FileReleasers().Remove(&player);
    EXPECT_EQ(m_store->ReleaseFileHandles(m_dir + "/D"), 0);
    EXPECT_EQ(player.open.size(), 1u);
    g_DriveTable.Clear();
}

TEST(PathIsUnderTest, FileOrFolderBoundaries) {
    const struct {
        const char* file;
        const char* path;
        bool under;
    } table[] = {
        {"/a/b/c.264", "/a/b", true},   {"/a/b/c.264", "/a/b/", true}, {"/a/b", "/a/b", true},
        {"/a/bc/d.264", "/a/b", false}, {"/a", "/a/b", false},         {"/a/b/c", "", false},
        {"/a/b/c", "/", true},
    };
    for (const auto& row : table)
        EXPECT_EQ(PathIsUnder(row.file, row.path), row.under) << row.file << " under " << row.path;
}
