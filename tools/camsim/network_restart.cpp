#include "tools/camsim/network_restart.h"

namespace {
void Run(SimCamera& c, const SimNetworkChange& n) {
    c.ip = n.ip;
    c.mask = n.mask;
    c.gateway = n.gateway;
    c.dns = n.dns;
    c.dns2 = n.dns2;
    c.dhcp = n.dhcp;
    c.httpPort = n.httpPort;
}
}  // namespace

SimNetworkChange NextNetwork(const SimCamera& c) {
    if (c.networkChange) return *c.networkChange;
    SimNetworkChange n;
    n.ip = c.ip;
    n.mask = c.mask;
    n.gateway = c.gateway;
    n.dns = c.dns;
    n.dns2 = c.dns2;
    n.dhcp = c.dhcp;
    n.httpPort = c.httpPort;
    return n;
}

void TakeNetwork(SimCamera& c, SimNetworkChange next, std::chrono::steady_clock::time_point now) {
    if (c.networkChange) {
        next.restartAt = c.networkChange->restartAt;
        next.upAt = c.networkChange->upAt;
        c.networkChange = next;
        return;
    }
    const bool moves = next.ip != c.ip || (next.httpPort ? next.httpPort : c.port) != SimHttpPort(c);
    if (!moves || (c.restartAfter.count() == 0 && c.restartTime.count() == 0)) {
        Run(c, next);
        return;
    }
    next.restartAt = now + c.restartAfter;
    next.upAt = next.restartAt + c.restartTime;
    c.networkChange = next;
}

bool Restarting(const SimCamera& c, std::chrono::steady_clock::time_point now) {
    return c.networkChange && now >= c.networkChange->restartAt && now < c.networkChange->upAt;
}

bool FinishRestart(SimCamera& c, std::chrono::steady_clock::time_point now) {
    if (!c.networkChange || now < c.networkChange->upAt) return false;
    Run(c, *c.networkChange);
    c.networkChange.reset();
    return true;
}
