/*
 * Checks the typed network settings, turns them into the record to write, and works out what that
 * write means for the device's row and the logins that look for the camera. CheckNetworkFields
 * comes first, as it yields the port BuildNetworkRecord takes and limits the text lengths.
 * DecideRowAfterWrite then compares the records before and after the write and searches the other
 * rows for the resulting address. The functions keep no state and leave the device table
 * unchanged; the caller applies the result.
 */
#include "client/settings/param_network.h"

#include <cstdio>
#include <cstring>

#include "client/settings/param_text.h"
#include "platform/text_convert.h"

namespace {
std::string Field(const char (&f)[40]) {
    return FieldText(f, sizeof f);
}
}  // namespace

// A host name fails here on its letters, an IPv6 address on its colons.
bool IsNetworkAddress(const std::string& text) {
    return !text.empty() && text != "0.0.0.0" && text.find_first_not_of("0123456789.") == std::string::npos;
}

const char* CheckNetworkFields(const NetworkFields& f, int* port) {
    if (!IsNetworkAddress(f.ip)) return "The IP Address is invalid!";
    if (!IsNetworkAddress(f.mask)) return "The subnetwork is invalid!";
    if (!IsNetworkAddress(f.gateway)) return "The gateway is invalid!";
    if (!IsNetworkAddress(f.dns1)) return "The Primary DNS is invalid!";
    int p = 0;
    // Both ends of the range count: 1024 and 49151 pass, 1023 and 49152 do not.
    if (!ParseDigits(f.port, &p) || !(p == 80 || (p >= 1024 && p <= 49151)))
        return "HTTP port error! Must be 80 or between 1024 and 49151.";
    // The secondary DNS had no check above but is copied into a fixed field too, so its length
    // counts here. A refusal leaves `port` untouched.
    for (const std::string* t : {&f.ip, &f.mask, &f.gateway, &f.dns1, &f.dns2})
        if (t->size() > 39) return "Network address text is too long!";
    *port = p;
    return nullptr;
}

QV_NETWORK_CFG BuildNetworkRecord(const QV_NETWORK_CFG& stored, const NetworkFields& f, int port) {
    // Whatever the page does not edit keeps the stored value.
    QV_NETWORK_CFG r = stored;
    r.ipMode = f.ipMode == 1 ? 1 : 0;
    r.dnsMode = f.dnsMode == 1 ? 1 : 0;
    FillField(r.ip, sizeof r.ip, f.ip);
    FillField(r.mask, sizeof r.mask, f.mask);
    FillField(r.gateway, sizeof r.gateway, f.gateway);
    FillField(r.dns1, sizeof r.dns1, f.dns1);
    if (f.dns2 != "0.0.0.0") FillField(r.dns2, sizeof r.dns2, f.dns2);
    r.httpPort = port;
    return r;
}

// Compares raw bytes, including those behind the end of a text, so a record is best compared with
// one copied from it.
bool SameNetworkRecord(const QV_NETWORK_CFG& a, const QV_NETWORK_CFG& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool CameraMoves(const QV_NETWORK_CFG& before, const QV_NETWORK_CFG& after) {
    return Field(before.ip) != Field(after.ip) || before.httpPort != after.httpPort;
}

AddressChange DecideAddressChange(const std::wstring& storedHost, int storedPort,
                                  const QV_NETWORK_CFG& before, const QV_NETWORK_CFG& after) {
    AddressChange c{storedHost, storedPort, false, false};
    const std::wstring oldIp = Utf8ToWide(Field(before.ip));
    const bool ipChanged = Field(before.ip) != Field(after.ip);
    const bool portChanged = before.httpPort != after.httpPort;
    c.cameraMoved = CameraMoves(before, after);
    // Host and port are decided separately. When the camera's port goes from 80 to 8080, a row
    // stored with port 9000 keeps 9000, though its host may still follow.
    if (ipChanged && storedHost == oldIp) c.host = Utf8ToWide(Field(after.ip));
    if (portChanged && storedPort == before.httpPort) c.port = after.httpPort;
    // Judged by the outcome, so the camera can have moved while the row stays as it was.
    c.rowChanged = c.host != storedHost || c.port != storedPort;
    return c;
}

// The secondary DNS is logged from the caller's text, since the record may hold the stored one
// instead. Text beyond 1023 bytes is cut off.
std::string NetworkLogAbout(const QV_NETWORK_CFG& r, const std::string& dns2Text, const TranslateFn& tr) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s%s %s%s %s%s %s%s %s%s %s%s %s%s %s%d", tr("IP Mode:").c_str(),
                  tr(r.ipMode ? "DHCP AUTO" : "DHCP Manual").c_str(), tr("IP Address:").c_str(),
                  Field(r.ip).c_str(), tr("Net Mask:").c_str(), Field(r.mask).c_str(), tr("Gateway:").c_str(),
                  Field(r.gateway).c_str(), tr("DNS Mode:").c_str(),
                  tr(r.dnsMode ? "DNS AUTO" : "DNS Manual").c_str(), tr("Primary DNS:").c_str(),
                  Field(r.dns1).c_str(), tr("Second DNS:").c_str(), dns2Text.c_str(),
                  tr("Http Port:").c_str(), r.httpPort);
    return text;
}

bool OtherDeviceHasAddress(const DEVICE_INFO* table, int slot, const std::wstring& host, int port) {
    // The device's own slot is skipped, or it would clash with itself. `table` must hold
    // kMaxDevices entries.
    for (int i = 0; i < kMaxDevices; ++i)
        if (i != slot && IsSlotUsed(table[i]) && table[i].PORT == port && host == table[i].HOST) return true;
    return false;
}

RowAfterWrite DecideRowAfterWrite(const DEVICE_INFO* table, int slot, const QV_NETWORK_CFG& before,
                                  const QV_NETWORK_CFG& after) {
    RowAfterWrite r;
    const DEVICE_INFO& d = table[slot];
    r.change = DecideAddressChange(d.HOST, d.PORT, before, after);
    // A row that keeps its address is no clash, even when another row already shares that address.
    // `slot` must be a valid index, as the row is read unchecked.
    r.clash = r.change.rowChanged && OtherDeviceHasAddress(table, slot, r.change.host, r.change.port);
    return r;
}

std::string AddressText(const std::wstring& host, int port) {
    return WideToUtf8(host) + ":" + std::to_string(port);
}

WriteLogins LoginsAfterWrite(const DEVICE_INFO& d, const QV_NETWORK_CFG& asked) {
    WriteLogins l;
    // On failure the buffers are emptied, so nothing half filled is left to try; each place is
    // decided without regard to the other.
    if (!MakeLoginBuffers(Utf8ToWide(Field(asked.ip)), d.USER, d.PASS, asked.httpPort, &l.atAsked))
        l.atAsked = {};
    if (!MakeLoginBuffers(d.HOST, d.USER, d.PASS, d.PORT, &l.atRow)) l.atRow = {};
    return l;
}
