#pragma once
// camsim's LAN search responder: answers searches for every simulated camera and applies network
// settings sent to one of them (after checking its account).
#include <memory>
#include <string>

#include "tools/camsim/sim_module.h"

std::unique_ptr<ISimModule> CreateLanSearchModule();
// The same on another group or port (trials and tests). It answers on loopback and on
// SimWorld::lanInterfaces.
std::unique_ptr<ISimModule> CreateLanSearchModule(const std::string& group, int port);
