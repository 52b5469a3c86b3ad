/*
 * Opens a connection of its own on each call and copies the FILEINFO rows, in ID order, into plain
 * structs that outlive it.
 */
#pragma once
// The FILEINFO rows of a database file, as the engine's tests read them back.
#include <string>
#include <vector>

#include "db/db_connection.h"
#include "db/db_settings.h"

struct FileRow {
    std::string path, date, size;
    int start = 0, end = 0, kind = 0;
};

inline std::vector<FileRow> ReadFileRows(const std::string& database) {
    std::vector<FileRow> rows;
    CDbConnection db;
    // A database that cannot be opened or a failed query gives an empty list, just as an empty
    // table does.
    if (db.Open(MakeConnectionString(database)) != 1) return rows;
    CDbRecordset rs(&db);
    if (rs.Open("select PATH, DATE, STIME, ETIME, TYPE, FSIZE from FILEINFO order by ID") != 1) return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({rs.GetText("PATH"), rs.GetText("DATE"), rs.GetText("FSIZE"), rs.GetInt("STIME"),
                        rs.GetInt("ETIME"), rs.GetInt("TYPE")});
    return rows;
}
