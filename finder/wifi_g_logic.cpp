/*
 * Fills WiFi control values from a camera's named answers and builds the set request from them,
 * for two camera kinds that differ in names and paths. A click reads the same scan answer that
 * GApList listed, by the same index, so the two must be given the same scan and the same j6 flag.
 * WEP is security mode 1, and it decides which fields are loaded, shown and sent.
 */
#include "finder/wifi_g_logic.h"

#include "finder/helpers.h"

namespace {

// The J6 name ends in a space, which is part of the lookup key: "ap_ssid[0] " against
// "ap_ssid[0]".
std::string SsidName(int i, bool j6) {
    return "ap_ssid[" + std::to_string(i) + (j6 ? "] " : "]");
}

}  // namespace

TGWifiRows GWifiRowsFor(int secMode) {
    if (secMode == 0) return {false, false};
    if (secMode == 1) return {true, false};
    return {false, true};
}

TGWifiRows LoadGWifiSettings(const CVarList& v, TGWifiControls* c) {
    const std::string encrypt = v.Value("wifi_encrypt");
    c->secMode = ParseDecimal(encrypt, 0);
    c->sharedKey = StripEnds(v.Value("wifi_wpa_psk"));
    c->netType = v.Value("wifi_mode") == "0" ? 0 : 1;
    // Only ever switches the flag on; any other value leaves what the caller had.
    if (v.Value("wifi_enable") == "1") c->useWifi = true;
    c->ssid = StripEnds(v.Value("wifi_ssid"));
    // Without WEP the function ends here, so the key fields keep their former values.
    if (encrypt != "1") return {false, true};
    c->authType = ParseDecimal(v.Value("wifi_authtype"), 0);
    c->keyFormat = ParseDecimal(v.Value("wifi_keyformat"), 0);
    c->defKey = ParseDecimal(v.Value("wifi_defkey"), 0);
    for (int k = 0; k < 4; ++k) {
        const std::string n = "wifi_key" + std::to_string(k + 1);
        c->keys[k] = StripEnds(v.Value(n));
        c->keyBits[k] = ParseDecimal(v.Value(n + "_bits"), 0);
    }
    return {true, false};
}

std::vector<std::string> GApList(const CVarList& scan, bool j6) {
    std::vector<std::string> list;
    int n = ParseDecimal(scan.Value("ap_number"), 9999);
    // 9999 is the fallback for an unreadable count, so a real count of 9999 also gives an empty
    // list.
    if (n == 9999 || n < 1) return list;
    n = std::min(n, kMaxAccessPoints);
    for (int i = 0; i < n; ++i) list.push_back(StripEnds(scan.Value(SsidName(i, j6))));
    return list;
}

void GApClick(const CVarList& scan, int i, bool j6, TGWifiControls* c) {
    // J6 cameras quote their SSIDs like G ones, so both take the value less its quotes.
    const std::string ssid = scan.Value(SsidName(i, j6));
    // An entry without an SSID leaves the name and the WiFi flag alone, while network type and
    // security are still taken from it.
    if (!ssid.empty()) {
        c->ssid = StripEnds(ssid);
        c->useWifi = true;
    }
    const std::string mode = scan.Value("ap_mode[" + std::to_string(i) + "]");
    c->netType = mode == "0" ? 0 : mode == "1" ? 1 : -1;
    c->secMode = ParseDecimal(scan.Value("ap_security[" + std::to_string(i) + "]"), 0);
}

std::optional<std::string> GWifiSetPath(const TGWifiControls& c, bool j6, const TCamTarget& a) {
    CCamQuery q(j6 ? "/cgi-bin/set_wifi.cgi?" : "/set_wifi.cgi?");
    q.Lit("enable=1&ssid=").Val(c.ssid).Lit("&encrypt=" + std::to_string(c.secMode));
    if (c.secMode == 1) {
        q.Lit("&defkey=" + std::to_string(c.defKey));
        for (int k = 0; k < 4; ++k) q.Lit("&key" + std::to_string(k + 1) + "=").Val(c.keys[k]);
        q.Lit("&authtype=" + std::to_string(c.authType) + "&keyformat=" + std::to_string(c.keyFormat));
        for (int k = 0; k < 4; ++k)
            q.Lit("&key" + std::to_string(k + 1) + "_bits=" + std::to_string(c.keyBits[k]));
        q.Lit("&channel=5&mode=0&wpa_psk=");
    } else {
        // Outside WEP the key parameters are still named but left blank, and only the shared key
        // carries a value.
        q.Lit(
             "&defkey=&key1=&key2=&key3=&key4=&authtype=&keyformat=&key1_bits=&key2_bits=&key3_bits=&key4_"
             "bits="
             "&channel=5&mode=0&wpa_psk=")
            .Val(c.sharedKey);
    }
    // The account goes in the query under names that depend on the camera kind.
    if (j6)
        q.Lit("&loginuse=").Val(a.user).Lit("&loginpas=").Val(a.password);
    else
        q.Lit("&user=").Val(a.user).Lit("&pwd=").Val(a.password);
    if (!q.Ok()) return std::nullopt;
    return q.Text();
}
