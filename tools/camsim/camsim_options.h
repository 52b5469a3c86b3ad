#pragma once
// camsim's command line and the cameras it makes from it.
#include <string>
#include <vector>

#include "tools/camsim/sim_module.h"

struct SimOptions {
    int cameras = 1;
    int basePort = 37777;  // camera i listens on basePort + i; 0: any free port
    // Per-camera values as comma lists: camera i takes item i, the last item repeats.
    std::vector<std::string> users{"admin"};
    std::vector<std::string> passwords{"qorbe"};  // the account the client gives a camera it adds
    std::vector<std::string> models{"IPCAM-720P"};
    std::vector<std::string> names;
    std::vector<int> channels{1};
    std::string address = "127.0.0.11";  // camera i serves on this address + i
    bool sharedAddress = false;          // every camera on `address` (127.0.0.1 unless given)
    bool addressGiven = false;
    std::vector<std::string> lanInterfaces;  // answer LAN searches there too, not only on loopback
    std::string controlPath;                 // empty: camsim.sock in the runtime folder
    int alarmEvery = 0;                      // seconds, 0 = no scheduled alarms
    int idleLimit = 30;                      // seconds a client may send nothing before its session ends
    // After network settings that move it: seconds a camera goes on serving where it was, then seconds
    // it answers nothing while it restarts.
    int restartAfter = 3;
    int restartTime = 4;
    bool quiet = false;
    bool lanResponders = true;  // --no-lan: no LAN search and discovery answers (tests that share a host)
    std::string send;           // client mode: send this command to a running camsim and print the answer
    int ddnsPort = 0;           // the DDNS service's port on 127.0.0.1; 0: no service
    std::string ddnsPassword = "ddnspass";  // every camera's DDNS password
    // Beside a finder on the same host: G and J7 answers to the port each search came from, J3 answers
    // to this host and port (empty: the group).
    bool replyToSender = false;
    std::string j3ReplyHost;
    int j3ReplyPort = 0;
    int j3Port = 0;  // J3 searches on this port without the group (0: the group's port 8002)
    bool help = false;
};

// False with *error set on a bad command line.
bool ParseSimOptions(int argc, char** argv, SimOptions* options, std::string* error);
const char* SimUsage();
// Fills world->cameras from the options.
void BuildSimWorld(const SimOptions& options, SimWorld* world);
