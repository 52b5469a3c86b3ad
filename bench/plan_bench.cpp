// "Copy to all" and Save plans over 128 devices of 128 channels: the record page's pending table and the
// store's batch (one transaction, a RECORD row and a log row per channel), against the same statements
// in one bare SQLCipher transaction. Each pass writes the other of two plans, so every channel changes,
// and a run counts only when every RECORD row holds the last plan and LOGS gained a row per channel.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_report.h"
#include "client/engine/record_settings_guard.h"
#include "client/settings/record_settings.h"
#include "client/store/data_store.h"
#include "db/db_settings.h"

namespace {

namespace fs = std::filesystem;
// With both limits at 128 this is 16,384, the number of RECORD rows Check expects to hold the last
// plan and the number of log rows it expects from a single pass.
constexpr int kChannels = kMaxDevices * kMaxChannels;

// One database with 128 x 128 channels, made once and copied for every run.
const std::string& FullDatabase() {
    // The lambda runs on the first call alone; later calls return the stored path, so the slow
    // filling of the database is paid once per process and, through CScratchDb, before a timed
    // loop starts.
    static const std::string path = [] {
        std::string pattern = (fs::temp_directory_path() / "plan_bench_XXXXXX").string();
        const std::string dir = ::mkdtemp(pattern.data());
        const std::string file = dir + "/full.mdb";
        fs::copy_file(SUITE_DB_DIR "/data.mdb", file);
        CDataStore store;
        store.OpenDatabase(file);
        auto device = std::make_unique<DEVICE_INFO>();
        for (int i = 0; i < kMaxDevices; ++i) {
            *device = DEVICE_INFO();
            const std::wstring host = L"10.1." + std::to_wstring(i / 200) + L"." + std::to_wstring(i % 200);
            CopyWide(device->HOST, host.c_str());
            device->PORT = 80;
            // Gives the device its full set of channels; BM_BareTransaction checks that the
            // CHANNEL table really ends up with kChannels rows.
            device->CHNM = kMaxChannels;
            int slot;
            store.AddDevice(device.get(), &slot);
        }
        std::atexit([] { fs::remove_all(fs::path(FullDatabase()).parent_path()); });
        return file;
    }();
    return path;
}

// A private copy of the full database in a directory of its own, so the plans and log rows one run
// writes don't reach the next run. The copy and its directory go with the object, so whatever has
// the file open should be closed first.
class CScratchDb {
  public:
    CScratchDb() {
        std::string pattern = (fs::temp_directory_path() / "plan_bench_run_XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the writable buffer of
        // the string.
        m_dir = ::mkdtemp(pattern.data());
        path = m_dir + "/data.mdb";
        fs::copy_file(FullDatabase(), path);
    }
    ~CScratchDb() {
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // program from inside a destructor.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string path;

  private:
    std::string m_dir;
};

// Opens the database through the SQLCipher library itself, without the store. The key has to be
// set before the first statement reads a page, and sqlite3_key doesn't test it: a wrong password
// shows up later, when a statement fails. The caller closes the handle.
sqlite3* OpenPlain(const std::string& path) {
    sqlite3* handle = nullptr;
    sqlite3_open(path.c_str(), &handle);
    const std::string password = DatabasePassword();
    sqlite3_key(handle, password.data(), static_cast<int>(password.size()));
    return handle;
}

// Returns the first column of the first row, or -1 when the statement can't be prepared or yields
// no row. It uses a connection of its own, so it sees what has been committed to the file. A
// non-empty text is bound to the first parameter.
int64_t Scalar(const std::string& path, const std::string& sql, const std::string& text = {}) {
    sqlite3* handle = OpenPlain(path);
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        if (!text.empty()) sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    }
    // The statement goes before the connection, because sqlite3_close refuses to close while a
    // statement is open. Finalizing a null statement, left by a failed prepare, does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return value;
}

// Pass n's Monday: office hours on even passes, nights on odd ones.
std::wstring Monday(int64_t pass) {
    // The 48 letters are half hours, so slots 16 to 35 run from 08:00 to 18:00. Pass 0 puts P
    // there and N elsewhere; pass 1 has the two swapped. All 48 letters differ between
    // neighbouring passes, so no update writes back what the row already held.
    std::wstring day(48, L'N');
    for (int k = 0; k < 48; ++k)
        if ((k >= 16 && k < 36) == (pass % 2 == 0)) day[k] = L'P';
    return day;
}

// Call it after the loop, once the writer has closed its connection. Passes count from 0, so the
// plan looked for is that of passes - 1: after 3 passes it is pass 2, office hours, with 49,152
// new log rows. A failed query gives -1, which can't match the expected plan count.
void Check(benchmark::State& state, const std::string& path, int64_t logsBefore) {
    const int64_t passes = static_cast<int64_t>(state.iterations());
    std::string last;
    for (wchar_t c : Monday(passes - 1)) last.push_back(static_cast<char>(c));
    if (Scalar(path, "select count(*) from RECORD where [MON] = ?", last) != kChannels ||
        Scalar(path, "select count(*) from LOGS") - logsBefore != passes * kChannels)
        state.SkipWithError("not every channel got its plan and its log row");
    state.counters["channels"] = Rate(static_cast<double>(passes) * kChannels);
}

void BM_PageCopyToAllAndSave(benchmark::State& state) {
    CScratchDb db;
    auto store = std::make_unique<CDataStore>();
    if (store->OpenAndLoad(db.path) != 0) state.SkipWithError("open failed");
    // Counted after the store is open, so rows that opening might add aren't taken for rows of the
    // passes.
    const int64_t logs = Scalar(db.path, "select count(*) from LOGS");
    PendingPlans pending;
    int64_t pass = 0;
    for (auto _ : state) {
        pending.Refresh(g_DeviceTable);
        PlanDays plan = PlanDaysOf(g_DeviceTable[0].channels[0].plan);
        plan.day[kMonday] = Monday(pass++);
        pending.Copy(plan, -1, MakeChannelKey(0, 0));
        std::vector<PLAN_WRITE> writes;
        // The callback merely collects the writes and answers 0; the database is touched
        // afterwards, when the whole vector goes to SaveRecordPlans in one call.
        pending.Save(g_DeviceTable, plan, MakeChannelKey(0, 0),
                     [&writes](int d, int c, const RECORD_PLAN& p) {
                         writes.push_back({d, c, p});
                         return 0;
                     });
        if (store->SaveRecordPlans(writes) != 0) state.SkipWithError("the batch failed");
        for (const PLAN_WRITE& w : writes) SetChannelPlan(w.device, w.channel, w.plan);
    }
    // Closes the store before Check opens the same file through its own connection.
    store.reset();
    Check(state, db.path, logs);
}
BENCHMARK(BM_PageCopyToAllAndSave)->Unit(benchmark::kMillisecond)->Apply([](auto* b) { Honest(b, 3); });

void BM_BareTransaction(benchmark::State& state) {
    CScratchDb db;
    const int64_t logs = Scalar(db.path, "select count(*) from LOGS");
    sqlite3* handle = OpenPlain(db.path);
    // The channel IDs are read once, outside the timed loop; preparing the two statements is
    // inside it and counts in every pass.
    std::vector<int> ids;
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, "select [ID] from CHANNEL", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) ids.push_back(sqlite3_column_int(stmt, 0));
        sqlite3_finalize(stmt);
    }
    if (ids.size() != kChannels) state.SkipWithError("the fixture has not 128 x 128 channels");
    const std::string other(47, 'N');
    int64_t pass = 0;
    for (auto _ : state) {
        std::string monday;
        for (wchar_t c : Monday(pass++)) monday.push_back(static_cast<char>(c));
        // One transaction spans all the channels. Without it each update and insert would commit
        // on its own, and the run would measure commits.
        sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *update = nullptr, *log = nullptr;
        sqlite3_prepare_v2(
            handle,
            "update RECORD set [MON] = ?, [TUE] = ?, [WED] = ?, [THU] = ?, [FRI] = ?, [SAT] = ?,"
            " [SUN] = ? where [CHNID] = ?",
            -1, &update, nullptr);
        sqlite3_prepare_v2(handle,
                           "insert into LOGS ([TYPE], [SOURCE], [DATE], [EVENT], [USER], [CONTENT], [ABOUT])"
                           " values (?, ?, ?, ?, ?, ?, ?)",
                           -1, &log, nullptr);
        for (int id : ids) {
            // SQLITE_STATIC makes SQLite keep the pointer and copy nothing, so monday and other
            // must stay unchanged until the last step of the pass; both outlive the loop over the
            // IDs.
            sqlite3_bind_text(update, 1, monday.c_str(), -1, SQLITE_STATIC);
            for (int d = 2; d <= 7; ++d) sqlite3_bind_text(update, d, other.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(update, 8, id);
            sqlite3_step(update);
            // A statement that has been stepped must be reset before new values can be bound to
            // it. The reset keeps the old bindings.
            sqlite3_reset(update);
            const std::string source = "10.1.0.1:80-C" + std::to_string(id % 128 + 1);
            sqlite3_bind_int(log, 1, 2);
            // Copied by SQLite, because source dies at the end of this turn while the binding
            // stays in the statement.
            sqlite3_bind_text(log, 2, source.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(log, 3, "2024-03-05 10:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_int(log, 4, 8);
            sqlite3_bind_text(log, 5, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(log, 6, "Manual recording program to modify", -1, SQLITE_STATIC);
            sqlite3_bind_text(log, 7, "", -1, SQLITE_STATIC);
            sqlite3_step(log);
            sqlite3_reset(log);
        }
        sqlite3_finalize(update);
        sqlite3_finalize(log);
        sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr);
    }
    sqlite3_close(handle);
    Check(state, db.path, logs);
}
BENCHMARK(BM_BareTransaction)->Unit(benchmark::kMillisecond)->Apply([](auto* b) { Honest(b, 3); });

}  // namespace

// The benchmarks are named by text here, and "channels" is the counter Check sets, so a renamed
// function or counter has to be changed here too.
int main(int argc, char** argv) {
    return RunBenchmarks(
        argc, argv,
        {
            {"\"Copy to all\" and Save plans of 128 x 128 channels against one bare transaction",
             "BM_PageCopyToAllAndSave", "BM_BareTransaction", "channels", "channels/s", false, 0.5},
        });
}
