#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Commands between programs of the same user, addressed by a title: a receiver listens on a Unix
// socket named after its title in the per-user runtime folder; a sender finds it by that title and
// hands over one copy-data record {data word, bytes}, waiting for the receiver's answer as a
// synchronous window message would. Peers of another uid are refused.

struct COPY_DATA {
    uint32_t dwData = 0;
    std::vector<uint8_t> data;
};

// Largest payload a record may carry.
constexpr uint32_t kMaxCopyDataBytes = 64 * 1024;

class CCommandReceiver {
  public:
    // The handler runs on the receiver's own thread, one record at a time; its result goes back to the
    // sender.
    using Handler = std::function<intptr_t(const COPY_DATA&)>;

    CCommandReceiver() = default;
    ~CCommandReceiver();
    CCommandReceiver(const CCommandReceiver&) = delete;
    CCommandReceiver& operator=(const CCommandReceiver&) = delete;

    // Starts listening under `title`. False when the runtime folder is unusable or a live receiver
    // already answers to that title.
    bool Start(const std::string& title, Handler handler);
    // Stops listening and joins the thread; a handler in progress finishes first.
    void Stop();

  private:
    void Run();
    void Serve(int fd);

    Handler m_handler;
    std::string m_path;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
};

// True when a receiver titled `title` is listening.
bool FindCommandReceiver(const std::string& title);

// Sends one record to the receiver titled `title`. Returns 0 and the handler's result in *result on
// success, -1 at once when nobody listens, -2 on a time-out (also a receiver whose queue of connections
// stays full) or a broken exchange.
int SendCopyData(const std::string& title, uint32_t dwData, const void* data, uint32_t size,
                 int timeoutMs = 5000, intptr_t* result = nullptr);
