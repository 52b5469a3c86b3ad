#pragma once
// How a camera takes network settings. Settings that keep its address and port run at once. Settings
// that move it are answered, and the camera goes on serving where it is, with the settings it runs,
// until it restarts; while it restarts it answers nothing (no connection, no LAN search); then it serves
// at its new place. Every function is called under the world's lock.
#include <chrono>

#include "tools/camsim/sim_module.h"

// The settings a new write starts from: those still waiting for the restart, else those running.
SimNetworkChange NextNetwork(const SimCamera& camera);
// Takes `next`: at once when it keeps the camera's address and port (or the camera restarts in no
// time), else at the restart; a write while one waits joins it and keeps its time.
void TakeNetwork(SimCamera& camera, SimNetworkChange next, std::chrono::steady_clock::time_point now);
// Whether the camera is restarting: silent to every search and connection.
bool Restarting(const SimCamera& camera, std::chrono::steady_clock::time_point now);
// Runs the waiting settings once the restart is over; true when it did. Whoever reads what the camera
// runs calls it first.
bool FinishRestart(SimCamera& camera, std::chrono::steady_clock::time_point now);
