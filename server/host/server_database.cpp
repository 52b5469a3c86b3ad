#define SQLITE_HAS_CODEC 1
#include "server/host/server_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "db/db_connection.h"
#include "db/db_settings.h"
#include "db/password_hash.h"
#include "db/user_login.h"
#include "media/recording_layout.h"
#include "platform/clock.h"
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

}  // namespace

CServerDatabase::CServerDatabase(std::string appFolder)
    : m_data(appFolder + "/data.mdb"), m_snapshot(appFolder + "/TempData.mdb") {}

CServerDatabase::~CServerDatabase() {
    std::lock_guard<std::mutex> g(m_lock);
    unlink(m_snapshot.c_str());
}

// Runs a copy a few hundred pages at a time. Each step reads the client's file under a shared lock that
// it gives back before it returns, so a commit of the client's waits for one step, never for the whole
// copy; a step that finds a commit waiting waits for it (the source's busy handler). A commit between
// two steps starts the copy over, so that the snapshot is always one state of the file: a client that
// writes during every one of kCopyStarts copies wins, and this copy fails (the last good one answers).
bool CServerDatabase::CopyInSteps(sqlite3_backup* backup) {
    int starts = 1;
    int left = -1;  // pages left after the last step
    for (;;) {
        const int rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_DONE) return true;
        // Busy past the wait, or an error: the client holds its file, or the file is unreadable.
        if (rc != SQLITE_OK) return false;
        // A step that did not bring the end closer began again at the first page.
        const int now = sqlite3_backup_remaining(backup);
        if (left >= 0 && now >= left && ++starts > kCopyStarts) {
            fprintf(stderr, "Harbeck: the client wrote during each of %d copies of %s\n", kCopyStarts,
                    m_data.c_str());
            return false;
        }
        left = now;
        std::this_thread::sleep_for(kStepRest);
    }
}

// Copies the live database page by page through the backup interface into a new file keyed with
// the same password, then moves it over the snapshot, so that a question never sees half a copy.
bool CServerDatabase::MakeSnapshot() {
    CDbConnection source;
    if (!source.Open(MakeConnectionString(m_data))) return false;
    std::string password = DatabasePassword();
    std::string temp = m_snapshot + ".new";
    unlink(temp.c_str());
    sqlite3* target = nullptr;
    // The new file's key is derived by its first write, here rather than inside the copy, which holds
    // the client's commits back while it reads.
    bool ok = sqlite3_open_v2(temp.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                  SQLITE_OK &&
              sqlite3_key(target, password.data(), static_cast<int>(password.size())) == SQLITE_OK &&
              sqlite3_exec(target, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        auto lock = source.Lock();
        // A write of the client's in progress is waited for as the client waits for its own, for the
        // connection's busy timeout: the write lock taken and given back at once, so the copy begins
        // after that write, and the client's next ones wait only for a step of it. A write that
        // outlasts the wait leaves the copy what was committed before it, read without waiting a
        // second time (a step that then finds a commit waiting fails the copy).
        if (!(source.TryExecute("BEGIN IMMEDIATE") && source.TryExecute("ROLLBACK")))
            source.SetBusyTimeout(0);
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source.Handle(), "main");
        ok = backup && CopyInSteps(backup);
        if (backup) ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
    }
    sqlite3_close(target);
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
