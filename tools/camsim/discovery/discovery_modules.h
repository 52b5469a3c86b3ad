#pragma once
// camsim's responders for the finder's five discovery families (G, G2, J3, J6, J7). Every camera
// of the world answers every family and takes their network sets. They hear on every address and
// answer what arrived on loopback or on SimWorld::lanInterfaces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "finder/discovery_defaults.h"
#include "tools/camsim/sim_module.h"

struct DiscoverySimSettings {
    // Listening ports (0: any free port, see CDiscoveryResponders::Port). Families with the same
    // non-zero port share one socket.
    uint16_t gPort = finder_wire::kGPort;
    uint16_t g2Port = finder_wire::kG2DevicePort;
    uint16_t j3Port = finder_wire::kJ3Port;
    uint16_t j6Port = finder_wire::kJ6DevicePort;
    uint16_t j7Port = finder_wire::kJ7Port;
    std::string j3Group = finder_wire::kJ3Group;  // joined when it is a multicast address
    // Where answers go that do not go back to the sender's port. G and J7 answers are broadcast, so
    // every program on the port hears them; 0 there: to the port the request came from.
    uint16_t gReplyPort = finder_wire::kGPort;
    uint16_t j7ReplyPort = finder_wire::kJ7Port;
    uint16_t g2ReplyPort = finder_wire::kG2ReplyPort;  // at the sender's address
    std::string j3ReplyHost = finder_wire::kJ3Group;   // a group goes out on loopback only
    uint16_t j3ReplyPort = finder_wire::kJ3Port;
    std::string g2Key = std::string(reinterpret_cast<const char*>(finder_wire::kG2DefaultKey), 8);
    std::string codePage = finder_wire::kDefaultCodePage;
    // The item that tells a G2 finder its authorisation was refused ("unsuccessful" plays a camera
    // whose refusal a finder that looks only for "success" takes for a success).
    std::string g2Refusal = "refused";
};

enum class TSimFamily { G, G2, J3, J6, J7 };

class CDiscoveryResponders : public ISimModule {
  public:
    explicit CDiscoveryResponders(DiscoverySimSettings settings = {});
    ~CDiscoveryResponders() override;
    const char* Name() const override { return "discovery"; }
    bool Start(SimWorld* world) override;
    void Stop() override;
    // The port a family listens on once started.
    uint16_t Port(TSimFamily family) const;
    // Moves the G2 and J3 answers to other ports while running (a finder on free ports).
    void SetReplyPorts(uint16_t g2ReplyPort, uint16_t j3ReplyPort);

    struct Impl;

  private:
    DiscoverySimSettings m_settings;
    std::unique_ptr<Impl> m_impl;
};

std::vector<std::unique_ptr<ISimModule>> CreateDiscoveryModules();
std::vector<std::unique_ptr<ISimModule>> CreateDiscoveryModules(const DiscoverySimSettings& settings);
