/*
 * Does the blocking work of the log list: ReadLogRows turns a statement's records into rows and
 * passes them on in batches, and WriteLogWorkbooks writes such rows out, one workbook per planned
 * file. Both run on the calling thread and call their callbacks there. Both poll a shared stop
 * flag, but only between units of work, after a full batch or before a file, so a unit once begun
 * is finished.
 */
#include "client/settings/log_worker.h"

#include "client/store/spreadsheet.h"
#include "db/db_connection.h"

bool ReadLogRows(CDbConnection* connection, const LogStatement& statement, size_t batchSize,
                 const std::atomic<bool>& stop, const LogBatchSink& sink) {
    if (!connection || batchSize == 0) return false;
    CDbRecordset rs(connection);
    if (!rs.Open(statement.sql, 1, statement.params)) return false;
    // Columns by position, looked up once: names are compared per field otherwise.
    int16_t type = -1, event = -1, source = -1, date = -1, user = -1, content = -1, about = -1;
    // A column the result lacks keeps -1, and its field then stays empty or zero in the rows.
    for (int i = 0; i < rs.GetFieldCount(); ++i) {
        const std::string name = rs.GetFieldName(i);
        int16_t* column = name == "TYPE" ? &type : name == "EVENT" ? &event : name == "SOURCE" ? &source
                        : name == "DATE" ? &date : name == "USER" ? &user : name == "CONTENT" ? &content
                        : name == "ABOUT" ? &about : nullptr;
        if (column) *column = int16_t(i);
    }
    const int total = rs.GetRecordCount();
    std::vector<LogRow> batch;
    batch.reserve(batchSize);
    int done = 0;
    auto text = [&rs](int16_t column, std::string& out) {
        if (column >= 0) rs.GetFieldValue(column, out);
    };
    for (; !rs.IsEOF(); rs.MoveNext()) {
        LogRow row;
        text(source, row.source);
        text(date, row.date);
        text(user, row.user);
        text(content, row.content);
        text(about, row.about);
        int32_t t = 0, e = 0;
        if (type >= 0) rs.GetFieldValue(type, t);
        if (event >= 0) rs.GetFieldValue(event, e);
        // Type 2 with event 7 gives 207.
        row.itemData = t * 100 + e;
        batch.push_back(std::move(row));
        ++done;
        if (batch.size() == batchSize) {
            sink(std::move(batch), done, total);
            // A moved-from vector has no guaranteed contents, so the next batch starts from a
            // fresh one.
            batch = {};
            batch.reserve(batchSize);
            if (stop.load()) return true;
        }
    }
    // An empty result still sends one empty batch, so the receiver hears of it. With batches of
    // 2000, 4500 rows arrive as 2000, 2000 and 500, while 4000 rows end without an empty extra
    // batch.
    if (!batch.empty() || done == 0) sink(std::move(batch), done, total);
    return true;
}

std::vector<std::string> WriteLogWorkbooks(const std::vector<ExportFile>& files, const std::vector<std::string>& header,
                                           const std::vector<LogRow>& rows, const std::string& sheet,
                                           const std::atomic<bool>& stop, const std::function<void(int)>& progress) {
    std::vector<std::string> failed;
    const int total = int(rows.size());
    int lastPercent = -1;
    for (const ExportFile& file : files) {
        if (stop.load()) break;
        CSpreadSheet book(file.path, sheet, true);
        book.BeginUpdate();
        bool ok = book.SetHeaderRow(header, false);
        // The row index runs over the whole list, not the single file, so progress carries on from
        // one workbook to the next.
        for (int r = file.firstRow; r < file.firstRow + file.rows && r < total && ok; ++r) {
            const LogRow& row = rows[size_t(r)];
            ok = book.PutRow({row.source, row.date, row.user, row.content, row.about});
            // With 201 rows, index 100 gives 50 and the last index 100; a single row would
            // otherwise divide by zero.
            const int percent = total > 1 ? 100 * r / (total - 1) : 100;
            if (percent != lastPercent && progress) progress(lastPercent = percent);
        }
        // After a failed row SaveChanges is not called, and the file is reported as failed.
        if (!ok || !book.SaveChanges()) failed.push_back(file.path);
    }
    return failed;
}
