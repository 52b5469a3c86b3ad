/*
 * Translates between the camera's numeric wireless codes and list indexes, in both directions.
 * Loading, or a click on an access-point line, fills the control values, and G2WifiSetPath turns
 * them back into codes. G2AuthChange sits in the middle: it replaces the encryption list and
 * resets its index, so callers run it before they set an encryption of their own. An index of -1
 * means no selection, and the request is refused while channel, authentication or encryption has
 * none.
 */
#include "finder/wifi_g2_logic.h"

#include <strings.h>

#include "finder/cam_http.h"
#include "finder/helpers.h"

namespace {

constexpr int kMaxLines = 256;
const char* const kAuthItems[] = {"Open System", "Wep", "WPA-PSK", "WPA2-PSK"};

std::string Field(const std::map<std::string, std::string>& f, const char* name) {
    auto it = f.find(name);
    return it == f.end() ? std::string() : it->second;
}

// The first match wins; -1 when nothing matches, which the controls take as no selection.
int IndexOfCaseBlind(const std::vector<std::string>& items, const std::string& text) {
    for (size_t i = 0; i < items.size(); ++i)
        if (strcasecmp(items[i].c_str(), text.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// Empty parts are kept, so positions stay fixed: "a||b" gives three. There is at least one part
// even for an empty line, which lets G2ApClick read f[0] unchecked.
std::vector<std::string> SplitBars(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = line.find('|'); at != std::string::npos; at = line.find('|', start)) {
        parts.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

}  // namespace

TG2AuthRows G2AuthChange(TG2WifiControls* c) {
    switch (c->authType) {
        case 0:
            c->encItems = G2OwnEncItems();
            c->encType = 0;
            return {false, false, false};
        case 1:
            c->encItems = {"None", "Wep"};
            c->encType = 0;
            return {true, true, false};
        case 2:
            c->encItems = {"TKIP", "AES"};
            c->encType = 0;
            return {true, false, true};
        case 3:
            c->encItems = {"NONE", "WEP", "TKIP", "AES"};
            // Index 2 is TKIP in this four-item list; the two-item WPA-PSK list has it at 0.
            c->encType = 2;
            return {true, false, true};
        default:
            // With no known authentication every row shows, and the encryption list and index stay
            // as they were.
            return {true, true, true};
    }
}

void LoadG2WifiSettings(const std::map<std::string, std::string>& f, TG2WifiControls* c) {
    c->network = ParseDecimal(Field(f, "network"), 0);
    c->wifiType = ParseDecimal(Field(f, "mode"), 0);
    c->rate = ParseDecimal(Field(f, "rate"), 0);
    int ch = ParseDecimal(Field(f, "channel"), 0);
    // Channel 6 becomes index 5; a missing or out-of-range channel becomes no selection.
    c->channel = ch >= 1 && ch <= 13 ? ch - 1 : -1;
    c->ssid = Field(f, "ssid");
    const std::string auth = Field(f, "auth");
    // The camera's code 5 is the fourth list entry, index 3; G2WifiSetPath turns it back into 5.
    int a = auth == "5" ? 3 : ParseDecimal(auth, 0);
    c->authType = a >= 0 && a <= 3 ? a : -1;
    // Must come before the encryption is read, since it resets encType and supplies the list that
    // the range check below measures against.
    G2AuthChange(c);
    const std::string encry = Field(f, "encry");
    // For codes 5 and 1 the encryption code is the list index. For 2 the list starts at TKIP, so
    // code 3 becomes index 1, AES. Other codes keep the index G2AuthChange set.
    if (auth == "5" || auth == "1")
        c->encType = ParseDecimal(encry, 0);
    else if (auth == "2")
        c->encType = ParseDecimal(encry, 2) - 2;
    if (c->encType < 0 || c->encType >= static_cast<int>(c->encItems.size())) c->encType = -1;
    // The camera counts keys from 1, the list from 0; a missing value selects the first key.
    c->keyNumber = ParseDecimal(Field(f, "webid"), 1) - 1;
    if (c->keyNumber < 0 || c->keyNumber > 3) c->keyNumber = -1;
    for (int k = 0; k < 4; ++k) c->webKeys[k] = Field(f, ("webkey_" + std::to_string(k + 1)).c_str());
    c->wpaKey = Field(f, "wpakey");
    const std::string country = Field(f, "country");
    c->country = country.empty() ? "2" : country;
}

std::optional<std::vector<std::string>> G2ApLines(const std::string& apText) {
    if (apText.empty()) return std::nullopt;
    std::vector<std::string> lines;
    size_t start = 0;
    // Blank lines in the middle are kept as entries; text ending in a line break stops here, so no
    // empty last entry appears.
    while (start < apText.size() && static_cast<int>(lines.size()) < kMaxLines) {
        size_t end = apText.find('\n', start);
        std::string line = apText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char& ch : line)
            if (ch == '\t') ch = '|';
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string G2ApName(const std::string& line) {
    return line.substr(0, line.find('|'));
}

void G2ApClick(const std::string& line, TG2WifiControls* c) {
    std::vector<std::string> f = SplitBars(line);
    c->ssid = f[0];
    if (f.size() > 1) {
        int ch = ParseDecimal(f[1], 0);
        // Comparing the number's own text with the field takes "6" but refuses "06", which leaves
        // no channel selected.
        c->channel = ch >= 1 && ch <= 13 && std::to_string(ch) == f[1] ? ch - 1 : -1;
    }
    if (f.size() > 2) {
        c->authType = IndexOfCaseBlind({std::begin(kAuthItems), std::end(kAuthItems)}, f[2]);
        // Run before the encryption lookup, which searches the list this call has just put in
        // place.
        G2AuthChange(c);
    }
    // Needs a fifth part, that is a "|" after the encryption; otherwise the default from
    // G2AuthChange stands. An empty field takes the list's first item.
    if (f.size() > 4) c->encType = f[3].empty() ? 0 : IndexOfCaseBlind(c->encItems, f[3]);
}

bool G2WifiSecurityChosen(const TG2WifiControls& c) {
    return c.authType >= 0 && c.authType <= 3 && c.encType >= 0 &&
           c.encType < static_cast<int>(c.encItems.size());
}

std::optional<std::string> G2WifiSetPath(const TG2WifiControls& c) {
    if (c.channel < 0 || c.channel > 12 || !G2WifiSecurityChosen(c)) return std::nullopt;
    std::string ssid = c.ssid;
    // A name of spaces only is erased whole here, and the next line then has nothing to remove.
    ssid.erase(0, ssid.find_first_not_of(' '));
    ssid.erase(ssid.find_last_not_of(' ') + 1);
    // Reverses the mapping done on loading: WPA-PSK with AES, indexes 2 and 1, is sent as auth=2
    // and encry=3.
    const int auth = c.authType == 3 ? 5 : c.authType;
    const int encry = c.authType == 2 ? c.encType + 2 : c.encType;
    CCamQuery q("/cgi-bin/wireless.cgi?network=");
    q.Lit(std::to_string(c.network) + "&mode=" + std::to_string(c.wifiType) + "&country=").Val(c.country);
    q.Lit("&channel=" + std::to_string(c.channel + 1) + "&rate=" + std::to_string(c.rate) + "&ssid=")
        .Val(ssid);
    q.Lit("&auth=" + std::to_string(auth) + "&encry=" + std::to_string(encry) + "&wpakey=").Val(c.wpaKey);
    for (int k = 0; k < 4; ++k) q.Lit("&webkey_" + std::to_string(k + 1) + "=").Val(c.webKeys[k]);
    if (!q.Ok()) return std::nullopt;
    return q.Text();
}
