#pragma once
// The G2 WiFi dialog without its widgets: the settings document into control values, the
// access-point text into the list, a list click, and the controls into the set request.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The encryption list the form starts with, and shows again with "Open System": its index is the code.
inline const std::vector<std::string>& G2OwnEncItems() {
    static const std::vector<std::string> items{"None", "Wep", "TKIP", "AES"};
    return items;
}

struct TG2WifiControls {
    int network = 0, wifiType = 0, rate = 0;
    int channel = -1;  // index into "1".."13"; -1: no selection
    std::string ssid;
    int authType = 0;  // "Open System", "Wep", "WPA-PSK", "WPA2-PSK"; -1: no selection
    std::vector<std::string> encItems = G2OwnEncItems();
    int encType = 0;
    int keyNumber = 0;
    std::array<std::string, 4> webKeys;
    std::string wpaKey;
    std::string country = "2";  // not shown; sent back as read
};

// What `cbbauthtypeChange` shows for an authentication index, and sets in the encryption list.
// "Open System" hides the encryption row and brings back the form's own list at "None": another
// authentication's list would leave an open network's line nothing to match, and the hidden row would
// send a cipher nobody sees.
struct TG2AuthRows {
    bool encRow = false, keyNumberRow = false, wpaKeyRow = false;
};
TG2AuthRows G2AuthChange(TG2WifiControls* c);

// Fills the controls from the children of the settings document; defaults where values are
// missing or not numbers.
void LoadG2WifiSettings(const std::map<std::string, std::string>& fields, TG2WifiControls* c);

// One line per access point, TABs made "|"; a trailing line break adds nothing; at most 256.
// Empty text: nullopt (the list stays as it is).
std::optional<std::vector<std::string>> G2ApLines(const std::string& apText);
// The list entry of a line: the part before its first "|".
std::string G2ApName(const std::string& line);
// A click on an entry: SSID, channel, authentication (setting the encryption list as choosing it
// does) and then, when a "|" follows it, the encryption from that list.
void G2ApClick(const std::string& line, TG2WifiControls* c);

// Whether the authentication and the encryption are items of their lists (a value the camera sent
// that the lists lack leaves no selection, and no code may stand for it).
bool G2WifiSecurityChosen(const TG2WifiControls& c);
// "/cgi-bin/wireless.cgi?network=...": nullopt until a channel, an authentication and an encryption
// are chosen, or when a value holds CR, LF or NUL.
std::optional<std::string> G2WifiSetPath(const TG2WifiControls& c);
