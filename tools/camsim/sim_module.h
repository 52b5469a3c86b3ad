#pragma once
// What camsim's parts share: the simulated cameras and the interface of a responder module
// (device protocol server, LAN search, the finder's discovery families, DDNS). camsim's main creates
// the cameras from its command line, starts every module on them, and forwards control commands.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/camsim/sim_http.h"

// Network settings a camera took and does not run yet (see network_restart.h).
struct SimNetworkChange {
    std::string ip, mask, gateway, dns, dns2;
    bool dhcp = false;
    int httpPort = 0;  // as SimCamera's
    std::chrono::steady_clock::time_point restartAt{};  // it goes silent
    std::chrono::steady_clock::time_point upAt{};       // it serves with them
};

struct SimCamera {
    int index = 0;                 // 0-based number of the camera in this camsim
    std::string model;             // model text the camera reports
    std::string name;              // device name / alias
    std::string ip = "127.0.0.1";  // address it serves and reports (after a network set, the new one)
    std::string mask = "255.0.0.0";
    std::string gateway = "127.0.0.1";
    std::string dns = "127.0.0.1";
    std::string dns2 = "127.0.0.1";
    int port = 0;      // the port it serves: device protocol and HTTP
    int httpPort = 0;  // HTTP port it reports; 0: `port`
    std::string user = "admin";
    std::string password;
    int channels = 1;
    std::string mac;  // "00:11:22:33:44:55"
    std::string serial;
    bool dhcp = false;
    // The DDNS account the camera reports and the DDNS service knows (machine number, password).
    std::string ddnsUser;
    std::string ddnsPwd;
    // How the camera's web side answers: 0 normally, a status code, kWebClose or kWebHang.
    int webMode = 0;
    // After a restart the web side answers nothing until then.
    std::chrono::steady_clock::time_point webDownUntil{};
    // A network write that moves the camera: it keeps serving its old settings for restartAfter, then
    // restarts and answers nothing for restartTime.
    std::chrono::milliseconds restartAfter{0};
    std::chrono::milliseconds restartTime{0};
    std::optional<SimNetworkChange> networkChange;
};
inline constexpr int kWebClose = -1;  // closes without an answer
inline constexpr int kWebHang = -2;   // reads the request and never answers

// The HTTP port a camera reports in its answers.
inline int SimHttpPort(const SimCamera& c) {
    return c.httpPort ? c.httpPort : c.port;
}

// All cameras of one camsim process; modules lock `lock` before reading or changing a camera.
struct SimWorld {
    std::mutex lock;
    std::vector<SimCamera> cameras;
    // Interfaces besides loopback on which the LAN search and discovery responders hear and answer
    // (names; empty: loopback only, so a trial never answers on a real network by accident).
    std::vector<std::string> lanInterfaces;
    bool verbose = true;  // print what happens, so a user can follow it
    // A client session that sends nothing for this long ends (clients send keep-alives).
    int idleLimitMs = 30000;
    // What the cameras' HTTP side answers besides its start page; modules add routes before serving.
    CSimHttpRoutes http;
};

class ISimModule {
  public:
    virtual ~ISimModule() = default;
    virtual const char* Name() const = 0;
    virtual bool Start(SimWorld* world) = 0;
    virtual void Stop() = 0;
    // A control command ("alarm 0 1", "drop 2", ...); true when this module took it.
    virtual bool Command(const std::vector<std::string>& args, std::string* reply) {
        (void)args;
        (void)reply;
        return false;
    }
};
