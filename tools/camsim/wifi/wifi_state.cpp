/*
 * Turns a camera's simulated wireless state into the text its web pages answer with. The body
 * functions only read a SimWifiState and join lines made by small builders: Var for G and J6, a
 * local lambda for J3, Element for G2. Security is held as a kind plus a cipher flag, and the
 * families number that pair differently, hence the separate mappings. GEncryptCode and
 * FromGEncryptCode are two directions of one mapping and have to change together.
 */
#include "tools/camsim/wifi/wifi_state.h"

namespace {

// Besides the log line, J3ScanBody sends the two WPA names as its "auth" value, so rewording them
// changes a page's answer.
const char* SecurityName(TSimSecurity s) {
    switch (s) {
        case TSimSecurity::None:
            return "none";
        case TSimSecurity::Wep:
            return "WEP";
        case TSimSecurity::Wpa:
            return "WPA-PSK";
        case TSimSecurity::Wpa2:
            return "WPA2-PSK";
    }
    return "";
}

std::string Var(const std::string& name, const std::string& value) {
    return "var " + name + "=" + value + ";\r\n";
}
std::string Quoted(const std::string& v) {
    return "\"" + v + "\"";
}
std::string Xml(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + Xml(value) + "</" + name + ">\r\n";
}

// None, Wep and Wpa go out as their position in the enum (0, 1, 2), so reordering TSimSecurity
// would change the answers.
int G2Auth(TSimSecurity s) {
    return s == TSimSecurity::Wpa2 ? 5 : static_cast<int>(s);
}
// The cipher counts for the WPA kinds only: WPA2 with TKIP gives 2, WEP gives 1 either way.
// G2EncText indexes its table with the result.
int G2Encry(TSimSecurity s, bool aes) {
    if (s == TSimSecurity::None) return 0;
    if (s == TSimSecurity::Wep) return 1;
    return aes ? 3 : 2;
}
const char* G2AuthText(TSimSecurity s) {
    static const char* texts[] = {"Open System", "Wep", "WPA-PSK", "WPA2-PSK"};
    return texts[static_cast<int>(s)];
}
const char* G2EncText(TSimSecurity s, bool aes) {
    static const char* texts[] = {"NONE", "WEP", "TKIP", "AES"};
    return texts[G2Encry(s, aes)];
}

}  // namespace

// WPA takes 2 and 3, WPA2 takes 4 and 5, AES first in each pair: WPA2 with TKIP is 5.
int GEncryptCode(TSimSecurity s, bool aes) {
    switch (s) {
        case TSimSecurity::None:
            return 0;
        case TSimSecurity::Wep:
            return 1;
        case TSimSecurity::Wpa:
            return aes ? 2 : 3;
        case TSimSecurity::Wpa2:
            return aes ? 4 : 5;
    }
    return 0;
}

// Reverses GEncryptCode: 3 gives Wpa with `aes` false. Both fields are overwritten on each call,
// and open and WEP codes also clear `aes`.
void FromGEncryptCode(int code, SimWifiState* st) {
    static const TSimSecurity kinds[] = {TSimSecurity::None, TSimSecurity::Wep,  TSimSecurity::Wpa,
                                         TSimSecurity::Wpa,  TSimSecurity::Wpa2, TSimSecurity::Wpa2};
    // A code outside the table counts as an open network, which keeps the index in range.
    if (code < 0 || code > 5) code = 0;
    st->security = kinds[code];
    st->aes = code == 2 || code == 4;
}

std::string DescribeWifi(const SimWifiState& st) {
    std::string s = std::string(st.enabled ? "on" : "off") + ", SSID \"" + st.ssid + "\", " +
                    SecurityName(st.security);
    if (st.security == TSimSecurity::Wpa || st.security == TSimSecurity::Wpa2) s += st.aes ? " AES" : " TKIP";
    return s + ", channel " + std::to_string(st.channel) + (st.adhoc ? ", ad hoc" : "");
}

// Strings are quoted, numbers bare. The WEP key index goes out as stored, so wifi_defkey=0 means
// wifi_key1, whereas J3 and G2 write the same index plus one.
std::string GParamsBody(const SimWifiState& st, const std::string& alias) {
    std::string b = Var("alias", Quoted(alias));
    b += Var("wifi_enable", st.enabled ? "1" : "0");
    b += Var("wifi_ssid", Quoted(st.ssid));
    b += Var("wifi_encrypt", std::to_string(GEncryptCode(st.security, st.aes)));
    b += Var("wifi_defkey", std::to_string(st.wepKeyIndex));
    for (int k = 0; k < 4; ++k) b += Var("wifi_key" + std::to_string(k + 1), Quoted(st.wepKeys[k]));
    b += Var("wifi_authtype", std::to_string(st.wepAuth));
    b += Var("wifi_keyformat", std::to_string(st.wepFormat));
    for (int k = 0; k < 4; ++k)
        b += Var("wifi_key" + std::to_string(k + 1) + "_bits", std::to_string(st.wepBits[k]));
    b += Var("wifi_channel", std::to_string(st.channel));
    b += Var("wifi_mode", st.adhoc ? "1" : "0");
    b += Var("wifi_wpa_psk", Quoted(st.wpaKey));
    return b;
}

std::string GScanBody(const SimWifiState& st, bool j6) {
    std::string b = Var("ap_number", std::to_string(st.aps.size()));
    for (size_t i = 0; i < st.aps.size(); ++i) {
        const SimAccessPoint& ap = st.aps[i];
        std::string n = "[" + std::to_string(i) + "]";
        // Made-up addresses that differ in their last part, which starts at 10 to have two digits:
        // 10 for the first access point, 13 for the fourth.
        b += Var("ap_bssid" + n, Quoted("02:1a:00:00:00:" + std::to_string(10 + i)));
        b += Var("ap_ssid" + n + (j6 ? " " : ""), Quoted(ap.ssid));
        b += Var("ap_mode" + n, ap.adhoc ? "1" : "0");
        b += Var("ap_security" + n, std::to_string(GEncryptCode(ap.security, ap.aes)));
        b += Var("ap_dbm0" + n, Quoted(std::to_string(ap.signal)));
    }
    return b;
}

std::string J3OnOffLine(const SimWifiState& st) {
    return "var wf_enable=\"" + std::string(st.enabled ? "1" : "0") + "\";\r\n";
}

std::string J3AttrBody(const SimWifiState& st) {
    // The names end in a blank: the camera writes "var ssid = ...".
    auto v = [](const std::string& name, const std::string& value) {
        return "var " + name + " = \"" + value + "\";\r\n";
    };
    int status = 0;
    // For WEP the status depends on the selected key's length: 1 for 64 bits, 2 for 128.
    // `wepKeyIndex` must be 0-3, as it indexes the array directly.
    if (st.security == TSimSecurity::Wep) status = st.wepBits[st.wepKeyIndex] ? 2 : 1;
    if (st.security == TSimSecurity::Wpa) status = 3;
    if (st.security == TSimSecurity::Wpa2) status = 4;
    std::string b = v("ssid", st.ssid);
    b += v("wkmode", st.adhoc ? "Ad-Hoc" : "Infra");
    b += v("wifistatus", std::to_string(status));
    b += v("wpatype", st.aes ? "AES" : "TKIP");
    b += v("wktype", std::to_string(st.wepFormat));
    b += v("wepid", std::to_string(st.wepKeyIndex + 1));
    for (int k = 0; k < 4; ++k) b += v("wkd" + std::to_string(k + 1), st.wepKeys[k]);
    return b;
}

std::string J3ScanBody(const SimWifiState& st) {
    auto v = [](const std::string& name, const std::string& value) {
        return "var " + name + " = \"" + value + "\";\r\n";
    };
    std::string b = v("access_points", std::to_string(st.aps.size()));
    for (size_t i = 0; i < st.aps.size(); ++i) {
        const SimAccessPoint& ap = st.aps[i];
        std::string n = "[" + std::to_string(i) + "]";
        static const char* enc[] = {"NONE", "WEP", "TKIP", "AES"};
        bool wpa = ap.security == TSimSecurity::Wpa || ap.security == TSimSecurity::Wpa2;
        b += v("essid" + n, ap.ssid);
        // WPA and WPA2 are both reduced to their cipher here and told apart by "auth": the default
        // "Lab 2" gives TKIP with WPA-PSK, "Old Cam" gives WEP with OPEN.
        b += v("enc" + n, enc[wpa ? (ap.aes ? 3 : 2) : static_cast<int>(ap.security)]);
        b += v("auth" + n, wpa ? SecurityName(ap.security) : "OPEN");
        b += v("mode" + n, ap.adhoc ? "Ad-Hoc" : "Infra");
        b += v("channel" + n, std::to_string(ap.channel));
        b += v("signal" + n, std::to_string(ap.signal));
    }
    return b;
}

std::string G2SettingsBody(const SimWifiState& st) {
    std::string b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<wireless>\r\n";
    b += Element("network", st.adhoc ? "1" : "0");
    b += Element("mode", std::to_string(st.wifiType));
    b += Element("country", st.country);
    b += Element("channel", std::to_string(st.channel));
    b += Element("rate", std::to_string(st.rate));
    b += Element("ssid", st.ssid);
    b += Element("auth", std::to_string(G2Auth(st.security)));
    b += Element("encry", std::to_string(G2Encry(st.security, st.aes)));
    b += Element("webid", std::to_string(st.wepKeyIndex + 1));
    for (int k = 0; k < 4; ++k) b += Element("webkey_" + std::to_string(k + 1), st.wepKeys[k]);
    b += Element("wpakey", st.wpaKey);
    // Signal and bit rate are fixed figures, while linked and status follow the enabled flag
    // alone, whatever the SSID or key.
    b += Element("signal", "78");
    b += Element("bitrate", "54");
    b += Element("linked", st.enabled ? "1" : "0");
    b += Element("status", st.enabled ? "1" : "0");
    return b + "</wireless>\r\n";
}

// Each access point becomes one line of tab-separated fields, such as "Lab 2", 11, WPA-PSK, TKIP,
// 64. The joined text is escaped once, at the end, which leaves tabs and line feeds alone; an SSID
// escaped earlier as well would come out doubly escaped.
std::string G2AccessPointBody(const SimWifiState& st) {
    std::string lines;
    for (const SimAccessPoint& ap : st.aps)
        lines += ap.ssid + "\t" + std::to_string(ap.channel) + "\t" + G2AuthText(ap.security) + "\t" +
                 G2EncText(ap.security, ap.aes) + "\t" + std::to_string(ap.signal) + "\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<wireless>\r\n<AP>" + Xml(lines) + "</AP>\r\n</wireless>\r\n";
}
