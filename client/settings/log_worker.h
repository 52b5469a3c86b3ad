#pragma once
// The log viewer's work off the UI thread: reading the rows of a LOGS statement in batches, and writing
// rows into workbooks. Plain C++: the page hands the results to the UI thread itself.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "client/settings/log_query.h"

class CDbConnection;

// One listed log entry: the five texts of the list and the item data TYPE × 100 + EVENT.
struct LogRow {
    std::string source, date, user, content, about;
    int itemData = 0;
};

// Reads the rows of `statement` on `connection` (whose statements are serialised) and hands them to
// `sink` in batches of at most `batchSize`, with the rows read so far and the total. Stops after the
// batch in which `stop` became true. False when the statement could not be run.
using LogBatchSink = std::function<void(std::vector<LogRow>&& batch, int done, int total)>;
bool ReadLogRows(CDbConnection* connection, const LogStatement& statement, size_t batchSize,
                 const std::atomic<bool>& stop, const LogBatchSink& sink);

// Writes each file's rows (header first) as one workbook sheet named `sheet`; `progress` gets 0..100.
// Returns the files that could not be written; the export goes on with the next file after a failure.
std::vector<std::string> WriteLogWorkbooks(const std::vector<ExportFile>& files, const std::vector<std::string>& header,
                                           const std::vector<LogRow>& rows, const std::string& sheet,
                                           const std::atomic<bool>& stop, const std::function<void(int)>& progress);
