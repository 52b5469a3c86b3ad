#pragma once
// camsim's DDNS service: the account update, the account check, the online and the authorisation
// queries, answered from the cameras' DDNS accounts (machine number and password). It also serves
// as the finder's DDNS proxy: a request in absolute form for a camera's outer address
// ("http://<machine number>.<domain>/") gets that camera's page while it is online.
// Commands: "ddns <camera|all> online|offline|expired|noauth|noid|disabled|hang|close|status N"
// and "web <camera|all> ok|close|hang|status N" for the cameras' own web pages.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/camsim/sim_http.h"
#include "tools/camsim/sim_module.h"

class CDdnsModule : public ISimModule {
  public:
    // port 0: any free port (see Port); the service listens on 127.0.0.1 only.
    explicit CDdnsModule(uint16_t port);
    ~CDdnsModule() override;
    const char* Name() const override { return "ddns"; }
    bool Start(SimWorld* world) override;
    void Stop() override;
    bool Command(const std::vector<std::string>& args, std::string* reply) override;
    uint16_t Port() const { return m_listener.Port(); }

    // An account or service state; the names are the commands'.
    enum class TState { Online, Offline, Expired, NoAuth, NoId, Disabled, Hang, Close, Status };

  private:
    struct State {
        TState state = TState::Online;
        int status = 0;
    };
    void Serve(int fd);
    State StateOf(int camera);  // the camera's own state, else the service's

    uint16_t m_port;
    SimWorld* m_world = nullptr;
    std::atomic<bool> m_stop{false};  // raised for the serving threads at Stop
    std::mutex m_lock;                // m_states
    std::map<int, State> m_states;    // -1: the whole service
    CSimTcpListener m_listener;       // last: its threads end before the members they use go
};

// The query value of a name, percent-decoded ("+" stays a plus); "" when absent.
std::string SimQueryValue(const std::string& query, const std::string& name);
