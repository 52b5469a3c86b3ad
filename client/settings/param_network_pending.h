#pragma once
// A network write whose answer has not come yet. While it is out it is kept in "Config.ini", so that a
// client that ends meanwhile (Exit, a signal, a crash) looks for the camera where it was sent at its next
// start; and the process lists it, so that Exit can say so before it ends.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/devproto/config_blocks.h"

struct PendingNetworkWrite {
    int deviceId = -1;  // the device row's ID
    int channel = 0;    // the channel logged in, for the log row's source
    // Of the record read before the write only the address and the HTTP port matter (whether the row
    // followed the camera); the whole record written, its MAC the camera's as read before the write.
    QV_NETWORK_CFG before{};
    QV_NETWORK_CFG asked{};
    // The live channels closed for the write, each with the pane that showed it (-1: none): they open
    // again once the camera is found, also after a restart of the client.
    std::vector<std::pair<int, int>> closed;
};

// Section NETWORKWRITE of `configPath`; one write is out at a time. Its values are kept clamped to what a
// write can have, as they read back.
bool SavePendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write);
// The kept write, every value clamped to what a write can have; nothing when none is kept or it names no
// device, or its address is not one that the network page takes (a login goes there with the device's
// account).
std::optional<PendingNetworkWrite> LoadPendingNetworkWrite(const std::string& configPath);
// Forgets the kept write when it is still `write` (another may have replaced it meanwhile), compared as
// it reads back.
void ClearPendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write);
// Forgets whatever the section holds: a kept write that cannot be read back.
void ForgetPendingNetworkWrite(const std::string& configPath);

// One write out, from its send to its answer: kept in the file and listed by NetworkWritesOut() while it
// lives. Answered() forgets it in both; a write whose answer never reached the dialog (it went at exit)
// leaves the process's list but stays in the file.
class CNetworkWriteOut {
  public:
    // `camera` names it in the exit's question, e.g. "10.0.5.1:80 -> 10.0.5.1:8080"; `notKept` follows
    // the name there when the write could not be kept (the next start will not look for the camera).
    CNetworkWriteOut(std::string configPath, PendingNetworkWrite write, std::string camera,
                     const std::string& notKept);
    ~CNetworkWriteOut();
    CNetworkWriteOut(const CNetworkWriteOut&) = delete;
    CNetworkWriteOut& operator=(const CNetworkWriteOut&) = delete;
    void Answered();
    const PendingNetworkWrite& Write() const { return m_write; }

  private:
    std::string m_configPath;
    PendingNetworkWrite m_write;
    int m_token;
    bool m_kept;
};

// The cameras whose network write has no answer yet, as each CNetworkWriteOut names it.
std::vector<std::string> NetworkWritesOut();
