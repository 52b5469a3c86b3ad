/*
 * Checks the values typed into the settings dialogs and answers with a message key, or with null
 * when they pass. The text checks stop at the first rule that fails, so the user sees one message
 * at a time. PortNumber turns the port text into a number for the device dialog, and
 * DeviceHasOpenChannel builds on IsChannelOpen to decide whether a channel count may change. The
 * functions keep no state of their own; DeviceTableFull reads the global device table.
 */
#include "client/settings/dialog_checks.h"

#include "client/settings/lan_apply.h"
#include "media/recording_layout.h"
#include "platform/text_convert.h"

namespace {

constexpr size_t kFieldBytes = 31;  // a 32-byte login buffer and its terminator
constexpr size_t kFieldChars = 31;

// Counts wide characters, not UTF-8 bytes: a name of 20 two-byte letters is 40 bytes long but
// passes the limit of 31.
size_t Chars(const std::string& utf8) {
    return Utf8ToWide(utf8).size();
}

}  // namespace

const char* CheckDeviceDialog(const DeviceDialogInput& in) {
    if (in.host.empty()) return "IP or domain name can not be empty!";
    if (in.port.empty()) return "Port can not be empty!";
    if (PortNumber(in.port) == 0) return "Port must be a whole number from 1 to 65535!";
    if (in.user.empty()) return "User name can not be empty!";
    if (in.password.empty()) return "Password can not be empty!";
    const int channels = LeadingNumber(in.channels);
    if (channels < 1 || channels > kMaxChannels) return "Enter the number of channels is not correct!";
    if (in.areaIndex < 0 || in.areaIndex > 128) return "Please select the area!";
    if (in.password.size() > kFieldBytes) return "Password too long!";
    if (in.host.size() > kFieldBytes) return "Host is too long!";
    if (!in.name.empty() && Chars(in.name) > kFieldChars) return "Name is too long!";
    if (in.user.size() > kFieldBytes) return "User name too long!";
    if (!IsSafeHost(in.host)) return "IP or domain name is not valid!";
    return nullptr;
}

int PortNumber(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    // Empty or all-blank text stops here; the loop would otherwise index with npos.
    if (first == std::string::npos) return 0;
    int port = 0;
    for (size_t i = first; i <= last; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        port = port * 10 + (text[i] - '0');
        // Testing after every digit keeps port at 655359 or less before the test, so a long digit
        // string can't overflow the int. For "65536" the last step gives 6553 * 10 + 6, which is
        // refused.
        if (port > 65535) return 0;
    }
    return port;
}

const char* CheckAreaName(const std::wstring& name, const AREA_INFO* areas) {
    if (name.empty()) return "Area name can not be empty!";
    if (name.size() > kFieldChars) return "Area name too long!";
    for (const AREA_INFO* a = areas; a; a = a->next) {
        // Entries with ID 0 don't take part in the comparison, so their names stay available.
        if (a->ID != 0 && name == a->NAME) return "The Area already exists!";
    }
    return nullptr;
}

const char* CheckGroupName(const std::wstring& name, const GROUP_INFO* groups, int editingId) {
    if (name.empty()) return "Please enter a name for the group!";
    if (name.size() > kFieldChars) return "Group name too long!";
    for (const GROUP_INFO* g = groups; g; g = g->next) {
        // The group being edited is skipped, so it can be saved under its unchanged name.
        if (g->ID == -1 || (editingId >= 0 && g->ID == editingId)) continue;
        if (name == g->NAME) return "Group already exists!";
    }
    return nullptr;
}

const char* CheckChannelName(const std::wstring& name) {
    // An empty name passes; 30 characters pass and 31 are refused.
    return name.size() > 30 ? "Name of Channel too long!" : nullptr;
}

bool IsChannelOpen(const CHANNEL_INFO& channel) {
    return channel.mainConnection != 0 || channel.state != kChannelIdle;
}

bool DeviceHasOpenChannel(const DEVICE_INFO& device) {
    for (const CHANNEL_INFO& c : device.channels)
        if (IsChannelOpen(c)) return true;
    return false;
}

const char* CheckChannelCountChange(const DEVICE_INFO& current, int newCount) {
    // An unchanged count passes even while channels are open, so the other fields of a connected
    // device can still be edited.
    if (newCount == current.CHNM || !DeviceHasOpenChannel(current)) return nullptr;
    return "Change channels, stop all connections to the device channel, try again!";
}

bool DeviceTableFull() {
    for (const DEVICE_INFO& d : g_DeviceTable)
        if (!IsSlotUsed(d)) return false;
    return true;
}
