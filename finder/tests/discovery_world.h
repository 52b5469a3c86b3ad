#pragma once
// camsim's discovery responders as the finder's tests play them: cameras on 127.0.0.11 and up, every
// family's responder on a loopback port of the system's choice, and the finder's families pointed there.
#include <string>

#include "finder/finder_settings.h"
#include "tools/camsim/discovery/discovery_modules.h"

// Camera `i` of the tests' world (its ports are the caller's).
inline SimCamera DiscoveryCamera(int i) {
    SimCamera c;
    c.index = i;
    c.model = "SIM";
    c.name = "cam " + std::to_string(i);
    c.ip = "127.0.0." + std::to_string(11 + i);
    c.gateway = "127.0.0.1";
    c.mask = "255.0.0.0";
    c.password = "secret";
    c.mac = "02:00:00:00:00:0" + std::to_string(i);
    return c;
}

// Every responder on loopback; G and J7 answer to the port each search came from.
inline DiscoverySimSettings LoopbackDiscoverySim() {
    DiscoverySimSettings sim;
    sim.gPort = sim.g2Port = sim.j3Port = sim.j6Port = sim.j7Port = 0;
    sim.j3Group = sim.j3ReplyHost = "127.0.0.1";
    sim.g2ReplyPort = sim.j3ReplyPort = 0;
    sim.gReplyPort = sim.j7ReplyPort = 0;
    return sim;
}

// Points every family's search at the responders (the reply ports stay the caller's).
inline void PointFinderAt(const CDiscoveryResponders& responders, TFinderSettings* s) {
    s->g = {0, "127.0.0.1", responders.Port(TSimFamily::G)};
    s->g2 = {0, "127.0.0.1", responders.Port(TSimFamily::G2)};
    s->j3 = {0, "127.0.0.1", responders.Port(TSimFamily::J3)};
    s->j3ListenGroup = "127.0.0.1";
    s->j6 = {0, "127.0.0.1", responders.Port(TSimFamily::J6)};
    s->j7 = {0, "127.0.0.1", responders.Port(TSimFamily::J7)};
}

// The two cameras of the namespace tests, as camsim makes them: 127.0.0.11 and 127.0.0.12.
inline void TwoCameras(SimWorld* world) {
    world->verbose = false;
    for (int i = 0; i < 2; ++i) {
        SimCamera c;
        c.index = i;
        c.name = "ns " + std::to_string(i);
        c.ip = "127.0.0." + std::to_string(11 + i);
        c.port = 37777 + i;
        c.mac = "02:00:00:00:01:0" + std::to_string(i);
        c.password = "secret";
        world->cameras.push_back(c);
    }
}
