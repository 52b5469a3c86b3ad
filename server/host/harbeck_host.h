#pragma once
// The host's command handling: "START" (port in the data word), "STOP" and "CLOSE" from the command
// channel, each acting on the one recording server.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/command_channel.h"
#include "server/lib/rewindo.h"

class CServerDatabase;

class CHarbeckHost {
  public:
    static constexpr int kDefaultPort = 9000;

    explicit CHarbeckHost(CServerDatabase* database) : m_database(database) {}
    ~CHarbeckHost() { Close(); }

    // Handles one command record; the answer goes back to the sender.
    intptr_t OnCommand(const COPY_DATA& command);
    // Stops and frees the server (once); later commands are ignored.
    void Close();
    // Blocks until a "CLOSE" command arrives (or RequestClose is called).
    void WaitForClose();
    void RequestClose();

    bool Started() const;

  private:
    void Start(uint32_t port);
    void Stop();

    CServerDatabase* m_database;
    mutable std::mutex m_lock;
    std::condition_variable m_closeRequested;
    bool m_closeAsked = false;
    bool m_closing = false;
    bool m_started = false;
    REWINDO_HANDLE m_server = nullptr;
};
