/*
 * Reads quoted values from a camera's answers into control values and builds the set request from
 * them. Four WEP keys are held in slots: selecting a slot copies its key into both edit values,
 * and building a WEP request stores the edited key back. J3ApClick expects the scan that J3ApList
 * listed, since both find an entry by index.
 */
#include "finder/wifi_j3_logic.h"

#include <algorithm>

#include "finder/cam_http.h"
#include "finder/helpers.h"

namespace {

constexpr int kMaxAccessPoints = 256;

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The trailing space belongs to the name looked up, as in "essid[0] ".
std::string Indexed(const char* name, int i) {
    return std::string(name) + "[" + std::to_string(i) + "] ";
}

}  // namespace

// Takes the text between the first two quotes, so x"abc"y gives abc; a missing quote gives an
// empty string.
std::string QuotedPart(std::string_view value) {
    size_t a = value.find('"');
    if (a == std::string_view::npos) return {};
    size_t b = value.find('"', a + 1);
    if (b == std::string_view::npos) return {};
    return std::string(value.substr(a + 1, b - a - 1));
}

void J3SelectSlot(int slot, TJ3WifiControls* c) {
    c->keySlot = slot >= 0 && slot <= 3 ? slot : -1;
    // With no slot the key and its confirmation keep what they held.
    if (c->keySlot < 0) return;
    c->key = c->confirmKey = c->slotKeys[c->keySlot];
}

void LoadJ3WifiAttributes(const CVarList& v, TJ3WifiControls* c) {
    for (int k = 0; k < 4; ++k) c->slotKeys[k] = QuotedPart(v.Value("wkd" + std::to_string(k + 1) + " "));
    c->ssid = QuotedPart(v.Value("ssid "));
    c->linkMode = Has(v.Value("wkmode "), "Ad-Hoc") ? 1 : 0;
    // The camera counts slots from 1, so "2" selects slot 1 here; a missing value gives -1, no
    // slot. The slot keys must already be loaded, because selecting copies from them.
    J3SelectSlot(ParseDecimal(QuotedPart(v.Value("wepid ")), 0) - 1, c);
    c->pwdFormat = Has(v.Value("wpatype "), "AES") ? 1 : 0;
    int mode = ParseDecimal(QuotedPart(v.Value("wifistatus ")), 0);
    c->safeMode = mode >= 0 && mode <= 4 ? mode : -1;
    c->keyType = Has(v.Value("wktype "), "1") ? 1 : 0;
}

TJ3Rows J3RowsFor(int safeMode) {
    if (safeMode == 1 || safeMode == 2) return {true, true, true, true, false};
    if (safeMode == 3 || safeMode == 4) return {false, false, true, true, true};
    return {};
}

std::vector<std::string> J3ApList(const CVarList& scan) {
    std::vector<std::string> list;
    int n = ParseDecimal(QuotedPart(scan.Value("access_points ")), 9999);
    if (n == 9999 || n <= 0) return list;
    n = std::min(n, kMaxAccessPoints);
    for (int i = 0; i < n; ++i) list.push_back(QuotedPart(scan.Value(Indexed("essid", i))));
    return list;
}

void J3ApClick(const CVarList& scan, int i, TJ3WifiControls* c) {
    c->ssid = QuotedPart(scan.Value(Indexed("essid", i)));
    const std::string enc = scan.Value(Indexed("enc", i));
    if (Has(enc, "WEP"))
        c->safeMode = 2;
    else if (Has(enc, "TKIP"))
        c->pwdFormat = 0;
    else if (Has(enc, "AES"))
        c->pwdFormat = 1;
    else if (Has(enc, "NONE"))
        c->safeMode = 0;
    const std::string auth = scan.Value(Indexed("auth", i));
    // Tested before plain "WPA", which the longer text also contains. Either match overrides a
    // mode set from the encryption.
    if (Has(auth, "WPA2-PSK"))
        c->safeMode = 4;
    else if (Has(auth, "WPA"))
        c->safeMode = 3;
}

TJ3SetRefusal J3WifiSetPath(TJ3WifiControls* c, const TJ3FallbackNet& fallback, std::string* path) {
    if (c->safeMode < 0 || c->safeMode > 4) return TJ3SetRefusal::BadValue;
    CCamQuery q("/cgi-bin/hi3510/param.cgi?cmd=setwirelessattr&-wf_ssid=");
    if (c->safeMode == 0) {
        // Mode 0 sends the fallback network's name and key instead of the values in the controls.
        q.Val(fallback.ssid)
            .Lit("&-wf_enable=1&-wf_auth=3&-wf_key=")
            .Val(fallback.key)
            .Lit("&-wf_enc=0&-wf_mode=0");
    } else {
        if (c->key != c->confirmKey) return TJ3SetRefusal::KeyMismatch;
        const bool wep = c->safeMode == 1 || c->safeMode == 2;
        // Remembers the key for its slot, so selecting the slot again brings it back. This happens
        // even if the request is refused below.
        if (wep && c->keySlot >= 0) c->slotKeys[c->keySlot] = c->key;
        // Both WEP modes send 1; modes 3 and 4 send 2 and 3.
        const int auth = wep ? 1 : c->safeMode - 1;
        q.Val(c->ssid).Lit("&-wf_enable=1&-wf_auth=" + std::to_string(auth) + "&-wf_key=").Val(c->key);
        q.Lit("&-wf_enc=" + std::to_string(c->pwdFormat) + "&-wf_mode=0");
    }
    // On a refusal the caller's path is left untouched.
    if (!q.Ok()) return TJ3SetRefusal::BadValue;
    *path = q.Text();
    return TJ3SetRefusal::None;
}
