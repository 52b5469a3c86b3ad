#pragma once
// The network page's checks and record, and the rule that keeps the stored device address usable.
#include <optional>
#include <string>

#include "client/settings/param_text.h"
#include "client/store/device_table.h"
#include "sdk/devproto/config_blocks.h"

struct NetworkFields {
    int ipMode = 0;   // list index: 0 manual, 1 DHCP
    int dnsMode = 0;  // 0 manual, 1 automatic
    std::string ip, mask, gateway, dns1, dns2, port;
};

// An address as the page takes one: digits and dots, neither empty nor "0.0.0.0".
bool IsNetworkAddress(const std::string& text);

// The checks of Apply in their order: address fields (neither empty nor "0.0.0.0"; the secondary DNS
// is not checked), the HTTP port (digits, 80 or 1024..49151), the texts' length (39 bytes). Returns the
// message key, or null. `port` receives the port when it passes.
const char* CheckNetworkFields(const NetworkFields& f, int* port);

// The record to write, from the stored one; a secondary DNS reading "0.0.0.0" keeps the stored one.
// Call after CheckNetworkFields passed.
QV_NETWORK_CFG BuildNetworkRecord(const QV_NETWORK_CFG& stored, const NetworkFields& f, int port);
bool SameNetworkRecord(const QV_NETWORK_CFG& a, const QV_NETWORK_CFG& b);

// What a successful write means for the device row. The row's HOST follows the camera's IP only when it
// was that IP, its PORT the HTTP port only when it was that port: a device stored by name or behind a
// port forward keeps its row. The login ends when the camera's IP or port changed.
struct AddressChange {
    std::wstring host;
    int port = 0;
    bool rowChanged = false;
    bool cameraMoved = false;
};
// Whether the camera's IP or HTTP port changes.
bool CameraMoves(const QV_NETWORK_CFG& before, const QV_NETWORK_CFG& after);
AddressChange DecideAddressChange(const std::wstring& storedHost, int storedPort,
                                  const QV_NETWORK_CFG& before, const QV_NETWORK_CFG& after);

// Another used slot than `slot` stored with exactly this host (case-sensitive) and port ("Equipment
// already exists, please re-edit!").
bool OtherDeviceHasAddress(const DEVICE_INFO* table, int slot, const std::wstring& host, int port);

// What the row of `slot` holds after a write from `before` to `after`, and whether another row already
// holds that host and port: a row never moves onto another (the camera there is not this one).
struct RowAfterWrite {
    AddressChange change;
    bool clash = false;
};
RowAfterWrite DecideRowAfterWrite(const DEVICE_INFO* table, int slot, const QV_NETWORK_CFG& before,
                                  const QV_NETWORK_CFG& after);
// "host:port".
std::string AddressText(const std::wstring& host, int port);

// The logins that look for a camera written with `asked`: at the asked address and HTTP port, and where
// the device row points, both with the row's account. A place whose texts do not fit the login buffers
// is left empty (not tried).
struct WriteLogins {
    LoginBuffers atAsked, atRow;
};
WriteLogins LoginsAfterWrite(const DEVICE_INFO& d, const QV_NETWORK_CFG& asked);

// Texts shared by the page and the start-up's follow of a write (translated where shown).
inline constexpr const char* kRowClashText =
    "Another device is stored with the camera's new address and port; this device keeps its address:";
inline constexpr const char* kOtherCameraText = "Another device answers at the address and port asked:";
// A camera that said yes while another answers at the place asked.
inline constexpr const char* kTakenOtherThereText =
    "The device took the network settings, but another device answers at the address and port asked:";
// Found at its old address after a write that moved it, the camera is reached there still.
inline constexpr const char* kStayedText = "The device still answers at its old address, which its row keeps.";

// Not found by the look-up's end, the camera is looked for further: the page's log row and what its
// message says of the channels closed for the write, and the start-up's news.
inline constexpr const char* kLookedForLog = "Device looked for at its new address";
inline constexpr const char* kChannelsWaitText =
    "These live channels were closed for the write and open again once the device is found:";
inline constexpr const char* kStillLookedForText =
    "It is still looked for where it was asked to go and where it was; its live channels open once it is "
    "found.";
// The follow's verdict on a camera that served its old settings where it was for a whole look-up.
inline constexpr const char* kStayedLog = "Device stayed at its old address";

std::string NetworkLogAbout(const QV_NETWORK_CFG& r, const std::string& dns2Text, const TranslateFn& tr);
