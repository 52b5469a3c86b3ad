#define SQLITE_HAS_CODEC 1
#include "server/host/server_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "db/db_connection.h"
#include "db/db_settings.h"
#include "db/password_hash.h"
#include "db/user_login.h"
#include "media/recording_layout.h"
#include "platform/clock.h"
#include "platform/file_util.h"
#include "platform/text_convert.h"

namespace {

constexpr int kMaxChannels = 128;
// The list ends once it holds more than 128 names.
constexpr size_t kMaxDeviceEntries = 129;

// "host:port-Cnn" split into its parts; false when the name has another form. The port follows the
// last ':', so that a host written as an IPv6 literal keeps its own colons.
bool SplitDeviceName(const std::string& name, std::string* host, int* port, int* channel) {
    size_t dash = name.rfind("-C");
    size_t colon = dash == std::string::npos || dash == 0 ? std::string::npos : name.rfind(':', dash - 1);
    if (colon == std::string::npos || colon == 0) return false;
    *host = name.substr(0, colon);
    try {
        size_t used = 0;
        *port = std::stoi(name.substr(colon + 1, dash - colon - 1), &used);
        if (used != dash - colon - 1) return false;
        *channel = std::stoi(name.substr(dash + 2), &used);
        return used == name.size() - dash - 2;
    } catch (const std::exception&) {
        return false;
    }
}

using Clock = std::chrono::steady_clock;

// Passes the database file's bytes as they lie on disk to `out`, a megabyte at a time (out -1: reads
// only). False when a read or a write fails, or when `deadline` passes first (*late is then true).
bool CopyFileBytes(sqlite3_file* file, int out, Clock::time_point deadline, bool* late) {
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return false;
    static constexpr sqlite3_int64 kChunk = 1 << 20;
    std::vector<char> chunk(kChunk);
    for (sqlite3_int64 at = 0; at < size; at += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, size - at));
        if (file->pMethods->xRead(file, chunk.data(), n, at) != SQLITE_OK) return false;
        if (out >= 0 && !WriteAll(out, std::string_view(chunk.data(), n))) return false;
        if (Clock::now() > deadline) {
            *late = true;
            return false;
        }
    }
    return true;
}

}  // namespace

CServerDatabase::CServerDatabase(std::string appFolder)
    : m_data(appFolder + "/data.mdb"),
      m_snapshot(appFolder + "/TempData.mdb"),
      m_holdLimit(CDbConnection::kBusyTimeoutMs / 2) {}

CServerDatabase::~CServerDatabase() {
    std::lock_guard<std::mutex> g(m_lock);
    unlink(m_snapshot.c_str());
}

void CServerDatabase::SetCopyHoldLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> g(m_lock);
    m_holdLimit = limit;
}

// Copies the client's file byte for byte (its pages as stored, encrypted, so the copy opens with the
// same password) into a new file, then moves that over the snapshot, so that a question never sees half
// a copy. The bytes are read through the source connection's own handle of the file: closing a second
// descriptor of it would drop every lock this process holds on the file.
bool CServerDatabase::MakeSnapshot() {
    CDbConnection source;
    if (!source.Open(MakeConnectionString(m_data))) return false;
    const std::string temp = m_snapshot + ".new";
    unlink(temp.c_str());
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) return false;
    bool ok = false, late = false;
    {
        auto lock = source.Lock();
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(source.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
            file && file->pMethods) {
            // One read without a lock first brings the file into memory, so that the pass under the lock
            // reads from memory, not from the disk.
            CopyFileBytes(file, -1, Clock::time_point::max(), &late);
            // A write of the client's in progress is waited for as the client waits for its own, for the
            // connection's busy timeout: the write lock taken and given back at once, so the copy begins
            // after that write. A write that outlasts the wait leaves the copy what was committed before
            // it, read without waiting a second time (a commit then under way fails the copy).
            if (!(source.TryExecute("BEGIN IMMEDIATE") && source.TryExecute("ROLLBACK")))
                source.SetBusyTimeout(0);
            // The read lock keeps the file one committed state until it is given back; the client's
            // commits wait for it, for less than their busy wait.
            if (source.TryExecute("BEGIN")) {
                if (source.TryExecute("SELECT count(*) FROM sqlite_master"))
                    ok = CopyFileBytes(file, out, Clock::now() + m_holdLimit, &late);
                source.TryExecute("ROLLBACK");
            }
        }
    }
    if (late)
        fprintf(stderr,
                "Harbeck: reading %s took more than %d ms; the copy gave the file back to the client\n",
                m_data.c_str(), static_cast<int>(m_holdLimit.count()));
    ok = close(out) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), m_snapshot.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

std::unique_ptr<CDbConnection> CServerDatabase::Connect() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        time_t now = Now();
        bool exists = access(m_snapshot.c_str(), F_OK) == 0;
        // Renewed after 300 s, and when the clock was set back; after a failed copy not before the
        // retry time (a copy costs a full read and a key derivation, and logins come often).
        bool due = !exists || now - m_lastCopy > kSnapshotSeconds || now < m_lastCopy;
        bool mayTry = now >= m_retryAt || m_retryAt - now > kRetrySeconds;
        if (due && mayTry) {
            if (MakeSnapshot()) {
                m_lastCopy = now;
                m_retryAt = 0;
            } else {
                m_retryAt = now + kRetrySeconds;
                fprintf(stderr, "Harbeck: cannot copy %s; %s, next try in %d s\n", m_data.c_str(),
                        exists ? "answering from the last good copy" : "no answers until then",
                        static_cast<int>(kRetrySeconds));
            }
        }
        if (!exists && access(m_snapshot.c_str(), F_OK) != 0) return nullptr;
    }
    auto db = std::make_unique<CDbConnection>();
    if (!db->Open(MakeConnectionString(m_snapshot))) return nullptr;
    return db;
}

int CServerDatabase::QueryDeviceList(DEVICE_ENTRY** buffer, int* count) {
    auto db = Connect();
    if (!db) return -1;
    // One buffer per server thread; it stays valid until the same thread asks again.
    thread_local std::vector<DEVICE_ENTRY> answer;
    answer.clear();
    CDbRecordset rs(db.get());
    if (rs.Open("select HOST, PORT, CHNM from DEVICE order by ID")) {
        for (; !rs.IsEOF() && answer.size() < kMaxDeviceEntries; rs.MoveNext()) {
            std::string host = rs.GetText("HOST");
            int port = rs.GetInt("PORT");
            int channels = std::min(std::max(rs.GetInt("CHNM"), 0), kMaxChannels);
            for (int j = 1; j <= channels && answer.size() < kMaxDeviceEntries; ++j) {
                char name[512];
                snprintf(name, sizeof(name), "%s:%d-C%02d", host.c_str(), port, j);
                DEVICE_ENTRY e{};
                CopyUtf8(e.name, sizeof(e.name), name);
                answer.push_back(e);
            }
        }
    }
    *buffer = answer.data();
    *count = static_cast<int>(answer.size());
    return 0;
}

int CServerDatabase::QueryRecords(const REC_QUERY* q, REC_ENTRY** buffer, int* count) {
    thread_local std::vector<REC_ENTRY> answer;
    answer.clear();
    *buffer = answer.data();
    *count = 0;
    std::string host;
    int port = 0, channel = 0;
    std::string device = FieldText(q->device, sizeof(q->device));
    if (!SplitDeviceName(device, &host, &port, &channel)) return 0;
    auto db = Connect();
    if (!db) return -1;
    // The day folder and the channel folder of the recording path, the host written as the record
    // writer writes it: "yyyy_mm_dd\host-port-channel\".
    const std::string channelFolder = ChannelFolderName(host, port, channel);
    if (channelFolder.empty()) return 0;
    char day[32];
    snprintf(day, sizeof(day), "%04d_%02d_%02d", q->year, q->month, q->day);
    std::string pattern = "%" + EscapeLike(std::string(day) + "\\" + channelFolder + "\\") + "%";
    CDbRecordset rs(db.get());
    bool open =
        q->type != 0
            ? rs.Open("select * from FILEINFO where PATH like ? escape '\\' and TYPE = ? order by ID ASC", 1,
                      {pattern, q->type})
            : rs.Open("select * from FILEINFO where PATH like ? escape '\\' order by ID ASC", 1, {pattern});
    for (; open && !rs.IsEOF() && answer.size() < kMaxRecords; rs.MoveNext()) {
        int start = rs.GetInt("STIME");
        if (start < q->start || start >= q->end) continue;
        int end = rs.GetInt("ETIME");
        double megabytes = 0;
        rs.GetFieldValue("FSIZE", megabytes);
        // A size that is no number of bytes (inf, nan, negative, beyond 64 bits) refuses its row.
        double bytes = megabytes * 1048576.0;
        if (!std::isfinite(bytes) || bytes < 0 || bytes >= 9.2e18) continue;
        REC_ENTRY e{};
        e.channel = channel;
        e.type = rs.GetInt("TYPE");
        e.size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(bytes)));
        // The day is the query's; the entry carries only the times (its year, month and day stay 0).
        e.startHour = start / 3600;
        e.startMinute = start % 3600 / 60;
        e.startSecond = start % 60;
        e.endHour = end / 3600;
        e.endMinute = end % 3600 / 60;
        e.endSecond = end % 60;
        CopyUtf8(e.path, sizeof(e.path), rs.GetText("PATH"));
        answer.push_back(e);
    }
    *buffer = answer.data();
    *count = static_cast<int>(answer.size());
    return 0;
}

int CServerDatabase::CheckUser(const char* user, const char* password) {
    auto db = Connect();
    if (!db) return -1;
    std::string name;
    if (FindLoginUser(db.get(), user, password, &name) < 0) return -1;
    if (IsShippedAdminLogin(name, password)) {
        // The host listens on the network; a password that ships with every copy opens nothing there.
        fprintf(stderr,
                "Harbeck: refused a remote login of \"%s\": the account still has the password it was "
                "shipped with. Change it on the client's user page (Settings, User Management).\n",
                name.c_str());
        return -1;
    }
    return 0;
}

int AuthCallBack(REWINDO_HANDLE, const char* user, const char* password, void* userWord) {
    auto* db = static_cast<CServerDatabase*>(userWord);
    return db ? db->CheckUser(user, password) : -1;
}

int DevListQueryCallBack(REWINDO_HANDLE, DEVICE_ENTRY** buffer, int* count, void* userWord) {
    if (auto* db = static_cast<CServerDatabase*>(userWord)) db->QueryDeviceList(buffer, count);
    return 0;
}

int RecQueryCallBack(REWINDO_HANDLE, const REC_QUERY* query, REC_ENTRY** buffer, int* count, void* userWord) {
    if (auto* db = static_cast<CServerDatabase*>(userWord)) db->QueryRecords(query, buffer, count);
    return 0;
}
