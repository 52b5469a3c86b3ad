#pragma once
// A network write whose answer has not come yet. While it is out it is kept in "Config.ini", so that a
// client that ends meanwhile (Exit, a signal, a crash) looks for the camera where it was sent at its next
// start; and the process lists it, so that Exit can say so before it ends.
#include <functional>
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

// Section NETWORKWRITE of `configPath` keeps one entry per device whose write is out, its keys named
// "<device ID>.<key>"; an entry kept by an earlier version (keys without the ID) is still read. Values
// are kept clamped to what a write can have, as they read back.
// Keeps `write` as its device's entry, in place of that device's earlier one; the other devices' entries
// stay as they are.
bool SavePendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write);
// Every kept write that reads back, by device ID; each value clamped to what a write can have. An entry
// that names no device, or whose address is not one the network page takes (a login goes there with the
// device's account), is none.
std::vector<PendingNetworkWrite> LoadPendingNetworkWrites(const std::string& configPath);
// The kept write of device `deviceId`, as above.
std::optional<PendingNetworkWrite> LoadPendingNetworkWrite(const std::string& configPath, int deviceId);
// Forgets the device's kept write when it is still `write` (a newer write of the device may have replaced
// it meanwhile), compared as it reads back; other devices' entries stay.
void ClearPendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write);
// Forgets every entry that cannot be read back, and those whose device `known` does not know.
void ForgetUnusableNetworkWrites(const std::string& configPath, const std::function<bool(int deviceId)>& known);

// One write out, from its send to its end (its answer, or its camera found): kept in the file and listed
// by NetworkWritesOut() while it lives. Answered() forgets it in both; one that goes before (the client
// ends, a newer write of the device replaces it) leaves the process's list but stays in the file.
class CNetworkWriteOut {
  public:
    // `camera` names it in the exit's question, e.g. "10.0.5.1:80 -> 10.0.5.1:8080"; `notKept` follows
    // the name there when the write could not be kept (the next start will not look for the camera).
    CNetworkWriteOut(std::string configPath, PendingNetworkWrite write, std::string camera,
                     const std::string& notKept);
    // A write the file keeps already (found there at the start): only listed.
    CNetworkWriteOut(std::string configPath, PendingNetworkWrite write, std::string camera);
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
