// File and log rows that the database refuses (another connection holds its write lock past the busy
// time-out, as the recording server host copying the file or any other process can) wait in the store and
// are written once it takes writes again: each exactly once, in order, said once per outage.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/store/tests/store_fixture.h"
#include "db/db_settings.h"

namespace {

class RefusedRowsTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        ShortBusyWait();
        ASSERT_EQ(m_other.Open(MakeConnectionString(m_dbPath)), 1);
    }
    // A refused statement fails soon instead of after the busy time-out of the program.
    void ShortBusyWait() { m_store->GetDbConnection()->SetBusyTimeout(20); }
    void RestartStore() {
        Restart();
        ShortBusyWait();
    }
    void TearDown() override {
        m_other.Close();
        StoreTest::TearDown();
    }
    // The other connection takes and lets go the database's write lock; reads go on meanwhile.
    void TakeWriteLock() { ASSERT_TRUE(m_other.TryExecute("begin immediate")) << m_other.GetLastError(); }
    void LetGo() { ASSERT_TRUE(m_other.TryExecute("rollback")) << m_other.GetLastError(); }

    static FILE_RECORD_INFO File(int start) {
        FILE_RECORD_INFO file;
        CopyWide(
            file.path,
            (L"D:\\MediaRecord\\2024_03_15\\h-80-1\\RecordNt_" + std::to_wstring(start) + L".264").c_str());
        file.kind = 1;
        file.start = start;
        file.end = start + 60;
        return file;
    }
    int AddFile(int start) {
        FILE_RECORD_INFO file = File(start);
        return m_store->AddFileInfo(&file);
    }
    int AddLog(const wchar_t* content) { return m_store->AddLog(1, 3, content, L"s", L"", L""); }

    std::vector<int> FileStarts() {
        std::vector<int> starts;
        CDbRecordset rs(m_store->GetDbConnection());
        rs.Open("select [STIME] from FILEINFO order by [ID]");
        for (; !rs.IsEOF(); rs.MoveNext()) starts.push_back(rs.GetInt("STIME"));
        return starts;
    }
    std::vector<std::string> LogContents() {
        std::vector<std::string> contents;
        CDbRecordset rs(m_store->GetDbConnection());
        rs.Open("select [CONTENT] from LOGS order by [ID]");
        for (; !rs.IsEOF(); rs.MoveNext()) contents.push_back(rs.GetText("CONTENT"));
        return contents;
    }

    static constexpr const char* kNotice = "The database takes no writes; rows wait to be written";
    CDbConnection m_other;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Whatever writes the waiting rows out (the next row, the retry with no new row, the store's end), every
// row lands exactly once, in the order it came, with the notice of the refusal among the log rows.
TEST_F(RefusedRowsTest, RefusedRowsAreWrittenOnceInOrderWhenTheDatabaseTakesWritesAgain) {
    struct Case {
        const char* name;
        std::function<void()> writeOut;
        std::vector<int> files;
        std::vector<std::string> logs;
    } cases[] = {
        {"the next row", [this] { EXPECT_EQ(AddFile(4), 0); }, {1, 2, 3, 4}, {"first", kNotice, "second"}},
        {"the next log row",
         [this] { EXPECT_EQ(AddLog(L"third"), 0); },
         {1, 2, 3},
         {"first", kNotice, "second", "third"}},
        {"the retry alone", [this] { m_store->RetryHeldRows(); }, {1, 2, 3}, {"first", kNotice, "second"}},
        {"the store's end", [this] { RestartStore(); }, {1, 2, 3}, {"first", kNotice, "second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_store->GetDbConnection()->TryExecute("delete from FILEINFO"));
        ASSERT_TRUE(m_store->GetDbConnection()->TryExecute("delete from LOGS"));
        TakeWriteLock();
        EXPECT_EQ(AddLog(L"first"), 0);
        EXPECT_EQ(AddFile(1), 0);
        EXPECT_EQ(AddFile(2), 0);
        m_store->RetryHeldRows();  // still refused: they keep waiting, in order
        EXPECT_EQ(AddLog(L"second"), 0);
        EXPECT_EQ(AddFile(3), 0);
        EXPECT_TRUE(FileStarts().empty());
        EXPECT_TRUE(LogContents().empty());
        LetGo();
        c.writeOut();
        EXPECT_EQ(FileStarts(), c.files);
        EXPECT_EQ(LogContents(), c.logs);
        m_store->RetryHeldRows();
        RestartStore();
        EXPECT_EQ(FileStarts(), c.files);
        EXPECT_EQ(LogContents(), c.logs);
    }
}

// A row refused while the write guard's owner writes out what it held waits with the rest; the guard
// clears all the same and keeps holding rows while it is set, also from the retry.
TEST_F(RefusedRowsTest, TheWriteGuardClearsWhenItsRowsAreRefusedAndHoldsRowsFromTheRetry) {
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    EXPECT_EQ(AddFile(1), 0);
    TakeWriteLock();
    m_store->ClearWriteGuard();
    EXPECT_EQ(m_store->IsDatabaseBusy(), 0);
    EXPECT_EQ(AddFile(2), 0);
    LetGo();
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    m_store->RetryHeldRows();
    EXPECT_TRUE(FileStarts().empty());
    EXPECT_EQ(AddFile(3), 0);
    m_store->ClearWriteGuard();
    EXPECT_EQ(FileStarts(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(LogContents(), std::vector<std::string>{kNotice});
    // Without a path a row is refused as before, and none is held.
    FILE_RECORD_INFO empty;
    EXPECT_EQ(m_store->AddFileInfo(&empty), -1);
}

// The refusal is said once per outage on standard error and in the log, whatever number of rows waits and
// however often they are tried; the end of the outage once on standard error. No value of a row is said.
TEST_F(RefusedRowsTest, EachOutageIsSaidOnce) {
    testing::internal::CaptureStderr();
    for (int outage = 0; outage < 2; ++outage) {
        TakeWriteLock();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(AddFile(outage * 10 + i), 0);
            EXPECT_EQ(AddLog(L"row"), 0);
            m_store->RetryHeldRows();
        }
        LetGo();
        m_store->RetryHeldRows();
        m_store->RetryHeldRows();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err,
                    "Database: writes are refused (database is locked); file and log rows wait until it "
                    "takes them (1 waiting)\n"),
              2u)
        << err;
    EXPECT_EQ(Count(err, "Database: writes are taken again; the 7 rows that waited are written\n"), 2u)
        << err;
    EXPECT_EQ(Count(err, "\n"), 4u) << err;
    EXPECT_EQ(err.find("RecordNt"), std::string::npos) << err;
    EXPECT_EQ(FileStarts(), (std::vector<int>{0, 1, 2, 10, 11, 12}));
    const std::vector<std::string> once = {kNotice, "row", "row", "row"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(LogContents(), expected);
    EXPECT_EQ(Text("select [ABOUT] from LOGS where [CONTENT] = ?", {kNotice}), "database is locked");
}

// Threads add rows before, during and after the refusal while others write the waiting rows out: every
// row lands once, and each thread's rows in the order it added them.
TEST_F(RefusedRowsTest, RowsAddedWhileOthersWriteThemOutLandOnceInOrder) {
    m_store->GetDbConnection()->SetBusyTimeout(1);
    constexpr int kThreads = 2, kRows = 60;
    // Each writer adds a third of its rows, waits for the lock to be taken, adds the next third, waits
    // for it to go, and adds the rest.
    std::atomic<int> phase{0}, atGate{0}, running{kThreads};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                if (i == kRows / 3 || i == 2 * kRows / 3) {
                    const int next = i == kRows / 3 ? 1 : 2;
                    ++atGate;
                    while (phase < next) std::this_thread::yield();
                }
                EXPECT_EQ(AddFile(t * 1000 + i), 0);
                EXPECT_EQ(m_store->AddLog(1, 3, L"w", L"", L"", std::to_wstring(t * 1000 + i)), 0);
            }
            --running;
        });
    }
    std::thread retry([&] {
        while (running > 0) m_store->RetryHeldRows();
    });
    while (atGate < kThreads) std::this_thread::yield();
    TakeWriteLock();
    phase = 1;
    while (atGate < 2 * kThreads) std::this_thread::yield();
    LetGo();
    phase = 2;
    for (auto& w : writers) w.join();
    retry.join();
    m_store->RetryHeldRows();

    const std::vector<int> starts = FileStarts();
    ASSERT_EQ(starts.size(), static_cast<size_t>(kThreads * kRows));
    std::vector<int> next(kThreads, 0);
    for (int s : starts) {
        ASSERT_EQ(s % 1000, next[s / 1000]) << "thread " << s / 1000;
        ++next[s / 1000];
    }
    CDbRecordset rs(m_store->GetDbConnection());
    rs.Open("select [ABOUT] from LOGS where [CONTENT] = 'w' order by [ID]");
    std::vector<int> logged(kThreads, 0);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int value = std::stoi(rs.GetText("ABOUT"));
        ASSERT_EQ(value % 1000, logged[value / 1000]) << "thread " << value / 1000;
        ++logged[value / 1000];
    }
    EXPECT_EQ(logged, std::vector<int>(kThreads, kRows));
}

}  // namespace
