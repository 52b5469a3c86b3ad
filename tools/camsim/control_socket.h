#pragma once
// camsim's local control socket: a Unix stream socket that takes one command line per connection
// from the same user and answers with text.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CControlSocket {
  public:
    using Handler = std::function<std::string(const std::string& line)>;
    ~CControlSocket() { Stop(); }
    // False with *error when the path is taken by a running camsim or cannot be bound.
    bool Start(const std::string& path, Handler handler, std::string* error);
    void Stop();

  private:
    void Run();

    std::string m_path;
    Handler m_handler;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Client side: sends one command and returns the answer; false when nobody listens.
bool SendControlCommand(const std::string& path, const std::string& command, std::string* reply);
