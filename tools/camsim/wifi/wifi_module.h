#pragma once
// The cameras' web pages that the finder's WiFi tools ask for, for every camera and every family
// (paths and account forms tell the families apart): G pages with the account in the query, J6
// pages under "/cgi-bin/" with "loginuse"/"loginpas" or a Basic account, J3 and G2 pages with a
// Basic account. Each camera keeps its own wireless settings and list of access points; a restart
// leaves its web side silent for a few seconds; an alias renames it.
// Commands: "wifi <camera|all> show", "wifi <camera|all> ap add SSID [channel] [none|wep|wpa|wpa2]
// [tkip|aes]", "wifi <camera|all> ap remove SSID", "wifi <camera|all> ap clear",
// "wifi <camera|all> answer normal|version|extraline|garbage|hang|close".
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/camsim/sim_module.h"
#include "tools/camsim/wifi/wifi_state.h"

class CWifiModule : public ISimModule {
  public:
    // How the raw pages answer: as the cameras do, with the other HTTP version, one header line
    // more, or bytes that are no HTTP at all.
    enum class TQuirk { Normal, OtherVersion, ExtraLine, Garbage };

    explicit CWifiModule(int restartSeconds = 4) : m_restartSeconds(restartSeconds) {}
    const char* Name() const override { return "wifi"; }
    bool Start(SimWorld* world) override;
    void Stop() override {}
    bool Command(const std::vector<std::string>& args, std::string* reply) override;

    // A copy of a camera's state (tests).
    SimWifiState State(int camera);

  private:
    struct Camera {
        SimWifiState wifi;
        TQuirk quirk = TQuirk::Normal;
    };
    Camera& At(int camera);  // m_lock held
    void Log(const std::string& line) const;
    // The raw answer bytes: status line (the quirk may change its version), header lines, the empty
    // line and the body.
    std::string Raw(int camera, const std::string& status, const std::vector<std::string>& headers,
                    const std::string& body);
    void Restart(SimCamera& cam);
    // Changes a camera's settings and prints the result (never a key).
    void Update(int camera, const std::function<void(SimWifiState&)>& change);

    SimWorld* m_world = nullptr;
    int m_restartSeconds;
    std::mutex m_lock;  // m_cameras (handlers run under the world's lock, commands do not)
    std::map<int, Camera> m_cameras;
};
