// Row writes through the store against the same inserts in one plain SQLCipher loop, and a device load
// of 128 devices with 128 channels each. Each insert waits for the disk, so rates are per second of
// wall-clock time, and a run counts only when the table gained exactly one row per insert.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_report.h"
#include "client/store/data_store.h"
#include "db/db_settings.h"

namespace {

namespace fs = std::filesystem;

// A private copy of the shipped database for one benchmark run.
class CScratchDb {
  public:
    // The file copy throws if it fails, so a benchmark body runs only with its own database in
    // place.
    CScratchDb() {
        // A writable string is needed because mkdtemp replaces the six X characters in place and
        // returns the same buffer, which m_dir then copies.
        std::string pattern = (fs::temp_directory_path() / "store_bench_XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        path = m_dir + "/data.mdb";
        fs::copy_file(SUITE_DB_DIR "/data.mdb", path);
    }
    ~CScratchDb() {
        // With an error_code, remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the whole program.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string path;

  private:
    std::string m_dir;
};

void Repeated(benchmark::internal::Benchmark* b) {
    Honest(b);
}

// Rows of a table, read through a connection of its own.
int64_t CountRows(const std::string& path, const char* table) {
    sqlite3* handle = nullptr;
    // Stays -1 when opening, preparing or stepping fails, so a failed count differs from an empty
    // table's 0.
    int64_t rows = -1;
    if (sqlite3_open(path.c_str(), &handle) == SQLITE_OK) {
        std::string password = DatabasePassword();
        // The key has to be set before the first statement: opening reads nothing from the file,
        // and a wrong key only shows when the prepare reads the schema.
        sqlite3_key(handle, password.data(), static_cast<int>(password.size()));
        sqlite3_stmt* stmt = nullptr;
        std::string sql = std::string("select count(*) from ") + table;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int64(stmt, 0);
        // Finalize accepts the null left by a failed prepare, and it must come before the close,
        // which refuses while a statement is still open.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    return rows;
}

// Inserts per second, once the table is seen to hold one new row per insert.
void CountInserts(benchmark::State& state, const std::string& path, const char* table, int64_t before) {
    // With 10 rows before and 500 iterations the table must now hold 510. If both counts failed,
    // -1 minus -1 gives 0, which a run of one or more iterations does not match.
    if (CountRows(path, table) - before != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the table did not gain one row per insert");
    state.counters["inserts"] = Rate(static_cast<double>(state.iterations()));
}

void BM_StoreAddFileInfo(benchmark::State& state) {
    CScratchDb db;
    // Declared after the scratch copy and so destroyed before it: the store is gone by the time
    // the directory is removed.
    CDataStore store;
    store.OpenDatabase(db.path);
    FILE_RECORD_INFO file;
    CopyWide(file.path, L"D:\\MediaRecord\\2024_03_05\\10.0.0.7-80-1\\RecordNt_24_03_05_10_00_00.264");
    file.kind = 1;
    file.size = 12.5f;
    // Taken after OpenDatabase, so rows that opening might add are not counted as inserts. The
    // counting connection is closed again before the timed loop.
    const int64_t before = CountRows(db.path, "FILEINFO");
    // The record is filled once outside the loop, so only the call is timed. The same path goes in
    // every time, and the check below holds only if each repeat adds a row.
    for (auto _ : state) store.AddFileInfo(&file);
    CountInserts(state, db.path, "FILEINFO", before);
}
BENCHMARK(BM_StoreAddFileInfo)->Apply(Repeated);

void BM_StoreAddLog(benchmark::State& state) {
    CScratchDb db;
    CDataStore store;
    store.OpenDatabase(db.path);
    const int64_t before = CountRows(db.path, "LOGS");
    for (auto _ : state)
        store.AddLog(2, 8, L"Add Device", L"10.0.0.7 (cam)", L"admin", L"Port80 User Name:admin");
    CountInserts(state, db.path, "LOGS", before);
}
BENCHMARK(BM_StoreAddLog)->Apply(Repeated);

// The same inserts written directly against SQLCipher: one prepared statement, bound and stepped per row.
template <typename Bind>
void PlainInsertLoop(benchmark::State& state, const char* table, const char* sql, Bind bind) {
    CScratchDb db;
    const int64_t before = CountRows(db.path, table);
    sqlite3* handle = nullptr;
    sqlite3_open(db.path.c_str(), &handle);
    std::string password = DatabasePassword();
    sqlite3_key(handle, password.data(), static_cast<int>(password.size()));
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK)
        state.SkipWithError("prepare failed");
    // No transaction is opened around the loop, so every step commits its own row. Binding is
    // inside the loop and counts towards the time.
    for (auto _ : state) {
        bind(stmt);
        sqlite3_step(stmt);
        // A statement that has been stepped must be reset before it takes new bindings; without
        // this the next bind is refused.
        sqlite3_reset(stmt);
    }
    // Both handles are released before the rows are counted through a fresh connection.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    CountInserts(state, db.path, table, before);
}

void BM_PlainFileInsert(benchmark::State& state) {
    PlainInsertLoop(
        state, "FILEINFO",
        "insert into FILEINFO ([PATH], [DATE], [STIME], [ETIME], [TYPE], [FSIZE]) values (?, ?, ?, ?, ?, ?)",
        [](sqlite3_stmt* stmt) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying, which is fine for
            // literals as they outlive the statement; -1 means the text runs to its terminating
            // zero.
            sqlite3_bind_text(stmt, 1,
                              "D:\\MediaRecord\\2024_03_05\\10.0.0.7-80-1\\RecordNt_24_03_05_10_00_00.264",
                              -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, "2024_03_05", -1, SQLITE_STATIC);
            sqlite3_bind_int(stmt, 3, 0);
            sqlite3_bind_int(stmt, 4, 60);
            sqlite3_bind_int(stmt, 5, 1);
            // The size 12.5 of the store's benchmark, bound as text with six decimals.
            sqlite3_bind_text(stmt, 6, "12.500000", -1, SQLITE_STATIC);
        });
}
BENCHMARK(BM_PlainFileInsert)->Apply(Repeated);

void BM_PlainLogInsert(benchmark::State& state) {
    PlainInsertLoop(state, "LOGS",
                    "insert into LOGS ([TYPE], [SOURCE], [DATE], [EVENT], [USER], [CONTENT], [ABOUT])"
                    " values (?, ?, ?, ?, ?, ?, ?)",
                    [](sqlite3_stmt* stmt) {
                        // Placeholders follow the column list, not the argument order of AddLog:
                        // its second argument, 8, is EVENT at position 4, and its third, the event
                        // text, is CONTENT at position 6.
                        sqlite3_bind_int(stmt, 1, 2);
                        sqlite3_bind_text(stmt, 2, "10.0.0.7 (cam)", -1, SQLITE_STATIC);
                        sqlite3_bind_text(stmt, 3, "2024-03-05 10:00:00", -1, SQLITE_STATIC);
                        sqlite3_bind_int(stmt, 4, 8);
                        sqlite3_bind_text(stmt, 5, "admin", -1, SQLITE_STATIC);
                        sqlite3_bind_text(stmt, 6, "Add Device", -1, SQLITE_STATIC);
                        sqlite3_bind_text(stmt, 7, "Port80 User Name:admin", -1, SQLITE_STATIC);
                    });
}
BENCHMARK(BM_PlainLogInsert)->Apply(Repeated);

void BM_LoadDevices128x128(benchmark::State& state) {
    CScratchDb db;
    auto store = std::make_unique<CDataStore>();
    store->OpenDatabase(db.path);
    auto device = std::make_unique<DEVICE_INFO>();
    for (int i = 0; i < kMaxDevices; ++i) {
        *device = DEVICE_INFO();
        // Gives every device a different host while keeping both parts below 200: i = 127 ends in
        // 0 and 127, and i = 200 would end in 1 and 0.
        std::wstring host = L"10.0." + std::to_wstring(i / 200) + L"." + std::to_wstring(i % 200);
        CopyWide(device->HOST, host.c_str());
        device->CHNM = kMaxChannels;
        int slot;
        store->AddDevice(device.get(), &slot);
    }
    // Filling the table above is not timed; each iteration loads the full set again into the same
    // store.
    for (auto _ : state) store->LoadDevices();
    // One iteration counts as 128 times 128, or 16,384 channels. The cast comes first, so the
    // whole product is computed in double.
    state.counters["channels"] = Rate(static_cast<double>(state.iterations()) * kMaxDevices * kMaxChannels);
}
BENCHMARK(BM_LoadDevices128x128)->Unit(benchmark::kMillisecond)->Apply(Repeated);

}  // namespace

// Each entry names a store benchmark and its baseline by their registered names, so renaming a
// function means changing its string here too. The device load has no baseline and no entry.
int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv,
                         {
                             {"recording files listed through the store against plain inserts",
                              "BM_StoreAddFileInfo", "BM_PlainFileInsert", "inserts", "rows/s"},
                             {"log rows through the store against plain inserts", "BM_StoreAddLog",
                              "BM_PlainLogInsert", "inserts", "rows/s"},
                         });
}
