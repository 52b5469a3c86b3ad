#pragma once
// The client end of one device-protocol connection, shared by libTunmar and libQVSDK: connect and
// log in, requests with replies matched by sequence number, pushes and link events on a worker
// thread, keep-alive, and (when asked) reconnection until Close.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/devproto/device_protocol.h"

namespace devproto {

class CDeviceClient {
  public:
    enum LinkEvent { kLinkUp = 1, kLinkReconnecting = 2, kLinkClosed = 3, kLinkLost = 4 };

    // Called on the worker thread.
    class IListener {
      public:
        virtual ~IListener() = default;
        virtual void OnPush(uint16_t type, const uint8_t* data, size_t length) = 0;
        virtual void OnLink(int event) = 0;
    };

    CDeviceClient() = default;
    ~CDeviceClient() { Close(); }
    CDeviceClient(const CDeviceClient&) = delete;
    CDeviceClient& operator=(const CDeviceClient&) = delete;

    // Connects and logs in; kOk or a kErr* code. Call once, before Start.
    int Open(const std::string& host, uint16_t port, const std::string& user, const std::string& password,
             int timeoutMs = 5000);
    // Starts the worker. With reconnect, a lost link is retried (kLinkReconnecting each try) until Close.
    void Start(IListener* listener, bool reconnect);
    // Sends a request and waits for its reply; the reply's result, its data in *reply when given.
    // Refused (kErrParam) on the worker thread, whose reply could never be read.
    int Request(uint16_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply = nullptr,
                int timeoutMs = 5000);
    // Sends a message without waiting for an answer.
    int Post(uint16_t type, const std::vector<uint8_t>& payload);
    // Configuration blocks by command id. A read sends the buffer too (a selective read carries its
    // selector in it) and fills it only when the reply has exactly `length` bytes.
    int GetConfig(int command, void* buffer, int length);
    int SetConfig(int command, const void* data, int length);
    // Stops the worker and closes the link; no listener call runs after it returns. Not on the worker.
    void Close();

    // How often the worker sends a keep-alive, whatever it receives (a camera ends silent sessions).
    // Before Start.
    void SetKeepAliveInterval(std::chrono::milliseconds every) { m_keepAliveEvery = every; }

    bool OnWorkerThread() const { return std::this_thread::get_id() == m_workerId.load(); }
    bool Connected() const;

  private:
    struct Pending {
        bool done = false;
        int result = kErrTimeout;
        std::vector<uint8_t> data;
    };

    int Login(int fd, int timeoutMs);
    void Run();
    void DropLink(bool closedByDevice);
    bool Reconnect();
    void FailPending();
    // Sends a keep-alive when one is due; the milliseconds until the next (at most one poll).
    int KeepAliveIfDue();
    int SendLocked(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload);

    std::string m_host, m_user, m_password;
    uint16_t m_port = 0;

    mutable std::mutex m_sendLock;  // guards m_fd and every write
    int m_fd = -1;
    int m_connectingFd = -1;  // the socket of a reconnect still logging in
    std::chrono::steady_clock::time_point m_lastSend{};
    // Well inside the shortest idle limit a camera is known to use.
    std::chrono::milliseconds m_keepAliveEvery{1000};

    std::mutex m_pendingLock;
    std::condition_variable m_pendingCv;
    std::map<uint32_t, Pending> m_pending;
    std::atomic<uint32_t> m_seq{0};

    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    std::atomic<bool> m_stop{false};
    bool m_reconnect = false;
    IListener* m_listener = nullptr;
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerId{};
};

}  // namespace devproto
