#pragma once
// The G and J6 WiFi dialog without its widgets: the settings answer into control values, the scan
// answer into the list, a list click, and the controls into the set request.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "finder/cam_answers.h"
#include "finder/cam_http.h"

constexpr int kMaxAccessPoints = 256;

struct TGWifiControls {
    bool useWifi = false;
    std::string ssid;
    int netType = 0;  // -1: no selection
    int secMode = 0;  // 0 None, 1 WEP, 2..5 the WPA modes
    std::string sharedKey;
    int authType = 0, keyFormat = 0, defKey = 0;
    std::array<std::string, 4> keys;
    std::array<int, 4> keyBits{};
};

// Which rows show: the WEP panel and the shared-key row.
struct TGWifiRows {
    bool wepPanel = true;
    bool sharedKey = true;
};

// Fills the controls from a settings answer; a missing or non-numeric integer reads as 0 and the
// rest still loads. Loading hides only what WEP hides: the shared-key row stays for "None".
TGWifiRows LoadGWifiSettings(const CVarList& answer, TGWifiControls* c);
// Rows after the security mode was chosen by the user.
TGWifiRows GWifiRowsFor(int secMode);

// SSIDs of a scan answer; empty for an "ap_number" below 1, 9999 or not a number; at most 256.
std::vector<std::string> GApList(const CVarList& scan, bool j6);
// A click on list entry `index`: SSID (when the answer holds one), network type and security.
void GApClick(const CVarList& scan, int index, bool j6, TGWifiControls* c);

// "/set_wifi.cgi?..." (G) or "/cgi-bin/set_wifi.cgi?..." (J6); nullopt when a value holds CR, LF or NUL.
std::optional<std::string> GWifiSetPath(const TGWifiControls& c, bool j6, const TCamTarget& account);
