#pragma once
// A camera's wireless interface as camsim keeps it, and how each family writes it: the G and J6
// variable lists (encrypt 0-5), the J3 lists (wifistatus 0-4, quoted values) and the G2 documents
// (auth 0/1/2/5, encry 0-3).
#include <array>
#include <string>
#include <vector>

enum class TSimSecurity { None, Wep, Wpa, Wpa2 };

struct SimAccessPoint {
    std::string ssid;
    int channel = 6;
    TSimSecurity security = TSimSecurity::Wpa2;
    bool aes = true;
    int signal = 70;
    bool adhoc = false;
};

struct SimWifiState {
    bool enabled = true;
    std::string ssid = "Office";
    bool adhoc = false;
    TSimSecurity security = TSimSecurity::Wpa2;
    bool aes = true;  // the WPA cipher (TKIP otherwise)
    std::string wpaKey = "office-key";
    int wepAuth = 0, wepFormat = 0, wepKeyIndex = 0;  // open/shared, hex/ascii, key 1-4 as 0-3
    std::array<std::string, 4> wepKeys;
    std::array<int, 4> wepBits{};  // 0: 64 bits, 1: 128 bits
    int channel = 6, rate = 0, wifiType = 0;
    std::string country = "2";
    std::vector<SimAccessPoint> aps{{"Office", 6, TSimSecurity::Wpa2, true, 82, false},
                                    {"Lab 2", 11, TSimSecurity::Wpa, false, 64, false},
                                    {"Guest", 1, TSimSecurity::None, false, 40, false},
                                    {"Old Cam", 3, TSimSecurity::Wep, false, 25, true}};
};

// G and J6: "wifi_encrypt" and "ap_security" codes.
int GEncryptCode(TSimSecurity s, bool aes);
void FromGEncryptCode(int code, SimWifiState* st);
// A short line for the log: SSID, security, channel (never a key).
std::string DescribeWifi(const SimWifiState& st);

// The answer bodies, one variable or element per line, lines ended by CR LF.
std::string GParamsBody(const SimWifiState& st, const std::string& alias);
std::string GScanBody(const SimWifiState& st, bool j6);  // J6 writes "ap_ssid[i] =" with a blank
std::string J3OnOffLine(const SimWifiState& st);
std::string J3AttrBody(const SimWifiState& st);
std::string J3ScanBody(const SimWifiState& st);
std::string G2SettingsBody(const SimWifiState& st);
std::string G2AccessPointBody(const SimWifiState& st);  // access points separated by a bare LF
