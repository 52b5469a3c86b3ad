/*
 * Answers the WiFi, scan, alias and restart pages of the simulated cameras in the form each page
 * family uses, and runs the console commands that change those answers. Start puts a handler for
 * each path into the world's route table; a handler checks the account where its page asks for
 * one, reads or changes the camera's SimWifiState, and fills either an ordinary response or raw
 * bytes made by Raw. WiFi state and answer quirks sit in m_cameras under m_lock, while names,
 * accounts and web modes belong to the world's cameras. Start must run before Command, which
 * answers wifi commands with the usage text until there is a world.
 */
#include "tools/camsim/wifi/wifi_module.h"

#include <algorithm>
#include <cstdlib>

#include "tools/camsim/ddns/ddns_module.h"
#include "tools/camsim/sim_log.h"

namespace {

// Reads a whole decimal number and gives `fallback` for anything else: "5" is 5, but "5x", an
// empty text and "200000" all give the fallback. strtol stops at its own limits on huge numbers,
// and those also fail the range test.
int ToInt(const std::string& s, int fallback) {
    if (s.empty()) return fallback;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    return *end || v < -100000 || v > 100000 ? fallback : static_cast<int>(v);
}

// Collects six bits per character and writes a byte once eight are there. For "YW", Y is 24 and W
// is 22, so the value is 24 * 64 + 22 = 1558 with 12 bits; shifted right by 4 that is 97, "a", and
// 4 bits wait for the next character.
std::string DecodeBase64(const std::string& in) {
    std::string out;
    int bits = 0, value = 0;
    for (char ch : in) {
        int d;
        if (ch >= 'A' && ch <= 'Z') d = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') d = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') d = ch - '0' + 52;
        else if (ch == '+') d = 62;
        else if (ch == '/') d = 63;
        else break;  // "=" padding ends the text
        value = value << 6 | d;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return out;
}

// The parameter names are passed in because the families differ: "user" and "pwd" on some pages,
// "loginuse" and "loginpas" on others.
bool QueryAccount(const SimHttpRequest& r, const SimCamera& cam, const char* userKey, const char* pwdKey) {
    return SimQueryValue(r.query, userKey) == cam.user && SimQueryValue(r.query, pwdKey) == cam.password;
}

// Compares the decoded text as a whole with "user:password", so nothing has to be split at the
// colon. The scheme must be spelled exactly "Basic" with one space.
bool BasicAccount(const SimHttpRequest& r, const SimCamera& cam) {
    std::string h = r.Header("Authorization");
    return h.rfind("Basic ", 0) == 0 && DecodeBase64(h.substr(6)) == cam.user + ":" + cam.password;
}

// The "&" put in front lets the first parameter match like the others and keeps a name from
// matching the tail of a longer one: "user" is not found in "loginuser=x". The "=" is required,
// but the value does not matter, so "GetAP=0" counts as present.
bool HasParam(const SimHttpRequest& r, const std::string& name) {
    std::string q = "&" + r.query;
    return q.find("&" + name + "=") != std::string::npos;
}

// A page of the G and J6 families that the HTTP client fetches (an ordinary HTTP/1.1 answer).
void Page(const std::string& body, SimHttpResponse* out) {
    // Status and reason stay as the response came in; only the refusal below sets them.
    out->headers = {"Content-Type: text/plain", "Cache-Control: no-cache"};
    out->body = body;
}
// The refusal for accounts in the query. It fills the ordinary response, so the answer quirks,
// which act in Raw, do not touch it.
void PageUnauthorized(SimHttpResponse* out) {
    out->status = 401;
    out->reason = "Unauthorized";
    out->headers = {"WWW-Authenticate: Basic realm=\"camsim\"", "Content-Type: text/html"};
    out->body = "<html><body>401 Unauthorized</body></html>\r\n";
}
const std::string kResultOk = "var result=\"ok\";\r\n";

}  // namespace

// Takes no lock itself. Callers hold m_lock for as long as they use the reference.
CWifiModule::Camera& CWifiModule::At(int camera) {
    return m_cameras[camera];
}

// Returns a copy, so the handlers can build a page body after the lock is released and still see
// one consistent state.
SimWifiState CWifiModule::State(int camera) {
    std::lock_guard lock(m_lock);
    return At(camera).wifi;
}

// Says nothing before Start has set the world or while the world is not verbose.
void CWifiModule::Log(const std::string& line) const {
    if (m_world && m_world->verbose) SimLog("camsim wifi: %s", line.c_str());
}

// Puts a complete answer together: status line, headers, empty line, body. `status` and `headers`
// come without line ends, and the status must begin with "HTTP/" and a three-character version.
// Refusals are built here too, so a quirk also changes them.
std::string CWifiModule::Raw(int camera, const std::string& status, const std::vector<std::string>& headers,
                             const std::string& body) {
    TQuirk quirk;
    {
        std::lock_guard lock(m_lock);
        quirk = At(camera).quirk;
    }
    // Replaces the whole answer, whatever status, headers and body were asked for.
    if (quirk == TQuirk::Garbage) return "\x16\x03\x01 no http here\r\n\r\n";
    std::string line = status;
    // The version is the three characters after "HTTP/", at offset 5. The two versions are
    // swapped: "HTTP/1.0 200 OK" becomes "HTTP/1.1 200 OK" and the other way round.
    if (quirk == TQuirk::OtherVersion)
        line.replace(5, 3, line.compare(5, 3, "1.0") == 0 ? "1.1" : "1.0");
    std::string out = line + "\r\n";
    for (const std::string& h : headers) out += h + "\r\n";
    // Comes after the page's own headers, so a page with none then has one.
    if (quirk == TQuirk::ExtraLine) out += "X-Frame-Options: SAMEORIGIN\r\n";
    return out + "\r\n" + body;
}

// Only sets the time until which the web pages stay silent; WiFi settings, name and quirk are
// kept. The steady clock keeps the wait right even if the system time is changed.
void CWifiModule::Restart(SimCamera& cam) {
    cam.webDownUntil = std::chrono::steady_clock::now() + std::chrono::seconds(m_restartSeconds);
    Log("camera " + std::to_string(cam.index) + " restarts; its web pages answer again in " +
        std::to_string(m_restartSeconds) + " s");
}

// Runs `change` with m_lock held, so it must not call State, Raw or Update, which take the same
// lock. The description is made under that lock as well, so the line shows this change's result,
// and it is logged after the lock is released.
void CWifiModule::Update(int camera, const std::function<void(SimWifiState&)>& change) {
    std::string line;
    {
        std::lock_guard lock(m_lock);
        change(At(camera).wifi);
        line = DescribeWifi(At(camera).wifi);
    }
    Log("camera " + std::to_string(camera) + " WiFi set: " + line);
}

namespace {

// The G and J6 set request's values (keys and bits only for WEP, the shared key otherwise).
void ApplyGSet(const std::string& q, SimWifiState& s) {
    // Anything but "0" turns WiFi on, a missing value included.
    s.enabled = SimQueryValue(q, "enable") != "0";
    s.ssid = SimQueryValue(q, "ssid");
    // Must come before the test below, which reads the security this sets.
    FromGEncryptCode(ToInt(SimQueryValue(q, "encrypt"), 0), &s);
    if (s.security == TSimSecurity::Wep) {
        // Keeps the index within the four keys; defkey=7 becomes 3.
        s.wepKeyIndex = std::clamp(ToInt(SimQueryValue(q, "defkey"), 0), 0, 3);
        s.wepAuth = ToInt(SimQueryValue(q, "authtype"), 0) ? 1 : 0;
        s.wepFormat = ToInt(SimQueryValue(q, "keyformat"), 0) ? 1 : 0;
        // The request numbers keys from 1 and the array from 0: key3 goes to wepKeys[2] and
        // key3_bits to wepBits[2].
        for (int k = 0; k < 4; ++k) {
            std::string n = "key" + std::to_string(k + 1);
            s.wepKeys[k] = SimQueryValue(q, n);
            s.wepBits[k] = ToInt(SimQueryValue(q, n + "_bits"), 0) ? 1 : 0;
        }
    } else {
        // The WEP keys from an earlier set stay in the state when the security changes to another
        // kind.
        s.wpaKey = SimQueryValue(q, "wpa_psk");
    }
    // A missing or unreadable channel leaves the current one in place.
    s.channel = ToInt(SimQueryValue(q, "channel"), s.channel);
    s.adhoc = SimQueryValue(q, "mode") == "1";
}

// The J3 set request: -wf_auth 1 WEP, 2 WPA-PSK, 3 WPA2-PSK (else none), -wf_enc 0 TKIP, 1 AES.
void ApplyJ3Set(const std::string& q, SimWifiState& s) {
    s.enabled = SimQueryValue(q, "-wf_enable") != "0";
    s.ssid = SimQueryValue(q, "-wf_ssid");
    int auth = ToInt(SimQueryValue(q, "-wf_auth"), 0);
    static const TSimSecurity kinds[] = {TSimSecurity::None, TSimSecurity::Wep, TSimSecurity::Wpa,
                                         TSimSecurity::Wpa2};
    // The range test comes first so that the code can index the table: 3 gives WPA2, 9 gives none.
    s.security = auth >= 0 && auth <= 3 ? kinds[auth] : TSimSecurity::None;
    std::string key = SimQueryValue(q, "-wf_key");
    if (s.security == TSimSecurity::Wep) {
        // This request has one key and no index, so the key goes to the slot already selected.
        // After a G set with defkey=2 that is wepKeys[2].
        s.wepKeys[s.wepKeyIndex] = key;
    } else {
        s.wpaKey = key;
        s.aes = SimQueryValue(q, "-wf_enc") == "1";
    }
    s.adhoc = SimQueryValue(q, "-wf_mode") == "1";
}

// The G2 set request: auth 0 open, 1 WEP, 2 WPA-PSK, 5 WPA2-PSK; encry 0 none, 1 WEP, 2 TKIP, 3 AES.
void ApplyG2Set(const std::string& q, SimWifiState& s) {
    s.adhoc = SimQueryValue(q, "network") == "1";
    s.wifiType = ToInt(SimQueryValue(q, "mode"), s.wifiType);
    std::string country = SimQueryValue(q, "country");
    // A country left out of the request keeps the old one; what is sent is stored as text, not as
    // a number.
    if (!country.empty()) s.country = country;
    s.channel = ToInt(SimQueryValue(q, "channel"), s.channel);
    s.rate = ToInt(SimQueryValue(q, "rate"), s.rate);
    s.ssid = SimQueryValue(q, "ssid");
    int auth = ToInt(SimQueryValue(q, "auth"), 0), encry = ToInt(SimQueryValue(q, "encry"), 0);
    // WEP can be asked for in two ways: by auth=1, or by open auth with WEP encryption, as in
    // auth=0&encry=1. The second has to be caught here, or it would end up as no security.
    if (auth == 1 || (auth == 0 && encry == 1)) s.security = TSimSecurity::Wep;
    else if (auth == 2) s.security = TSimSecurity::Wpa;
    else if (auth == 5) s.security = TSimSecurity::Wpa2;
    else s.security = TSimSecurity::None;
    s.aes = encry == 3;
    s.wpaKey = SimQueryValue(q, "wpakey");
    // Unlike the G set, this overwrites all four WEP keys whatever the security is.
    for (int k = 0; k < 4; ++k) s.wepKeys[k] = SimQueryValue(q, "webkey_" + std::to_string(k + 1));
    // The request has no on/off value, so any G2 set turns WiFi on.
    s.enabled = true;
}

}  // namespace

// The handlers registered here hold `this`, so the module has to outlive their use. In each
// handler, returning true means the request was answered.
bool CWifiModule::Start(SimWorld* world) {
    m_world = world;
    CSimHttpRoutes& http = world->http;
    // Raw pages refuse a wrong Basic account with this status line (also the families whose other
    // answers say HTTP/1.0).
    auto refuse = [this](const SimCamera& cam) {
        return Raw(cam.index, "HTTP/1.1 401 Unauthorized", {"WWW-Authenticate: Basic realm=\"camsim\""},
                   "<html><body>401 Unauthorized</body></html>\r\n");
    };

    // G: the settings with the account in the query. J6: the same list as a raw page with a Basic
    // account (two header lines, then the list).
    http.Add("/get_params.cgi", [this, refuse](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
        // The "user" parameter alone decides the family. A request that has it is judged by its
        // query account only, and a wrong one is refused even if a correct Basic header comes
        // along.
        if (HasParam(r, "user")) {
            // The comma runs the refusal, which returns nothing, and then gives true as the
            // handler's result.
            if (!QueryAccount(r, cam, "user", "pwd")) return PageUnauthorized(out), true;
            Page(GParamsBody(State(cam.index), cam.name), out);
        } else if (!BasicAccount(r, cam)) {
            out->raw = refuse(cam);
        } else {
            out->raw = Raw(cam.index, "HTTP/1.1 200 OK", {"Server: camsim", "Content-Type: text/plain"},
                           GParamsBody(State(cam.index), cam.name));
        }
        return true;
    });
    // Scans: G with the account in the query; J6 with a Basic account, answering with a page that
    // sends the browser on to `next_url`.
    http.Add("/wifi_scan.cgi", [this, refuse](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
        if (HasParam(r, "user")) {
            if (!QueryAccount(r, cam, "user", "pwd")) return PageUnauthorized(out), true;
            Page(kResultOk, out);
        } else if (!BasicAccount(r, cam)) {
            out->raw = refuse(cam);
            // Returns early so that a refused request is not logged as a scan.
            return true;
        } else {
            std::string next = SimQueryValue(r.query, "next_url");
            out->raw = Raw(cam.index, "HTTP/1.1 200 OK", {"Content-Type: text/html"},
                           "<html><head><meta http-equiv=\"refresh\" content=\"3; url=" + next +
                               "\"></head><body>scanning...</body></html>\r\n");
        }
        // A scan only writes this line. The access points are a fixed list in the state, changed
        // by console commands, so the result page has them at any time.
        Log("camera " + std::to_string(cam.index) + " scans for access points");
        return true;
    });
    // The last scan's result: G asks with its account, J6 without one (its names end in a blank).
    http.Add("/get_wifi_scan_result.cgi", [this](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
        // Also chooses the spelling of the result: without "user" the names are written with a
        // blank before the "=".
        bool g = HasParam(r, "user");
        if (g && !QueryAccount(r, cam, "user", "pwd")) return PageUnauthorized(out), true;
        Page(GScanBody(State(cam.index), !g), out);
        return true;
    });
    // Makes one handler per family. The two differ only in the path and the names of the account
    // parameters; the values are read by the same ApplyGSet.
    auto setWifi = [this](bool j6) {
        return [this, j6](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
            if (!QueryAccount(r, cam, j6 ? "loginuse" : "user", j6 ? "loginpas" : "pwd"))
                return PageUnauthorized(out), true;
            // Capturing by reference works because Update runs the change before it returns.
            Update(cam.index, [&](SimWifiState& s) { ApplyGSet(r.query, s); });
            Page(kResultOk, out);
            return true;
        };
    };
    http.Add("/set_wifi.cgi", setWifi(false));
    http.Add("/cgi-bin/set_wifi.cgi", setWifi(true));
    auto reboot = [this](bool j6) {
        return [this, j6](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
            if (!QueryAccount(r, cam, j6 ? "loginuse" : "user", j6 ? "loginpas" : "pwd"))
                return PageUnauthorized(out), true;
            Page(kResultOk, out);
            // The silence starts only now, with the answer already filled in, so the client still
            // hears that the restart was accepted.
            Restart(cam);
            return true;
        };
    };
    http.Add("/reboot.cgi", reboot(false));
    http.Add("/cgi-bin/reboot.cgi", reboot(true));
    auto alias = [this](bool j6) {
        return [this, j6](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
            if (!QueryAccount(r, cam, j6 ? "loginuse" : "user", j6 ? "loginpas" : "pwd"))
                return PageUnauthorized(out), true;
            std::string name = SimQueryValue(r.query, "alias");
            // Only a real change is logged, so sending the same name again is quiet.
            if (name != cam.name) Log("camera " + std::to_string(cam.index) + " renamed to \"" + name + "\"");
            cam.name = name;
            Page(kResultOk, out);
            return true;
        };
    };
    http.Add("/set_alias.cgi", alias(false));
    http.Add("/cgi-bin/set_alias.cgi", alias(true));

    // J3: raw pages with a Basic account, "HTTP/1.0 200 OK" and no header lines.
    auto j3 = [this, refuse](std::function<std::string(SimCamera&, const SimHttpRequest&)> body) {
        return [this, refuse, body](const SimHttpRequest& r, SimCamera& cam, SimHttpResponse* out) {
            // The body is made only for an accepted account, so a refused scan request leaves no
            // scan line in the log.
            out->raw = BasicAccount(r, cam) ? Raw(cam.index, "HTTP/1.0 200 OK", {}, body(cam, r)) : refuse(cam);
            return true;
        };
    };
    http.Add("/cgi-bin/getwifi.cgi", j3([this](SimCamera& cam, const SimHttpRequest&) {
                 return J3OnOffLine(State(cam.index));
             }));
    http.Add("/cgi-bin/getwifiattr.cgi", j3([this](SimCamera& cam, const SimHttpRequest&) {
                 return J3AttrBody(State(cam.index));
             }));
    http.Add("/cgi-bin/ser.cgi", j3([this](SimCamera& cam, const SimHttpRequest&) {
                 Log("camera " + std::to_string(cam.index) + " scans for access points");
                 return J3ScanBody(State(cam.index));
             }));
    // The channel asked for is echoed in the variable's name: "-chn=11" gives var bps_11="2048".
    http.Add("/cgi-bin/hi3510/getvencattr.cgi", j3([](SimCamera&, const SimHttpRequest& r) {
                 return "var bps_" + SimQueryValue(r.query, "-chn") + "=\"2048\";\r\n";
             }));
    // Commands: the wireless set answers after a header line and an empty line; a restart.
    http.Add("/cgi-bin/hi3510/param.cgi", [this, refuse](const SimHttpRequest& r, SimCamera& cam,
                                                          SimHttpResponse* out) {
        std::string cmd = SimQueryValue(r.query, "cmd");
        // Other commands are not claimed: false is returned with the response untouched, and
        // before any account check.
        if (cmd != "setwirelessattr" && cmd != "sysreboot") return false;
        if (!BasicAccount(r, cam)) {
            out->raw = refuse(cam);
            return true;
        }
        if (cmd == "sysreboot") {
            // The answer is built before Restart, as on the other restart pages.
            out->raw = Raw(cam.index, "HTTP/1.0 200 OK", {"Content-Type: text/html"}, "[Succeed] reboot\r\n");
            Restart(cam);
            return true;
        }
        // Checked before Update so that a request without a network name changes nothing, instead
        // of storing an empty name.
        if (!HasParam(r, "-wf_ssid")) {
            out->raw = Raw(cam.index, "HTTP/1.0 200 OK", {"Content-Type: text/html"}, "[Error] -wf_ssid\r\n");
            return true;
        }
        Update(cam.index, [&](SimWifiState& s) { ApplyJ3Set(r.query, s); });
        out->raw = Raw(cam.index, "HTTP/1.0 200 OK", {"Content-Type: text/html"}, "Success\r\n");
        return true;
    });

    // G2: one page for the settings document, the scan start, the access points and the set; one
    // header line before the documents.
    http.Add("/cgi-bin/wireless.cgi", [this, refuse](const SimHttpRequest& r, SimCamera& cam,
                                                      SimHttpResponse* out) {
        if (!BasicAccount(r, cam)) {
            out->raw = refuse(cam);
            return true;
        }
        const std::vector<std::string> xml{"Content-Type: text/xml"};
        // The first parameter found in this order decides what is done, and its value is ignored
        // here. "network" marks a set, so settings sent without it change nothing and get the
        // settings document back.
        if (HasParam(r, "StartSearch")) {
            Log("camera " + std::to_string(cam.index) + " scans for access points");
            out->raw = Raw(cam.index, "HTTP/1.0 200 OK", xml, "<result>ok</result>\r\n");
        } else if (HasParam(r, "GetAP")) {
            out->raw = Raw(cam.index, "HTTP/1.0 200 OK", xml, G2AccessPointBody(State(cam.index)));
        } else if (HasParam(r, "network")) {
            Update(cam.index, [&](SimWifiState& s) { ApplyG2Set(r.query, s); });
            out->raw = Raw(cam.index, "HTTP/1.0 200 OK", xml, "<result>ok</result>\r\n");
        } else {
            out->raw = Raw(cam.index, "HTTP/1.0 200 OK", xml, G2SettingsBody(State(cam.index)));
        }
        return true;
    });
    return true;
}

// Returns true when the command was this module's, with the result or the usage text in `reply`.
// For "help" it adds its lines but returns false, as it does for commands that are not its own.
bool CWifiModule::Command(const std::vector<std::string>& args, std::string* reply) {
    if (args.empty()) return false;
    if (args[0] == "help") {
        *reply +=
            "wifi <camera|all> show                            a camera's WiFi settings and access points\n"
            "wifi <camera|all> ap add SSID [ch] [none|wep|wpa|wpa2] [tkip|aes]   an access point more\n"
            "wifi <camera|all> ap remove SSID | ap clear       access points fewer\n"
            "wifi <camera|all> answer normal|version|extraline|garbage|hang|close   how its raw pages answer\n";
        return false;
    }
    if (args[0] != "wifi") return false;
    const char* usage = "wifi <camera|all> show | ap add SSID [ch] [none|wep|wpa|wpa2] [tkip|aes] | "
                        "ap remove SSID | ap clear | answer normal|version|extraline|garbage|hang|close";
    // The shortest valid command has three words, such as "wifi 0 show". Here and below, the comma
    // sets the reply and then returns true.
    if (args.size() < 3 || !m_world) return *reply = usage, true;
    std::vector<int> cameras;
    {
        // Only the indexes are copied, and this lock is released before m_lock is taken, so this
        // method never holds both at once. Keep it so, or lock order starts to matter.
        std::lock_guard lock(m_world->lock);
        for (const SimCamera& c : m_world->cameras)
            if (args[1] == "all" || args[1] == std::to_string(c.index)) cameras.push_back(c.index);
    }
    // Also reached when the second word is not a number, since it is compared as text with each
    // index.
    if (cameras.empty()) return *reply = "wifi: no camera " + args[1], true;
    const std::string& what = args[2];
    if (what == "answer" && args.size() == 4) {
        static const std::map<std::string, TQuirk> quirks{{"normal", TQuirk::Normal},
                                                          {"version", TQuirk::OtherVersion},
                                                          {"extraline", TQuirk::ExtraLine},
                                                          {"garbage", TQuirk::Garbage}};
        // "hang" and "close" are not quirks of the text but modes of the camera's web server, so
        // they are kept in the world's camera.
        int webMode = args[3] == "hang" ? kWebHang : args[3] == "close" ? kWebClose : 0;
        auto q = quirks.find(args[3]);
        if (q == quirks.end() && webMode == 0) return *reply = usage, true;
        {
            std::lock_guard lock(m_lock);
            // Both settings are written every time: "close" puts the quirk back to normal, and
            // "garbage" puts the web mode back to 0. The last answer command thus replaces the one
            // before it.
            for (int c : cameras) At(c).quirk = q == quirks.end() ? TQuirk::Normal : q->second;
        }
        std::lock_guard lock(m_world->lock);
        // Uses the index as the position in the list, so the two must agree for every camera.
        for (int c : cameras) m_world->cameras[c].webMode = webMode;
        return *reply = "wifi " + args[1] + " answers " + args[3], true;
    }
    // Held to the end of the method, so nothing below may call State, Raw or Update.
    std::lock_guard lock(m_lock);
    if (what == "show") {
        for (int c : cameras) {
            const SimWifiState& s = At(c).wifi;
            *reply += "camera " + std::to_string(c) + ": " + DescribeWifi(s) + "\n";
            for (const SimAccessPoint& ap : s.aps) {
                // The access point's values are put into a temporary state so that DescribeWifi
                // can write them in the same form as the camera's own.
                SimWifiState one;
                // The substr(4) below cuts off the first four characters of that description, so
                // it has to be changed along with the start of DescribeWifi's text.
                one.ssid = ap.ssid, one.security = ap.security, one.aes = ap.aes, one.channel = ap.channel;
                one.adhoc = ap.adhoc;
                *reply += "  access point: " + DescribeWifi(one).substr(4) + ", signal " +
                          std::to_string(ap.signal) + "\n";
            }
        }
        return true;
    }
    if (what == "ap" && args.size() >= 4) {
        if (args[3] == "clear") {
            for (int c : cameras) At(c).wifi.aps.clear();
            return *reply = "wifi " + args[1] + ": no access points", true;
        }
        // "remove" and "add" both need a name as the fifth word; "clear" was handled above because
        // it has none.
        if (args.size() < 5) return *reply = usage, true;
        const std::string& ssid = args[4];
        if (args[3] == "remove") {
            for (int c : cameras) {
                auto& aps = At(c).wifi.aps;
                // Removes every entry with this name, duplicates included. The reply is the same
                // when none matched.
                aps.erase(std::remove_if(aps.begin(), aps.end(), [&](const SimAccessPoint& a) { return a.ssid == ssid; }),
                          aps.end());
            }
            return *reply = "wifi " + args[1] + ": access point " + ssid + " removed", true;
        }
        if (args[3] == "add") {
            SimAccessPoint ap;
            ap.ssid = ssid;
            // The channel is kept within 1 to 13: 20 becomes 13, and a word that is not a number
            // gives 6.
            if (args.size() > 5) ap.channel = std::clamp(ToInt(args[5], 6), 1, 13);
            if (args.size() > 6) {
                static const std::map<std::string, TSimSecurity> kinds{{"none", TSimSecurity::None},
                                                                       {"wep", TSimSecurity::Wep},
                                                                       {"wpa", TSimSecurity::Wpa},
                                                                       {"wpa2", TSimSecurity::Wpa2}};
                auto k = kinds.find(args[6]);
                // An unknown security word ends the command before any camera is changed.
                if (k == kinds.end()) return *reply = usage, true;
                ap.security = k->second;
            }
            // Any word other than "tkip" means AES.
            if (args.size() > 7) ap.aes = args[7] != "tkip";
            // Appended without looking for the same name, so adding twice lists it twice.
            for (int c : cameras) At(c).wifi.aps.push_back(ap);
            return *reply = "wifi " + args[1] + ": access point " + ssid + " added", true;
        }
    }
    // Reached by unknown words and by a wrong number of words, such as "answer" without a mode.
    return *reply = usage, true;
}
