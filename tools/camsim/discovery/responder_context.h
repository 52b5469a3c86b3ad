#pragma once
// What the family responders share: the world, the settings, per-camera values that SimCamera
// lacks, and a way to answer from a camera's own address.
#include <netinet/in.h>

#include <atomic>
#include <map>
#include <string>

#include "platform/text_convert.h"
#include "tools/camsim/discovery/discovery_modules.h"
#include "tools/camsim/sim_net.h"

struct SimDiscoveryExtra {
    std::string ddnsServer = "ddns.camsim.test";
    std::string ddnsUser;
    std::string ddnsPwd;
    std::string ddnsEnable = "1";
    int ddnsPort = 808;
    std::string version = "2.4.1";
    std::string webVersion = "1.0.7";
    time_t g2AuthorisedAt = 0;
};

struct SimDatagram : SimUdpDatagram {
    int fd = -1;  // the socket it arrived on
};

class CResponderContext {
  public:
    CResponderContext(SimWorld* world, const DiscoverySimSettings& settings)
        : world(world),
          settings(settings),
          codePage(settings.codePage),
          g2ReplyPort(settings.g2ReplyPort),
          j3ReplyPort(settings.j3ReplyPort) {}
    virtual ~CResponderContext() = default;

    // Answers a request: out of the interface it came in on, from the camera's address.
    virtual void Reply(const std::string& cameraIP, const std::string& bytes, const sockaddr_in& to,
                       const SimDatagram& request) = 0;
    // The limited broadcast at `port`, or at the request's own port when `port` is 0.
    static sockaddr_in Broadcast(uint16_t port, const SimDatagram& request);
    void Log(const std::string& text) const;
    // Call with world->lock held.
    SimDiscoveryExtra& Extra(int index) {
        auto [it, made] = extras.try_emplace(index);
        if (made && index >= 0 && index < static_cast<int>(world->cameras.size())) {
            it->second.ddnsUser = world->cameras[index].ddnsUser;
            it->second.ddnsPwd = world->cameras[index].ddnsPwd;
        }
        return it->second;
    }

    SimWorld* world;
    const DiscoverySimSettings& settings;
    CCodePage codePage;
    std::map<int, SimDiscoveryExtra> extras;
    std::atomic<uint16_t> g2ReplyPort;
    std::atomic<uint16_t> j3ReplyPort;
};

std::string SimHexMac(const std::string& mac);  // "00:11:22:33:44:55" -> "001122334455"
bool SimMacBytes(const std::string& mac, unsigned char out[6]);
void SimSerialBytes(const SimCamera& cam, unsigned char out[7]);
std::string SimSerialText(const SimCamera& cam);  // 14 upper-case hex digits

void RespondG(CResponderContext& ctx, const SimDatagram& d);
void RespondG2(CResponderContext& ctx, const SimDatagram& d);
void RespondJ3(CResponderContext& ctx, const SimDatagram& d);
void RespondJ6(CResponderContext& ctx, const SimDatagram& d);
void RespondJ7(CResponderContext& ctx, const SimDatagram& d);
