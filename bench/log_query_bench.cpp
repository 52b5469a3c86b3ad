// A log query of 200,000 LOGS rows into the log viewer's model (the page's worker reading in batches and
// handing them over by queued calls) against the same rows read with a bare CDbRecordset on one thread
// and kept in a vector.
// Both read the five texts and the two numbers of every row into memory; a run counts only when all
// 200,000 rows arrived.
#include <QCoreApplication>
#include <QEventLoop>
#include <cstdlib>
#include <filesystem>

#include "bench_report.h"
#include "client/settings/log_query_dlg.h"
#include "client/settings/log_table_model.h"
#include "client/settings/log_worker.h"
#include "client/store/data_store.h"
#include "db/db_connection.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 200000;

// One copy of the shipped database with kRows log rows, made once for all runs.
class CLogDb {
  public:
    CLogDb() {
        std::string pattern = (fs::temp_directory_path() / "log_bench_XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        fs::copy_file(SUITE_DB_DIR "/data.mdb", m_dir + "/data.mdb");
        store.OpenDatabase(m_dir + "/data.mdb");
        CDbConnection* c = store.GetDbConnection();
        c->BeginTrans();
        for (int i = 0; i < kRows; ++i) {
            char date[32];
            std::snprintf(date, sizeof date, "2024-05-01 %02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
            c->Execute("insert into LOGS (TYPE, EVENT, SOURCE, DATE, USER, CONTENT, ABOUT) values (?, ?, ?, ?, ?, ?, ?)",
                       {3, 1, "10.0.1.1:80-C1", date, "admin", "Motion Detection",
                        "D:\\Snapshot\\10.0.1.1-80-1\\Alarm_" + std::to_string(i) + ".jpg"});
        }
        c->CommitTrans();
    }
    ~CLogDb() {
        store.CloseDatabase();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    CDataStore store;

  private:
    std::string m_dir;
};

CLogDb& Db() {
    static CLogDb db;
    return db;
}

LogStatement AllOfTheDay() {
    LogFilter f;
    f.start = {2024, 5, 1, 0, 0, 0};
    f.end = {2024, 5, 1, 23, 59, 59};
    return BuildLogStatement(f);
}

void Finish(benchmark::State& state, bool allRows) {
    if (!allRows) state.SkipWithError("not every row arrived");
    state.counters["rows"] = Rate(double(state.iterations()) * kRows);
}

void BM_LogQueryIntoModel(benchmark::State& state) {
    CDbConnection* connection = Db().store.GetDbConnection();
    CLogTableModel model;
    std::atomic<bool> stop{false};
    bool allRows = true;
    for (auto _ : state) {
        const int query = model.BeginQuery();
        QEventLoop loop;
        bool finished = false;
        std::thread worker = StartLogQuery(&model, query, connection, AllOfTheDay(), CLogQueryDlg::kBatchRows, stop,
                                           nullptr, [&](bool) {
                                               finished = true;
                                               loop.quit();
                                           });
        if (!finished) loop.exec();
        worker.join();
        allRows = allRows && model.rowCount() == kRows;
    }
    Finish(state, allRows);
}
BENCHMARK(BM_LogQueryIntoModel)->Unit(benchmark::kMillisecond)->Apply([](auto* b) { Honest(b); });

// The same reads with no worker protocol, batches or model.
std::vector<LogRow> BareRead(CDbConnection* connection, const LogStatement& statement) {
    std::vector<LogRow> rows;
    CDbRecordset rs(connection);
    rs.Open(statement.sql, 1, statement.params);
    // Columns of "select *" from LOGS: ID, TYPE, SOURCE, DATE, EVENT, USER, CONTENT, ABOUT.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        LogRow row;
        int32_t type = 0, event = 0;
        rs.GetFieldValue(int16_t(1), type);
        rs.GetFieldValue(int16_t(2), row.source);
        rs.GetFieldValue(int16_t(3), row.date);
        rs.GetFieldValue(int16_t(4), event);
        rs.GetFieldValue(int16_t(5), row.user);
        rs.GetFieldValue(int16_t(6), row.content);
        rs.GetFieldValue(int16_t(7), row.about);
        row.itemData = type * 100 + event;
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_BareRecordsetRead(benchmark::State& state) {
    CDbConnection* connection = Db().store.GetDbConnection();
    const LogStatement statement = AllOfTheDay();
    bool allRows = true;
    for (auto _ : state) {
        // On a thread of its own like the page's worker: the main thread, whose allocator holds the
        // fixture's history, reads the same rows markedly slower, which would flatter the model.
        std::thread([&] {
            const std::vector<LogRow> rows = BareRead(connection, statement);
            allRows = allRows && rows.size() == size_t(kRows);
        }).join();
    }
    Finish(state, allRows);
}
BENCHMARK(BM_BareRecordsetRead)->Unit(benchmark::kMillisecond)->Apply([](auto* b) { Honest(b); });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv,
                         {{"a log query of 200,000 rows into the viewer's model against a bare record-set read",
                           "BM_LogQueryIntoModel", "BM_BareRecordsetRead", "rows", "rows/s", false, 1.0 / 1.5}});
}
