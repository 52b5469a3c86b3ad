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

    // The port of a "START" command's data word: 0 and values above 65535 mean the default.
    static uint32_t CommandPort(uint32_t dwData) {
        return dwData == 0 || dwData > 65535 ? kDefaultPort : dwData;
    }

    // Handles one command record; the answer goes back to the sender. From "CLOSE" on every command is
    // ignored and answered 0.
    intptr_t OnCommand(const COPY_DATA& command);
    // Stops and frees the server (once); later commands are ignored.
    void Close();
    // Blocks until a "CLOSE" command arrives (or RequestClose is called).
    void WaitForClose();
    // Ignores further commands and wakes WaitForClose.
    void RequestClose();

    bool Started() const;

  private:
    void Start(uint32_t port);
    void Stop();

    CServerDatabase* m_database;
    mutable std::mutex m_lock;
    std::condition_variable m_closeRequested;  // m_closing set
    bool m_closing = false;
    bool m_started = false;
    REWINDO_HANDLE m_server = nullptr;
};

// The host starts its own server, as the client expects: "START" with port 9000 and no terminator, sent
// through the command channel titled `title`. False, with the failure message written, when the command
// did not go through.
bool SendOwnStart(const std::string& title);
