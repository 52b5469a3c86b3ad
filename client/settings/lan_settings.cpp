/*
 * Reads the LAN search options and the default camera account from an ini file, passing the
 * structs' own initial values as the fallbacks for group, port, user and password.
 */
#include "client/settings/lan_settings.h"

#include "platform/app_folder.h"
#include "platform/profile.h"

std::string SettingsConfigPath(const std::string& configured) {
    return configured.empty() ? AppFile("Config.ini") : configured;
}

LanSearchSettings ReadLanSearchSettings(const std::string& configPath) {
    const CProfileFile ini(configPath);
    LanSearchSettings s;
    s.group = ini.GetString("LANSEARCH", "Group", s.group, 16);
    const int port = ini.GetInt("LANSEARCH", "Port", s.port);
    // A port out of range, such as 0 or 70000, leaves the initial 8002 in place.
    if (port >= 1 && port <= 65535) s.port = port;
    s.iface = ini.GetString("LANSEARCH", "Interface", "", 16);
    return s;
}

CameraAccount ReadDefaultCameraAccount(const std::string& configPath) {
    const CProfileFile ini(configPath);
    CameraAccount a;
    a.user = ini.GetString("CAMERA", "DefaultUser", a.user, 32);
    a.password = ini.GetString("CAMERA", "DefaultPassword", a.password, 32);
    return a;
}
