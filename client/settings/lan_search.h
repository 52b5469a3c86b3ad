#pragma once
// One LAN search session over libPloven. The library calls back on its own threads; the sinks given to
// Open are called there, must not block, and are never called once Close has returned (a callback that
// is running then finishes against sinks that are still alive). Close never waits for the library.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/settings/lan_settings.h"
#include "sdk/ploven/ploven.h"

// The first IPv4 address of each network interface in the system's order ("0.0.0.0" for one without),
// at most 10.
std::vector<std::string> LocalIpv4Addresses();

class CLanSearch {
  public:
    using ReplySink = std::function<void(const LAN_SEARCH_REPLY& reply)>;
    // Returns what the command callback answers the library.
    using CommandSink = std::function<int(int status, const std::string& text)>;

    explicit CLanSearch(LanSearchSettings settings) : m_settings(std::move(settings)) {}
    ~CLanSearch() { Close(); }
    CLanSearch(const CLanSearch&) = delete;
    CLanSearch& operator=(const CLanSearch&) = delete;

    enum OpenResult { kOpened = 0, kOpenFailed = -1, kRegisterFailed = -2 };
    // Opens the search (when not open) and registers both sinks. kRegisterFailed leaves it open without
    // replies, as the library does.
    int Open(ReplySink onReply, CommandSink onCommand);
    bool IsOpen() const { return m_handle != 0; }
    int Search();
    // PLV_SendCommand's result (0 sent).
    int SendCommand(const LAN_CREDENTIALS& who, int mode, const void* data);
    void Close();

    struct Sinks;  // shared with the callbacks' registry

  private:
    static int OnReply(int, int, const LAN_SEARCH_REPLY* reply, intptr_t user);
    static int OnCommand(int status, const char* text, int, intptr_t user);

    LanSearchSettings m_settings;
    PLV_HANDLE m_handle = 0;
    intptr_t m_key = 0;  // the sinks' key in the registry the callbacks look them up in
};
