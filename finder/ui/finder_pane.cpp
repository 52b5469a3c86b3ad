/*
 * Computes what the details pane shows and what goes back into a device record, with no widgets
 * involved. A selection turns a record into a TPaneState, and the mode and DNS rules then decide
 * which fields are enabled, for a new selection as for a user's choice. On the way back the page
 * values, possibly changed by Auto Config, are copied into the record. The family in nDevType
 * decides many branches, and the order of the rules matters because later ones overwrite flags set
 * by earlier ones.
 */
#include "finder/ui/finder_pane.h"

#include "finder/discovery_defaults.h"
#include "finder/helpers.h"
#include "finder/ui/device_apply.h"

using namespace finder_wire;

namespace {

// A string of blanks gives an empty string, so callers can test the result with empty().
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Checking a radio button by code runs the DNS rule when it was not checked before.
void CheckRadio(TPaneState& s, bool fix) {
    bool changed = s.rbfixChecked != fix;
    s.rbfixChecked = fix;
    if (changed) DnsRule(s);
}

void AddrEnabled(TPaneState& s, bool on) {
    s.addrEnabled = on;
}

}  // namespace

void DnsRule(TPaneState& s) {
    s.dnsEnabled = s.rbfixChecked;
    s.dns2Enabled = s.rbfixChecked;
}

// PPPoE (0) disables the address fields and leaves the radio buttons as they were. Dynamic IP (1)
// forces rbauto and Fixed IP (2) forces rbfix, and the opposite button is disabled so that the
// user can't contradict the mode.
void NetTypeRule(TPaneState& s) {
    if (s.netType < 0) return;
    AddrEnabled(s, s.netType == 2);
    if (s.netType == 1) {
        s.rbautoEnabled = true;
        CheckRadio(s, false);
        s.rbfixEnabled = false;
    } else if (s.netType == 2) {
        s.rbautoEnabled = false;
        CheckRadio(s, true);
        s.rbfixEnabled = true;
    }
    if (s.radiosVisible) DnsRule(s);
}

TPaneState ShowSelectedDevice(const TDevInfo* rec, const TPaneState& prev, bool pcHasIP,
                              const std::string& ddnsDomain) {
    // Starting from prev keeps what the branches below don't set, such as the radio choice for a G
    // or G2 device, which gets no NetTypeRule call.
    TPaneState s = prev;
    s.askJ6 = false;
    s.applyEnabled = rec != nullptr;
    s.pagesEnabled = rec != nullptr;
    s.fillEnabled = rec != nullptr && pcHasIP;
    s.nameReadOnly = false;
    // Every control takes the pages' state; the rules below narrow it.
    s.nameEnabled = s.addrEnabled = s.rbfixEnabled = s.rbautoEnabled = s.dnsEnabled = s.dns2Enabled = true;
    if (!rec) {
        s.name.clear();
        s.ip = s.mask = s.gateway = s.dns1 = s.dns2 = "0.0.0.0";
        s.netin.clear();
        s.netout.clear();
        s.mac.clear();
        s.ddnsPwd.clear();
        s.version.clear();
        s.outButtonsEnabled = false;
        return s;
    }
    const int f = rec->nDevType;
    const bool g = f == kFamilyG, g2 = f == kFamilyG2;
    s.askJ6 = f == kFamilyJ6;
    s.webVersionVisible = f == kFamilyJ6;
    s.webVersion = f == kFamilyJ6 ? rec->szPwd : std::string();
    s.wifiVisible = f != kFamilyJ7;
    s.nameEnabled = f != kFamilyJ6;
    s.nameReadOnly = g;
    s.name = rec->szName;
    s.port = std::to_string(rec->Port);
    // A mode the device did not report chooses no item, so a set keeps what the device has.
    s.netType = rec->IpAss == 0 ? 2 : rec->IpAss == 1 ? 1 : -1;
    s.radiosVisible = !g2;
    s.netTypeVisible = !(g || g2);
    if (f == kFamilyJ3 || f == kFamilyJ6 || f == kFamilyJ7) NetTypeRule(s);
    s.ip = rec->szIP;
    s.mask = rec->szSubMask;
    s.gateway = rec->szGateway;
    s.mac = rec->szMac;
    // A blank digit is shown as zero: " 5" becomes "05".
    for (char& c : s.mac)
        if (c == ' ') c = '0';
    s.ddnsPwd = rec->szDDnsPwd;
    s.version = rec->szVersion;
    if (s.radiosVisible) DnsRule(s);
    s.dns1 = rec->szDnsServer;
    s.dns2 = rec->szDnsServer2;
    s.netin = FinderInnerAddress(rec->szIP, rec->Port);
    bool outer = !rec->szDDnsServer.empty() && !rec->szDDnsUser.empty();
    s.netout = outer ? FinderOuterAddress(rec->szDDnsUser, rec->szDDnsServer, ddnsDomain) : std::string();
    // Hidden after DnsRule has run: with the flag cleared earlier, a G device would skip the rule
    // and its main DNS field would stay enabled even with rbauto checked.
    if (g) s.radiosVisible = false;
    s.dns2Enabled = !g;
    s.outButtonsEnabled = outer;
    if (f == kFamilyJ6) {
        // The first byte of szPPPoeUser serves as a flag here: the value 1 (not the character '1')
        // means automatic, and another value or an empty string means fixed. It outranks the
        // button NetTypeRule chose from IpAss.
        bool dhcp = !rec->szPPPoeUser.empty() && rec->szPPPoeUser[0] == 1;
        if (dhcp) {
            CheckRadio(s, false);
            s.rbfixEnabled = false;
        } else {
            s.rbfixEnabled = true;
            CheckRadio(s, true);
            s.rbautoEnabled = false;
        }
    }
    if (f == kFamilyJ3) {
        // For this family nCHCount is the mode flag that CollectDeviceParams writes: 1 checks
        // rbauto, another value checks rbfix.
        if (rec->nCHCount != 1) {
            s.rbfixEnabled = true;
            CheckRadio(s, true);
        } else {
            s.rbautoEnabled = true;
            CheckRadio(s, false);
        }
    }
    return s;
}

// An answer without a DDNS server or user leaves netout and its buttons as they are instead of
// clearing them.
void ShowDevInfoUpdate(TPaneState& s, const TDevInfo& rec, const std::string& ddnsDomain) {
    s.version = rec.szVersion;
    s.ddnsPwd = rec.szDDnsPwd;
    s.webVersion = rec.szPwd;
    if (!rec.szDDnsServer.empty() && !rec.szDDnsUser.empty()) {
        s.netout = FinderOuterAddress(rec.szDDnsUser, rec.szDDnsServer, ddnsDomain);
        s.outButtonsEnabled = true;
    }
}

bool FollowDeviceAddress(TPaneState& s, TShownAddress& shown, const TDevInfo& rec) {
    const std::string netin = FinderInnerAddress(rec.szIP, rec.Port), port = std::to_string(rec.Port);
    // The inner address holds both IP and port, so this one comparison notices a change of either.
    if (netin == s.netin) return false;
    // The comparisons need the old pane values, so they come before s is updated. With 80 in s, 81
    // typed by the user and 8080 in the record, shown.port stays "81" while s.port becomes "8080".
    if (shown.ip == s.ip) shown.ip = rec.szIP;
    if (shown.port == s.port) shown.port = port;
    if (shown.netin == s.netin) shown.netin = netin;
    s.ip = rec.szIP;
    s.port = port;
    s.netin = netin;
    return true;
}

TCollect CollectDeviceParams(TPageValues& page, TDevInfo* rec) {
    if (Trim(page.port).empty()) return TCollect::NoPort;
    const int f = rec->nDevType;
    rec->szName = Trim(page.name);
    rec->Port = ParsePort(Trim(page.port));
    // These families take two modes: Dynamic IP gives 1, and Fixed IP, PPPoE or no item gives 0.
    if (f == kFamilyJ3 || f == kFamilyJ6 || f == kFamilyJ7) {
        rec->IpAss = page.netType == 1 ? 1 : 0;
    } else if (page.netType == 0) {
        rec->IpAss = 2;
    } else if (page.netType == 1) {
        rec->IpAss = 1;
    }  // Fixed IP or no item: as the device has it
    if (f == kFamilyJ3) rec->nCHCount = page.netType == 1 ? 1 : 0;
    if (f == kFamilyG2 && page.dns2.empty()) page.dns2 = " ";
    rec->szIP = page.ip;
    rec->szSubMask = page.mask;
    rec->szGateway = page.gateway;
    rec->bDnsServerAuto = page.rbauto;
    rec->szDnsServer = page.dns1;
    rec->szDnsServer2 = page.dns2;
    return TCollect::Ok;
}

TAutoConfig CheckAutoConfig(int devType, const TPageValues& page) {
    // A G2 device passes without Fixed IP because its mode box is hidden, so the user could not
    // choose it.
    return devType != kFamilyG2 && page.netType != 2 ? TAutoConfig::NotFixedIP : TAutoConfig::Ok;
}

TAutoConfig AutoConfigPage(TPageValues& page, const TPcValues& pc) {
    // The page is not written until the new address is known, so BadAddress leaves it unchanged.
    std::optional<std::string> ip = AutoConfigAddress(pc.ip, page.ip);
    if (!ip) return TAutoConfig::BadAddress;
    page.ip = *ip;
    page.mask = pc.mask;
    page.gateway = pc.gateway;
    if (!page.rbauto) {
        // An adapter with a blank first DNS server puts the gateway in both fields, even if it has
        // a second server.
        if (Trim(pc.dns1).empty()) {
            page.dns1 = page.dns2 = pc.gateway;
        } else {
            page.dns1 = pc.dns1;
            page.dns2 = pc.dns2;
        }
    }
    return TAutoConfig::Ok;
}

std::string FinderInnerAddress(const std::string& ip, int port) {
    return "http://" + ip + (port == 80 ? std::string() : ":" + std::to_string(port));
}

std::string FinderOuterAddress(const std::string& user, const std::string& server,
                               const std::string& domain) {
    // User "cam" with server "a.b.c" gives the host "cam.b.c"; with server "a" and domain "d.e" it
    // gives "cam.d.e".
    size_t dot = server.find('.');
    return "http://" + user + (dot == std::string::npos ? "." + domain : server.substr(dot));
}

std::string WizardInnerAddress(const std::string& ip, int port) {
    return "http://" + ip + ":" + std::to_string(port);
}

std::string WizardOuterAddress(const std::string& user, const std::string& server) {
    size_t dot = server.find('.');
    return "http://" + user + (dot == std::string::npos ? server : server.substr(dot));
}
