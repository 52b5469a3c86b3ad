#pragma once
// The J3 WiFi dialog without its widgets: the on/off line and attribute answer into control values,
// the scan answer into the list, a list click, and the controls into the set request.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "finder/cam_answers.h"

struct TJ3WifiControls {
    int wifiOn = -1;  // 1 on, 0 off, -1 neither radio checked yet
    std::string ssid;
    int linkMode = 1;
    int safeMode = 0;  // "NONE", "WEP64", "WEB128", "WPA-PSK", "WPA2-PSK"
    int pwdFormat = 0;
    int keyType = 0;
    int keySlot = 0;  // -1: no selection
    std::string key, confirmKey;
    std::array<std::string, 4> slotKeys;  // the WEP keys remembered per slot
};

// The network the "NONE" choice sends the camera to (a setting; these are the cameras' defaults).
struct TJ3FallbackNet {
    std::string ssid = "tovrel";
    std::string key = "804317";
};

// The text between the first and second double quote; empty without both.
std::string QuotedPart(std::string_view value);

// A line holding a "1" anywhere reads as on.
inline bool J3WifiOn(std::string_view line) {
    return line.find('1') != std::string_view::npos;
}
void LoadJ3WifiAttributes(const CVarList& answer, TJ3WifiControls* c);
// Chooses a key slot: both key edits show the slot's remembered key (no selection keeps them).
void J3SelectSlot(int slot, TJ3WifiControls* c);

struct TJ3Rows {
    bool keyType = false, keySlot = false, key = false, confirmKey = false, pwdFormat = false;
};
TJ3Rows J3RowsFor(int safeMode);

// SSIDs of a scan; empty when "access_points" is not a quoted positive number below 9999; at most 256.
std::vector<std::string> J3ApList(const CVarList& scan);
void J3ApClick(const CVarList& scan, int index, TJ3WifiControls* c);

enum class TJ3SetRefusal { None, KeyMismatch, BadValue };
// The path and query of the set request. WEP stores the key in its slot first. Refuses a key that
// differs from its confirmation, and values holding CR, LF or NUL.
TJ3SetRefusal J3WifiSetPath(TJ3WifiControls* c, const TJ3FallbackNet& fallback, std::string* path);
