#pragma once
// Options of the device page read from "Config.ini": the LAN search's multicast group, port and interface
// ([LANSEARCH] Group, Port, Interface) and the account given to cameras added from the search ([CAMERA]
// DefaultUser, DefaultPassword).
#include <string>

struct LanSearchSettings {
    std::string group = "239.255.255.250";
    int port = 8002;
    std::string iface;  // empty: the library's default (PLOVEN_INTERFACE, else the system's choice)
};
struct CameraAccount {
    std::string user = "admin";
    std::string password = "qorbe";
};

// `configured` when one is given (a settings context's), else "Config.ini" in the program folder.
std::string SettingsConfigPath(const std::string& configured = {});
LanSearchSettings ReadLanSearchSettings(const std::string& configPath);
CameraAccount ReadDefaultCameraAccount(const std::string& configPath);
