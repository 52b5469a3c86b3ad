#pragma once
// The log viewer's decisions: the range check, the LOGS statement with bound parameters, the export
// workbooks and which rows open a file.
#include <string>
#include <vector>

#include "db/db_connection.h"

struct LogDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// "%d-%02d-%02d %02d:%02d:%02d", the text order of LOGS.DATE.
std::string LogTimeText(const LogDateTime& t);

// The message key when the range is wrong (end date before start date; same day and end time before
// start time), else null.
const char* CheckLogRange(const LogDateTime& start, const LogDateTime& end);

// type 0 all logs (sub-type ignored), 1..3; event 0 all sub-types; host empty for all devices.
struct LogFilter {
    int type = 0;
    int event = 0;
    std::string host;  // UTF-8 HOST of the chosen device
    LogDateTime start, end;
};
struct LogStatement {
    std::string sql;
    DbParams params;
};
// Newest first. A device matches rows whose SOURCE is its HOST or begins with HOST and ':' or ' ' (the
// forms the client writes); HOST is bound with its LIKE wildcards escaped (EscapeLike of db/).
LogStatement BuildLogStatement(const LogFilter& filter);

// Workbooks of at most 5000 rows: fewer than 5000 rows give "<base>.xlsx", from 5000 rows on
// "<base>_01.xlsx", "<base>_02.xlsx", ... (5000 rows give the single "_01").
inline constexpr int kRowsPerWorkbook = 5000;
struct ExportFile {
    std::string path;
    int firstRow = 0;
    int rows = 0;
};
std::vector<ExportFile> ExportFilesFor(const std::string& base, int rowCount);
// The base of a chosen save path: without a final ".xlsx"/".XLSX" or ".xls"/".XLS"; a file name without
// a '.' or with another ending is kept whole.
std::string ExportBaseName(const std::string& path);

// Capture (204) and alarm (301, 302) rows with an About text name a file to open; the caller still
// places the path (LocalPathOf) and accepts only a regular file ending .jpg, .bmp, .264 or .avi.
bool LogEntryNamesFile(int itemData, const std::string& about);
bool IsOpenableLogFile(const std::string& localPath);
