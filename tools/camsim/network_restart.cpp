/*
 * Holds a change that moves a camera in its networkChange, and copies it over the running settings
 * once upAt has passed. With restartAfter 5 s and restartTime 20 s, a change taken at second 100
 * leaves the camera serving until 105 and silent until 125; the next FinishRestart then moves it.
 */
#include "tools/camsim/network_restart.h"

namespace {
// The network settings, from a camera to a waiting change or back: both name them alike.
template <class To, class From>
void CopyNetwork(To& to, const From& from) {
    to.ip = from.ip;
    to.mask = from.mask;
    to.gateway = from.gateway;
    to.dns = from.dns;
    to.dns2 = from.dns2;
    to.dhcp = from.dhcp;
    to.httpPort = from.httpPort;
}
}  // namespace

SimNetworkChange NextNetwork(const SimCamera& c) {
    if (c.networkChange) return *c.networkChange;
    SimNetworkChange n;
    CopyNetwork(n, c);
    return n;
}

void TakeNetwork(SimCamera& c, SimNetworkChange next, std::chrono::steady_clock::time_point now) {
    if (c.networkChange) {
        next.restartAt = c.networkChange->restartAt;
        next.upAt = c.networkChange->upAt;
        c.networkChange = next;
        return;
    }
    // A new httpPort of 0 counts as the camera's own port: with c.port 8000, 0 and 8000 compare
    // alike.
    const bool moves = next.ip != c.ip || (next.httpPort ? next.httpPort : c.port) != SimHttpPort(c);
    if (!moves || (c.restartAfter.count() == 0 && c.restartTime.count() == 0)) {
        CopyNetwork(c, next);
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
    CopyNetwork(c, *c.networkChange);
    c.networkChange.reset();
    return true;
}
