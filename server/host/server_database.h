#pragma once
// The host's answers to the recording server: logins from USERINFO, the recorded channels from DEVICE
// and a channel's recordings of one day from FILEINFO, read from "TempData.mdb", a snapshot of the
// client's "data.mdb" renewed at the first question after more than 300 seconds. A copy waits for a write
// of the client's in progress as the client waits for its own, then reads the file's bytes in one pass
// under a read lock, so the snapshot is one committed state of the file; a commit of the client's waits for
// that pass, which gives up before the client's busy wait could run out. A copy that fails is tried again
// only after 60 seconds; meanwhile the last good snapshot answers. Every question opens a connection of its
// own; the callbacks run on several server threads at once.
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/lib/rewindo.h"

class CDbConnection;

class CServerDatabase {
  public:
    static constexpr time_t kSnapshotSeconds = 300;
    static constexpr int kMaxRecords = 2000;
    static constexpr time_t kRetrySeconds = 60;

    // appFolder holds "data.mdb"; the snapshot is written beside it.
    explicit CServerDatabase(std::string appFolder);
    virtual ~CServerDatabase();

    // An open connection on a current snapshot, or none.
    std::unique_ptr<CDbConnection> Connect();

    // 0 with the calling thread's answer buffer and its count; -1 without a connection.
    int QueryDeviceList(DEVICE_ENTRY** buffer, int* count);
    int QueryRecords(const REC_QUERY* query, REC_ENTRY** buffer, int* count);
    // 0 when a user of that name (without regard to case) has that password; -1 otherwise, and for the
    // shipped administrator account while it still has its shipped password.
    int CheckUser(const char* user, const char* password);

    std::string SnapshotPath() const { return m_snapshot; }
    // How long a copy may hold the client's file (half the client's busy wait unless changed).
    void SetCopyHoldLimit(std::chrono::milliseconds limit);

  private:
    bool MakeSnapshot();

    std::string m_data, m_snapshot;
    time_t m_lastCopy = 0;
    time_t m_retryAt = 0;  // no copy is tried before this after one failed
    std::chrono::milliseconds m_holdLimit;
    std::mutex m_lock;  // around the snapshot's replacement
};

// The three callbacks handed to the server; the user word is the CServerDatabase.
int AuthCallBack(REWINDO_HANDLE server, const char* user, const char* password, void* userWord);
int DevListQueryCallBack(REWINDO_HANDLE server, DEVICE_ENTRY** buffer, int* count, void* userWord);
int RecQueryCallBack(REWINDO_HANDLE server, const REC_QUERY* query, REC_ENTRY** buffer, int* count,
                     void* userWord);
