#pragma once
// The advanced form's details pane as plain data: what a selection shows (ShowSelectedDevice),
// the address-mode and DNS-mode rules, collecting the page into a record, Auto Config, and the
// inner and outer addresses both windows show.
#include <string>

#include "finder/dev_info.h"

struct TPaneState {
    bool applyEnabled = false;
    bool fillEnabled = false;  // Auto Config
    bool pagesEnabled = true;  // every control of both pages
    std::string name;
    bool nameEnabled = true;
    bool nameReadOnly = false;  // G: read-only with the button-face colour
    std::string port;
    int netType = -1;            // cbbnettype: -1 no item, 0 PPPoE, 1 Dynamic IP, 2 Fixed IP
    bool netTypeVisible = true;  // cbbnettype and Label4
    std::string ip = "0.0.0.0", mask = "0.0.0.0", gateway = "0.0.0.0";
    bool addrEnabled = true;    // Label5/edtip, Label6/edtnetmask, Label8/edtgateway
    bool radiosVisible = true;  // rbfix and rbauto
    bool rbfixChecked = true;   // rbauto is checked when rbfix is not
    bool rbfixEnabled = true, rbautoEnabled = true;
    bool dnsEnabled = true;   // Label11, edtmaindnsserver
    bool dns2Enabled = true;  // Label13, edtseconddnsserver
    std::string dns1 = "0.0.0.0", dns2 = "0.0.0.0";
    std::string netin, netout;
    bool outButtonsEnabled = false;  // btnopenout, btncheckout
    std::string mac, ddnsPwd, version, webVersion;
    bool webVersionVisible = false;  // lbl1, edtwebversion
    bool wifiVisible = true;         // btnsetwifi
    bool askJ6 = false;              // the selection asks the J6 device for its extended values
};

// The pane after a selection change; rec is null when no row (or a row without a record) is
// selected. pcHasIP: the current-computer address field is not empty.
TPaneState ShowSelectedDevice(const TDevInfo* rec, const TPaneState& prev, bool pcHasIP,
                              const std::string& ddnsDomain);
// The user picked an address mode (nothing happens without an item).
void NetTypeRule(TPaneState& s);
// rbfix or rbauto toggled: the DNS fields follow rbfix.
void DnsRule(TPaneState& s);
// A J6 extended or version answer for the selected device.
void ShowDevInfoUpdate(TPaneState& s, const TDevInfo& rec, const std::string& ddnsDomain);

// What the pane's address fields show now.
struct TShownAddress {
    std::string ip, port, netin;
};
// The selected device's row now holds rec, answered from another address or port than the pane
// shows (after an Apply, say): the pane takes the device's new address and inner address, except in
// a field the user has changed, which keeps the user's text. False (nothing changes) when the
// device's address is the one the pane was given.
bool FollowDeviceAddress(TPaneState& s, TShownAddress& shown, const TDevInfo& rec);

// The page as the user left it.
struct TPageValues {
    std::string name, port;
    int netType = -1;
    std::string ip, mask, gateway;
    bool rbauto = false;
    std::string dns1, dns2;
};
enum class TCollect { Ok, NoPort };
// Copies the page into rec; NoPort (rec untouched) when the port box is empty. A G2 device's empty
// secondary DNS becomes one blank, on the page too.
TCollect CollectDeviceParams(TPageValues& page, TDevInfo* rec);

// Auto Config over the page: Fixed IP (or G2) is required; the address, mask, gateway and, with
// rbfix, the DNS fields are taken from the PC's adapter.
enum class TAutoConfig { Ok, NotFixedIP, BadAddress };
struct TPcValues {
    std::string ip, mask, gateway, dns1, dns2;
};
TAutoConfig CheckAutoConfig(int devType, const TPageValues& page);
TAutoConfig AutoConfigPage(TPageValues& page, const TPcValues& pc);

// "http://" + address, and ":" + port unless it is 80.
std::string FinderInnerAddress(const std::string& ip, int port);
// "http://" + user + the server from its first "."; a server without "." takes "." + domain.
std::string FinderOuterAddress(const std::string& user, const std::string& server, const std::string& domain);
std::string WizardInnerAddress(const std::string& ip, int port);  // always with the port
// As FinderOuterAddress, but a server without "." is appended whole.
std::string WizardOuterAddress(const std::string& user, const std::string& server);
