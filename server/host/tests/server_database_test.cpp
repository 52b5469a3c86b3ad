// The host's answers from its snapshot of the client's database.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include "db/db_connection.h"
#include "db/db_settings.h"
#include "db/password_hash.h"
#include "host_fixture.h"
#include "media/recording_layout.h"
#include "platform/clock.h"
#include "server/host/server_database.h"
#include "server/lib/tests/query_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const DEVICE_ENTRY* entries, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(entries[i].name, strnlen(entries[i].name, 32));
    return out;
}

// A statement that fills FILEINFO with `rows` rows of about 1.3 KB (STIME 1 to rows), in no channel's
// folder.
std::string FillerRows(int rows) {
    return "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
           std::to_string(rows) +
           ") insert into FILEINFO (PATH, STIME, ETIME, TYPE, FSIZE) "
           "select hex(randomblob(500)), i, i + 60, 1, '1.000000' from n";
}

// What the database's own check says of a file ("ok" when it is whole).
std::string IntegrityCheck(CDbConnection* db) {
    auto lock = db->Lock();
    sqlite3_stmt* stmt = nullptr;
    std::string said = "no answer";
    if (sqlite3_prepare_v2(db->Handle(), "pragma integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        said = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return said;
}

// The client recording: through a connection of its own with the client's busy wait, a row of
// channel 10.0.0.1:80-C01's folder on 26 December 2011 every `pause` (STIME kFirstStart, then one more
// each), until stopped.
class BusyClient {
  public:
    static constexpr int kFirstStart = 40000;

    BusyClient(const fs::path& data, std::chrono::milliseconds pause)
        : m_thread([this, data, pause] { Run(data, pause); }) {}
    ~BusyClient() { Stop(); }

    int Committed() const { return m_committed; }
    // Waits (at most a generous while) until `rows` rows have been committed.
    bool WaitFor(int rows) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_committed < rows && !m_done && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_committed >= rows;
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    // Read after Stop(): writes refused, and why the last one was.
    int refused = 0;
    std::string why;

  private:
    void Run(const fs::path& data, std::chrono::milliseconds pause) {
        CDbConnection conn;
        if (conn.Open(MakeConnectionString(data.string())) != 1) {
            ++refused;
            why = conn.GetLastError();
        }
        const std::string folder = "D:\\MediaRecord\\2011_12_26\\10.0.0.1-80-1\\";
        for (int i = 0; !m_stop && refused == 0; ++i) {
            const int start = kFirstStart + i;
            if (conn.TryExecute(
                    "insert into FILEINFO (PATH, STIME, ETIME, TYPE, FSIZE) values (?, ?, ?, 3, '1')",
                    {folder + "RecordPt_" + std::to_string(start) + ".264", start, start + 60})) {
                m_committed = i + 1;
            } else {
                ++refused;
                why = conn.GetLastError();
            }
            std::this_thread::sleep_for(pause);
        }
        m_done = true;
    }

    std::atomic<int> m_committed{0};
    std::atomic<bool> m_stop{false}, m_done{false};
    std::thread m_thread;  // last: it starts once the rest is made
};

// Runs `question` while the client writes: another connection on "data.mdb" begins a write with
// `begin`, adds the device `host`, and commits once the question has returned or `hold` has passed
// (whichever comes first), so a copy that does not wait for the write is taken while it is held.
template <typename Question>
void WhileClientWrites(const fs::path& data, const char* begin, const char* host,
                       std::chrono::milliseconds hold, Question question) {
    std::latch held(1);
    std::promise<void> answered;
    std::future<void> done = answered.get_future();
    std::thread writer([&] {
        CDbConnection client;
        EXPECT_TRUE(
            client.Open(MakeConnectionString(data.string())) && client.TryExecute(begin) &&
            client.TryExecute("insert into DEVICE (HOST, PORT, CHNM, AREA) values (?, 80, 1, 0)", {host}))
            << client.GetLastError();
        held.count_down();
        done.wait_for(hold);
        EXPECT_TRUE(client.TryExecute("COMMIT")) << client.GetLastError();
    });
    held.wait();
    question();
    answered.set_value();
    writer.join();
}

// Every channel of every device by name, until the list holds more than 128 names: 130 channels give
// exactly 129.
TEST_F(HostDbTest, DeviceListNamesEveryChannelUpTo129) {
    AddDevice("192.168.1.10", 80, 4);
    AddDevice("cam.example", 8000, 126);
    CServerDatabase db(folder.string());
    DEVICE_ENTRY* entries = nullptr;
    int count = 0;
    ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
    ASSERT_EQ(count, 129);
    auto names = Names(entries, count);
    EXPECT_EQ(names[0], "192.168.1.10:80-C01");
    EXPECT_EQ(names[3], "192.168.1.10:80-C04");
    EXPECT_EQ(names[4], "cam.example:8000-C01");
    EXPECT_EQ(names.back(), "cam.example:8000-C125");
    // A third device adds nothing.
    AddDevice("late.example", 80, 1);
    count = 0;
    ASSERT_EQ(CServerDatabase(folder.string()).QueryDeviceList(&entries, &count), 0);
    EXPECT_EQ(count, 129);
    EXPECT_EQ(std::string(entries[128].name), "cam.example:8000-C125");
}

TEST_F(HostDbTest, RecordQueryMatchesDayDeviceKindAndStartTime) {
    const std::string dir = "D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-2\\";
    AddFile(dir + "RecordPt_11_12_26_08_00_00.264", 28800, 29700, 3, "1.500000");
    AddFile(dir + "RecordAt_11_12_26_09_00_00.264", 32400, 32460, 2, "0.250000");
    AddFile(dir + "RecordPt_11_12_26_10_00_00.264", 36000, 36900, 3, "2.000000");
    AddFile("D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-3\\RecordPt_11_12_26_08_30_00.264", 30600, 31000, 3,
            "1");
    AddFile("D:\\MediaRecord\\2011_12_27\\192.168.1.10-80-2\\RecordPt_11_12_27_08_30_00.264", 30600, 31000, 3,
            "1");
    AddFile("D:\\MediaRecord\\2011x12x26\\192.168.1.10-80-2\\RecordPt_11_12_26_08_30_00.264", 30600, 31000, 3,
            "1");
    CServerDatabase db(folder.string());

    struct Case {
        const char* device;
        int type, start, end;
        std::vector<int> startHours;
    };
    const Case cases[] = {
        {"192.168.1.10:80-C02", 0, 0, 86400, {8, 9, 10}},
        {"192.168.1.10:80-C02", 3, 0, 86400, {8, 10}},
        {"192.168.1.10:80-C02", 2, 0, 86400, {9}},
        {"192.168.1.10:80-C02", 0, 28800, 36000, {8, 9}},  // start included, end excluded
        {"192.168.1.10:80-C03", 0, 0, 86400, {8}},
        {"%:80-C02", 0, 0, 86400, {}},         // a wildcard is a literal character
        {"192.168.1.10:80", 0, 0, 86400, {}},  // not a channel name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " type " + std::to_string(c.type));
        REC_QUERY q = DayQuery(c.device, c.type, c.start, c.end);
        REC_ENTRY* entries = nullptr;
        int count = -1;
        ASSERT_EQ(db.QueryRecords(&q, &entries, &count), 0);
        std::vector<int> hours;
        for (int i = 0; i < count; ++i) hours.push_back(entries[i].startHour);
        EXPECT_EQ(hours, c.startHours);
    }
    REC_QUERY q = DayQuery("192.168.1.10:80-C02", 3, 0, 86400);
    REC_ENTRY* e = nullptr;
    int count = 0;
    ASSERT_EQ(db.QueryRecords(&q, &e, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(e[0].channel, 2);
    EXPECT_EQ(e[0].type, 3);
    EXPECT_EQ(e[0].size, 1572864);  // 1.5 MB
    // The day is the one asked for; the entry's year, month and day fields stay 0.
    for (int32_t field :
         {e[0].startYear, e[0].startMonth, e[0].startDay, e[0].endYear, e[0].endMonth, e[0].endDay})
        EXPECT_EQ(field, 0);
    EXPECT_EQ(e[0].startHour, 8);
    EXPECT_EQ(e[0].endHour, 8);
    EXPECT_EQ(e[0].endMinute, 15);
    EXPECT_STREQ(e[0].path, (dir + "RecordPt_11_12_26_08_00_00.264").c_str());
}

// A camera whose HOST is an IPv6 literal: its recordings lie in a folder with '_' for each ':', and the
// name the device list gives for it finds them.
TEST_F(HostDbTest, RecordQueryFindsTheFolderOfAnIpV6Host) {
    struct tm t {};
    t.tm_year = 111;
    t.tm_mon = 11;
    t.tm_mday = 26;
    t.tm_hour = 8;
    t.tm_isdst = -1;
    const time_t when = mktime(&t);
    for (const char* host : {"fe80::1", "[2001:db8::7]"}) {
        SCOPED_TRACE(host);
        fs::remove(folder / "TempData.mdb");
        Exec("delete from DEVICE");
        Exec("delete from FILEINFO");
        AddDevice(host, 80, 2);
        const std::string path = BuildRecordPath(1, host, 80, 1, 3, when, kRecordFormatStream);
        ASSERT_NE(path.find("-80-2\\"), std::string::npos) << path;
        AddFile(path, 28800, 28860, 3, "1");
        CServerDatabase db(folder.string());
        DEVICE_ENTRY* devices = nullptr;
        int count = 0;
        ASSERT_EQ(db.QueryDeviceList(&devices, &count), 0);
        ASSERT_EQ(count, 2);
        const std::string name(devices[1].name);
        EXPECT_EQ(name, std::string(host) + ":80-C02");
        REC_QUERY q = DayQuery(name.c_str(), 0);
        REC_ENTRY* entries = nullptr;
        ASSERT_EQ(db.QueryRecords(&q, &entries, &count), 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(entries[0].channel, 2);
        EXPECT_STREQ(entries[0].path, path.c_str());
    }
}

TEST_F(HostDbTest, UserCheckUsesTheStoredHash) {
    AddUser("viewer", "secret");  // the shipped file has its own administrator
    AddUser("o'neil", "pw");
    AddUser("twice", "a");
    AddUser("twice", "a");
    CServerDatabase db(folder.string());
    struct Case {
        const char* user;
        const char* password;
        int result;
    };
    // Names match as the client matches them: without regard to case, the first row that takes the
    // password wins.
    const Case cases[] = {{"viewer", "secret", 0},  {"viewer", "Secret", -1}, {"o'neil", "pw", 0},
                          {"' or '1'='1", "x", -1}, {"nobody", "", -1},       {"twice", "a", 0},
                          {"VIEWER", "secret", 0},  {"O'Neil", "pw", 0}};
    for (const Case& c : cases) EXPECT_EQ(db.CheckUser(c.user, c.password), c.result) << c.user;
}

// The shipped administrator with its shipped password is refused over the network, with a word on
// stderr saying why; once its password is changed it logs in.
TEST_F(HostDbTest, ShippedAdministratorPasswordIsRefusedUntilChanged) {
    CServerDatabase db(folder.string());
    for (const char* name : {"admin", "Admin"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(db.CheckUser(name, "admin"), -1) << name;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("shipped"), std::string::npos) << said;
        EXPECT_NE(said.find("user page"), std::string::npos) << said;
    }
    Exec("update USERINFO set PASSWORD = ? where USERNAME = 'admin'", {HashPassword("changed", 1000)});
    CFakeClock clock(Now() + 1000);  // the next question takes a new copy
    EXPECT_EQ(db.CheckUser("admin", "changed"), 0);
    // Another account may well have "admin" as its password: only the shipped one is refused.
    AddUser("clerk", "admin");
    clock.Advance(1000);
    EXPECT_EQ(db.CheckUser("clerk", "admin"), 0);
}

TEST_F(HostDbTest, SizesThatAreNoNumberOfBytesRefuseTheirRow) {
    const std::string dir = "D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-2\\";
    const char* sizes[] = {"inf", "-inf", "nan", "1e300", "-1", "8796093022208", "4096.5"};
    int stime = 100;
    for (const char* size : sizes) {
        AddFile(dir + "RecordPt_" + std::to_string(stime) + ".264", stime, 200, 3, size);
        ++stime;
    }
    CServerDatabase db(folder.string());
    REC_QUERY q = DayQuery("192.168.1.10:80-C02", 0, 0, 86400);
    REC_ENTRY* e = nullptr;
    int count = 0;
    ASSERT_EQ(db.QueryRecords(&q, &e, &count), 0);
    ASSERT_EQ(count, 1);  // only 4096.5 MB is a size; its low 32 bits are sent
    EXPECT_EQ(static_cast<uint32_t>(e[0].size),
              static_cast<uint32_t>((4096ull * 1048576 + 524288) & 0xFFFFFFFFu));
}

// A copy of "data.mdb" that fails is not tried at every question: the last good copy answers until the
// retry time, and stderr says so once.
TEST_F(HostDbTest, FailedCopyBacksOffAndAnswersFromTheLastGoodOne) {
    CFakeClock clock(1000000);
    AddDevice("10.0.0.1", 80, 1);
    CServerDatabase db(folder.string());
    DEVICE_ENTRY* entries = nullptr;
    int count = 0;
    ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
    fs::rename(folder / "data.mdb", folder / "away.mdb");
    clock.Advance(301);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
        EXPECT_EQ(count, 1);
        clock.Advance(10);
    }
    std::string said = testing::internal::GetCapturedStderr();
    size_t first = said.find("cannot copy");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("cannot copy", first + 1), std::string::npos) << said;
    EXPECT_NE(said.find("last good copy"), std::string::npos) << said;
    fs::rename(folder / "away.mdb", folder / "data.mdb");
    AddDevice("10.0.0.2", 80, 1);
    clock.Advance(20);  // past the retry time
    ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(HostDbTest, SnapshotIsReusedForFiveMinutesThenRenewed) {
    CFakeClock clock(1000000);
    AddDevice("10.0.0.1", 80, 1);
    int count = 0;
    DEVICE_ENTRY* entries = nullptr;
    {
        CServerDatabase db(folder.string());
        ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
        EXPECT_EQ(count, 1);
        EXPECT_TRUE(fs::exists(db.SnapshotPath()));
        AddDevice("10.0.0.2", 80, 1);
        clock.Advance(300);
        ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
        EXPECT_EQ(count, 1);  // the same snapshot
        clock.Advance(1);
        ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
        EXPECT_EQ(count, 2);  // renewed
        AddDevice("10.0.0.3", 80, 1);
        clock.Advance(-10);  // the clock was set back
        ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
        EXPECT_EQ(count, 3);
    }
    EXPECT_FALSE(fs::exists(folder / "TempData.mdb"));  // removed with the object
}

// A copy taken while the client writes waits for the write, as the client waits for its own, and holds
// it: whether the write is still going on (its write lock) or being committed (the file held whole).
TEST_F(HostDbTest, CopyTakenWhileTheClientWritesWaitsForTheWrite) {
    for (const char* begin : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(begin);
        CServerDatabase db(folder.string());
        DEVICE_ENTRY* entries = nullptr;
        int count = 0, result = 0;
        testing::internal::CaptureStderr();
        WhileClientWrites(folder / "data.mdb", begin, "10.0.0.9", std::chrono::milliseconds(300),
                          [&] { result = db.QueryDeviceList(&entries, &count); });
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << said;
        EXPECT_EQ(Names(entries, count), std::vector<std::string>{"10.0.0.9:80-C01"}) << said;
        EXPECT_EQ(said.find("cannot copy"), std::string::npos) << said;
        Exec("delete from DEVICE");
    }
}

// A write that outlasts the wait (the client's busy timeout) does not hold the host up for good: where
// the write only holds its write lock, the copy takes what was committed before it; where it holds the
// whole file, the last good copy answers and stderr says so.
TEST_F(HostDbTest, WriteThatOutlastsTheWaitLeavesTheCommittedRowsOrTheLastGoodCopy) {
    struct Case {
        const char* begin;
        std::vector<std::string> names;
        bool said;
    };
    const Case cases[] = {
        {"BEGIN IMMEDIATE", {"10.0.0.1:80-C01", "10.0.0.2:80-C01"}, false},
        {"BEGIN EXCLUSIVE", {"10.0.0.1:80-C01"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        CFakeClock clock(1000000);
        AddDevice("10.0.0.1", 80, 1);
        CServerDatabase db(folder.string());
        DEVICE_ENTRY* entries = nullptr;
        int count = 0, result = 0;
        ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
        AddDevice("10.0.0.2", 80, 1);
        clock.Advance(301);
        testing::internal::CaptureStderr();
        // Held until the question returns.
        WhileClientWrites(folder / "data.mdb", c.begin, "10.0.0.9", std::chrono::hours(1),
                          [&] { result = db.QueryDeviceList(&entries, &count); });
        std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 0) << said;
        EXPECT_EQ(Names(entries, count), c.names) << said;
        EXPECT_EQ(said.find("cannot copy") != std::string::npos, c.said) << said;
        if (c.said) EXPECT_NE(said.find("answering from the last good copy"), std::string::npos) << said;
        Exec("delete from DEVICE");
    }
}

// A database of about 30 MB, and a client beside it writing a row five times a second: a Harbeck just
// started answers its first questions, and every copy after it ends, whole, with each row the client had
// committed before it; none of the client's writes is refused.
TEST_F(HostDbTest, BesideAClientWritingOftenEachCopyEndsWithTheRowsCommittedBeforeIt) {
    constexpr int kRows = 24000;
    Exec(FillerRows(kRows));
    AddDevice("10.0.0.1", 80, 1);
    AddUser("viewer", "secret");
    CFakeClock clock(1000000);
    BusyClient client(folder / "data.mdb", std::chrono::milliseconds(200));
    ASSERT_TRUE(client.WaitFor(1));
    CServerDatabase db(folder.string());  // no snapshot yet
    testing::internal::CaptureStderr();
    for (int copy = 0; copy < 4; ++copy) {
        SCOPED_TRACE(copy);
        const int before = client.Committed();
        EXPECT_EQ(db.CheckUser("viewer", "secret"), 0);  // takes the copy
        REC_QUERY q = DayQuery("10.0.0.1:80-C01", 0, BusyClient::kFirstStart, 86400);
        REC_ENTRY* entries = nullptr;
        int count = -1;
        EXPECT_EQ(db.QueryRecords(&q, &entries, &count), 0);
        EXPECT_GE(count, before);
        clock.Advance(301);
        // Rows the next copy must bring.
        EXPECT_TRUE(client.WaitFor(std::max(count, before) + 2));
    }
    client.Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("cannot copy"), std::string::npos) << said;
    EXPECT_EQ(client.refused, 0) << client.why;
    CDbConnection snapshot;
    ASSERT_EQ(snapshot.Open(MakeConnectionString(db.SnapshotPath())), 1);
    CDbRecordset rs(&snapshot);
    EXPECT_EQ(IntegrityCheck(&snapshot), "ok");
    ASSERT_EQ(rs.Open("select count(*) as N, sum(STIME) as S from FILEINFO where STIME < ?", 1,
                      {BusyClient::kFirstStart}),
              1);
    EXPECT_EQ(rs.GetInt("N"), kRows);
    EXPECT_EQ(rs.GetText("S"), std::to_string(int64_t{kRows} * (kRows + 1) / 2));
}

// A client that commits again and again, a millisecond apart, does not keep a copy from ending: each
// copy ends with the devices added before it, and none of the client's writes is refused.
TEST_F(HostDbTest, AClientCommittingWithoutPauseDoesNotKeepACopyFromEnding) {
    CFakeClock clock(1000000);
    Exec(FillerRows(10000));
    CServerDatabase db(folder.string());
    BusyClient client(folder / "data.mdb", std::chrono::milliseconds(1));
    ASSERT_TRUE(client.WaitFor(1));
    testing::internal::CaptureStderr();
    std::vector<std::string> names;
    for (const char* host : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        AddDevice(host, 80, 1);
        names.push_back(std::string(host) + ":80-C01");
        clock.Advance(301);
        DEVICE_ENTRY* entries = nullptr;
        int count = 0;
        EXPECT_EQ(db.QueryDeviceList(&entries, &count), 0);
        EXPECT_EQ(Names(entries, count), names);
    }
    client.Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("cannot copy"), std::string::npos) << said;
    EXPECT_GT(client.Committed(), 0);
    EXPECT_EQ(client.refused, 0) << client.why;
}

// A copy that holds the client's file past its limit gives it back and fails: stderr says why, nothing
// half-copied is left, and the last good copy answers until the retry.
TEST_F(HostDbTest, ACopyThatHoldsTheFileTooLongGivesItBackAndTheLastGoodCopyAnswers) {
    CFakeClock clock(1000000);
    AddDevice("10.0.0.1", 80, 1);
    CServerDatabase db(folder.string());
    DEVICE_ENTRY* entries = nullptr;
    int count = 0;
    ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
    AddDevice("10.0.0.2", 80, 1);
    clock.Advance(301);
    db.SetCopyHoldLimit(std::chrono::milliseconds(0));
    testing::internal::CaptureStderr();
    const int result = db.QueryDeviceList(&entries, &count);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << said;
    EXPECT_EQ(Names(entries, count), std::vector<std::string>{"10.0.0.1:80-C01"}) << said;
    EXPECT_NE(said.find("the copy gave the file back to the client"), std::string::npos) << said;
    EXPECT_NE(said.find("answering from the last good copy"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(folder / "TempData.mdb.new"));
    db.SetCopyHoldLimit(std::chrono::milliseconds(CDbConnection::kBusyTimeoutMs / 2));
    clock.Advance(CServerDatabase::kRetrySeconds);
    ASSERT_EQ(db.QueryDeviceList(&entries, &count), 0);
    EXPECT_EQ(Names(entries, count), (std::vector<std::string>{"10.0.0.1:80-C01", "10.0.0.2:80-C01"}));
}

TEST_F(HostDbTest, MissingDatabaseRefusesEverything) {
    fs::remove(folder / "data.mdb");
    CServerDatabase db(folder.string());
    DEVICE_ENTRY* entries = nullptr;
    int count = 0;
    EXPECT_EQ(db.QueryDeviceList(&entries, &count), -1);
    EXPECT_EQ(db.CheckUser("admin", "secret"), -1);
    REC_QUERY q = DayQuery("192.168.1.10:80-C02", 0, 0, 86400);
    REC_ENTRY* e = nullptr;
    EXPECT_EQ(db.QueryRecords(&q, &e, &count), -1);
}

}  // namespace
