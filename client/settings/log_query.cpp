/*
 * Makes the log viewer's decisions without touching a widget: whether a time range is valid, which
 * SQL fetches the rows, how an export is split and which rows may open a file. BuildLogStatement
 * binds its time bounds as LogTimeText writes them, so the database compares texts. ExportBaseName
 * prepares the chosen path that ExportFilesFor then numbers.
 */
#include "client/settings/log_query.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

std::string LogTimeText(const LogDateTime& t) {
    char text[48];
    // The zero padding makes text order follow time order: "2024-03-09" sorts before "2024-03-10",
    // while an unpadded 9 would sort after it.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

const char* CheckLogRange(const LogDateTime& start, const LogDateTime& end) {
    // Tuples compare year first, then month, then day. An end equal to the start is accepted.
    const auto startDay = std::tie(start.year, start.month, start.day);
    const auto endDay = std::tie(end.year, end.month, end.day);
    if (endDay < startDay) return "Start date end date is not less than!";
    if (endDay == startDay &&
        std::tie(end.hour, end.minute, end.second) < std::tie(start.hour, start.minute, start.second))
        return "Not be less than the start time end time!";
    return nullptr;
}

LogStatement BuildLogStatement(const LogFilter& f) {
    LogStatement st;
    st.sql = "select * from LOGS where ";
    if (f.type >= 1 && f.type <= 3) {
        st.sql += "TYPE = ? and ";
        // Parameters are matched by position, so each one must be added in the order of its
        // question mark.
        st.params.emplace_back(f.type);
        if (f.event > 0) {
            st.sql += "EVENT = ? and ";
            st.params.emplace_back(f.event);
        }
    }
    st.sql += "DATE >= ? and DATE <= ?";
    st.params.emplace_back(LogTimeText(f.start));
    st.params.emplace_back(LogTimeText(f.end));
    if (!f.host.empty()) {
        st.sql += " and (SOURCE = ? or SOURCE like ? escape '\\' or SOURCE like ? escape '\\')";
        const std::string pattern = EscapeLike(f.host);
        st.params.emplace_back(f.host);
        st.params.emplace_back(pattern + ":%");
        st.params.emplace_back(pattern + " %");
    }
    st.sql += " order by ID desc";
    return st;
}

std::vector<ExportFile> ExportFilesFor(const std::string& base, int rowCount) {
    std::vector<ExportFile> files;
    const bool numbered = rowCount / kRowsPerWorkbook > 0;
    // 12000 rows give _01 from row 0 and _02 from row 5000 with 5000 rows each, then _03 from row
    // 10000 with 2000. No rows give no files.
    for (int k = 0, first = 0; first < rowCount; ++k, first += kRowsPerWorkbook) {
        char suffix[16] = "";
        if (numbered) std::snprintf(suffix, sizeof suffix, "_%02d", k + 1);
        files.push_back({base + suffix + ".xlsx", first, std::min(kRowsPerWorkbook, rowCount - first)});
    }
    return files;
}

std::string ExportBaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') == std::string::npos) return path;
    for (const char* ending : {".xlsx", ".XLSX", ".xls", ".XLS"}) {
        const std::string e = ending;
        // The name must be longer than the ending, so a file called just ".xlsx" is not cut down
        // to nothing.
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
            return path.substr(0, path.size() - e.size());
    }
    return path;
}

bool LogEntryNamesFile(int itemData, const std::string& about) {
    return (itemData == 204 || itemData == 301 || itemData == 302) && !about.empty();
}

bool IsOpenableLogFile(const std::string& localPath) {
    const size_t dot = localPath.find_last_of('.');
    if (dot == std::string::npos) return false;
    // A dot in a folder name alone does no harm: "/a.b/file" yields ".b/file", which is refused
    // below.
    std::string ext = localPath.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".jpg" && ext != ".bmp" && ext != ".264" && ext != ".avi") return false;
    struct stat st {};
    // A folder named "x.jpg" is refused here, as is a path that does not exist.
    return ::stat(localPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
