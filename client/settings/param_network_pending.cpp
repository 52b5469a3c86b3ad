/*
 * Keeps network writes that have no answer yet in two places: as keys under a device prefix in one
 * section of an ini file, where they outlast the process, and as lines of text in a table of the
 * running process. The file functions build on Read, Write and Erase, and Clamped gives a write
 * the same form in memory as after reading it back. CNetworkWriteOut ties the two places together:
 * construction lists the write, Answered takes it out of both, and destruction without Answered
 * unlists it but leaves the file alone.
 */
#include "client/settings/param_network_pending.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "client/settings/param_network.h"
#include "client/settings/param_text.h"
#include "platform/profile.h"
#include "platform/text_convert.h"

namespace {

constexpr const char* kSection = "NETWORKWRITE";

std::string Field(const char (&f)[40]) {
    // The parameter is a reference to the array, so sizeof gives 40 and not the size of a pointer.
    return FieldText(f, sizeof f);
}

// "channel:pane,..." of the channels closed for the write.
std::string ClosedText(const std::vector<std::pair<int, int>>& closed) {
    // Channels {3, 1} and {5, -1} give "3:1,5:-1"; an empty list gives an empty text.
    std::string text;
    for (const auto& [channel, pane] : closed) {
        if (!text.empty()) text += ",";
        text += std::to_string(channel) + ":" + std::to_string(pane);
    }
    return text;
}

// What ClosedText wrote; an entry that is not a channel of a device and a pane (or -1) is left out.
std::vector<std::pair<int, int>> ParseClosed(const std::string& text) {
    std::vector<std::pair<int, int>> closed;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find(',', from);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(from, end - from);
        // Moved on before the checks, so that a `continue` below cannot read the same entry again.
        // After the last entry it is one past the size, which ends the loop.
        from = end + 1;
        const size_t colon = entry.find(':');
        int channel = 0, pane = 0;
        if (colon == std::string::npos || !ParseDigits(entry.substr(0, colon), &channel)) continue;
        const std::string paneText = entry.substr(colon + 1);
        if (paneText == "-1")
            pane = -1;
        else if (!ParseDigits(paneText, &pane))
            continue;
        // Panes -1 to 15 pass: "3:15" is kept, "3:16" is dropped.
        if (channel < kMaxChannels && pane < 16) closed.emplace_back(channel, pane);
    }
    return closed;
}

// Key and value of every entry, in the order they are written.
std::vector<std::pair<const char*, std::string>> Entries(const PendingNetworkWrite& w) {
    // This list is both what Write stores and what SameWrite compares. A field added here must
    // also be read in Read, or a kept write no longer equals the one in memory.
    return {{"Device", std::to_string(w.deviceId)},  {"Channel", std::to_string(w.channel)},
            {"OldIP", Field(w.before.ip)},            {"OldPort", std::to_string(w.before.httpPort)},
            {"MAC", Field(w.asked.mac)},              {"IPMode", std::to_string(w.asked.ipMode)},
            {"DNSMode", std::to_string(w.asked.dnsMode)}, {"IP", Field(w.asked.ip)},
            {"Mask", Field(w.asked.mask)},            {"Gateway", Field(w.asked.gateway)},
            {"DNS1", Field(w.asked.dns1)},            {"DNS2", Field(w.asked.dns2)},
            {"Port", std::to_string(w.asked.httpPort)},  {"Closed", ClosedText(w.closed)}};
}

// 0 becomes 1 and 70000 becomes 65535.
int Port(int value) {
    return std::clamp(value, 1, 65535);
}

// What a write can have: the form it is kept in and read back in.
PendingNetworkWrite Clamped(PendingNetworkWrite w) {
    w.channel = std::clamp(w.channel, 0, 127);
    w.before.httpPort = Port(w.before.httpPort);
    w.asked.ipMode = std::clamp(w.asked.ipMode, 0, 1);
    w.asked.dnsMode = std::clamp(w.asked.dnsMode, 0, 1);
    w.asked.httpPort = Port(w.asked.httpPort);
    // Only the asked MAC is stored, so the old settings take theirs from it, here as after a
    // restart.
    std::memcpy(w.before.mac, w.asked.mac, sizeof w.before.mac);
    // The trip through the text drops the entries that reading would drop, so both forms hold the
    // same list.
    w.closed = ParseClosed(ClosedText(w.closed));
    return w;
}

bool SameWrite(const PendingNetworkWrite& a, const PendingNetworkWrite& b) {
    // Clamping both sides lets a write held with port 0 match its kept copy, which reads back as
    // port 1.
    return Entries(Clamped(a)) == Entries(Clamped(b));
}

// The prefix of a device's keys; "" names the entry an earlier version kept, without one.
std::string PrefixOf(int deviceId) {
    return std::to_string(deviceId) + ".";
}

// "12.IP" gives "12."; a key without a dot, such as "IP", gives the empty prefix.
std::string PrefixOfKey(const std::string& key) {
    const size_t dot = key.find('.');
    return dot == std::string::npos ? std::string() : key.substr(0, dot + 1);
}

// The entries' prefixes, in file order.
std::vector<std::string> Prefixes(const CProfileFile& ini) {
    std::vector<std::string> prefixes;
    for (const std::string& key : ini.Keys(kSection)) {
        const std::string prefix = PrefixOfKey(key);
        if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) prefixes.push_back(prefix);
    }
    return prefixes;
}

// Whole prefixes are compared, so erasing "1." leaves "12.IP" alone. The caller saves the file.
void Erase(CProfileFile& ini, const std::string& prefix) {
    for (const std::string& key : ini.Keys(kSection))
        if (PrefixOfKey(key) == prefix) ini.Set(kSection, key, std::nullopt);
}

// The entry under `prefix`, clamped; none when it names no device or no address the page takes.
std::optional<PendingNetworkWrite> Read(const CProfileFile& ini, const std::string& prefix) {
    PendingNetworkWrite w;
    // Without a prefix the device comes from the "Device" key, and -1 for a missing key is refused
    // below. With one, the digits before the dot are the device.
    if (prefix.empty())
        w.deviceId = ini.GetInt(kSection, "Device", -1);
    else if (!ParseDigits(std::string_view(prefix).substr(0, prefix.size() - 1), &w.deviceId) ||
             prefix != PrefixOf(w.deviceId))
        return std::nullopt;  // "012." would be an entry that the device's own saves never replace
    if (w.deviceId < 0) return std::nullopt;
    auto key = [&](const char* name) { return prefix + name; };
    auto text = [&](const char* name, char (&field)[40]) {
        // A text longer than the field leaves it empty: a cut address may reach another camera.
        FillField(field, sizeof field, ini.GetString(kSection, key(name), ""));
    };
    w.channel = ini.GetInt(kSection, key("Channel"), 0);
    text("OldIP", w.before.ip);
    w.before.httpPort = ini.GetInt(kSection, key("OldPort"), 80);
    text("MAC", w.asked.mac);
    w.asked.ipMode = ini.GetInt(kSection, key("IPMode"), 0);
    w.asked.dnsMode = ini.GetInt(kSection, key("DNSMode"), 0);
    text("IP", w.asked.ip);
    text("Mask", w.asked.mask);
    text("Gateway", w.asked.gateway);
    text("DNS1", w.asked.dns1);
    text("DNS2", w.asked.dns2);
    w.asked.httpPort = ini.GetInt(kSection, key("Port"), 80);
    w.closed = ParseClosed(ini.GetString(kSection, key("Closed"), ""));
    // The asked address alone decides whether the entry counts; the other texts may be empty.
    if (!IsNetworkAddress(Field(w.asked.ip))) return std::nullopt;
    return Clamped(w);
}

// Under the device's prefix; the prefix names the device.
void Write(CProfileFile& ini, const PendingNetworkWrite& w) {
    const std::string prefix = PrefixOf(w.deviceId);
    for (const auto& [key, value] : Entries(w))
        if (std::string_view(key) != "Device") ini.Set(kSection, prefix + key, value);
}

// The process's writes out, by token. Their holders may go on a worker thread.
std::mutex g_outLock;
// Tokens only grow, so the map lists the writes in the order they were made. g_outLock guards the
// counter too.
std::map<int, std::string> g_out;
int g_nextToken = 0;

}  // namespace

bool SavePendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write) {
    CProfileFile ini(configPath);
    // An earlier version's entry of another device becomes that device's own; the device's own is replaced.
    if (const std::optional<PendingNetworkWrite> legacy = Read(ini, "")) {
        // With an unprefixed entry for device 3, saving device 5 rewrites it under "3."; saving
        // device 3 just drops it.
        Erase(ini, "");
        if (legacy->deviceId != write.deviceId) Write(ini, *legacy);
    }
    Erase(ini, PrefixOf(write.deviceId));
    Write(ini, Clamped(write));
    return ini.Save();
}

// At most one write per device, in order of device ID. When a prefixed and an unprefixed entry
// name the same device, try_emplace keeps the one that comes first in the file.
std::vector<PendingNetworkWrite> LoadPendingNetworkWrites(const std::string& configPath) {
    const CProfileFile ini(configPath);
    std::map<int, PendingNetworkWrite> writes;
    for (const std::string& prefix : Prefixes(ini))
        if (std::optional<PendingNetworkWrite> w = Read(ini, prefix)) writes.try_emplace(w->deviceId, *w);
    std::vector<PendingNetworkWrite> out;
    for (auto& [id, w] : writes) out.push_back(std::move(w));
    return out;
}

std::optional<PendingNetworkWrite> LoadPendingNetworkWrite(const std::string& configPath, int deviceId) {
    for (PendingNetworkWrite& w : LoadPendingNetworkWrites(configPath))
        if (w.deviceId == deviceId) return std::move(w);
    return std::nullopt;
}

void ClearPendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write) {
    CProfileFile ini(configPath);
    bool changed = false;
    for (const std::string& prefix : {PrefixOf(write.deviceId), std::string()}) {
        const std::optional<PendingNetworkWrite> kept = Read(ini, prefix);
        // A newer write to the same device differs in its entries and stays kept when an older one
        // is answered.
        if (!kept || kept->deviceId != write.deviceId || !SameWrite(*kept, write)) continue;
        Erase(ini, prefix);
        changed = true;
    }
    if (changed) ini.Save();
}

// Erases what Read refuses as well as what `known` denies, so `known` must be able to tell which
// devices exist.
void ForgetUnusableNetworkWrites(const std::string& configPath, const std::function<bool(int deviceId)>& known) {
    CProfileFile ini(configPath);
    bool changed = false;
    for (const std::string& prefix : Prefixes(ini)) {
        const std::optional<PendingNetworkWrite> kept = Read(ini, prefix);
        if (kept && known(kept->deviceId)) continue;
        Erase(ini, prefix);
        changed = true;
    }
    if (changed) ini.Save();
}

CNetworkWriteOut::CNetworkWriteOut(std::string configPath, PendingNetworkWrite write, std::string camera,
                                   const std::string& notKept)
    : m_configPath(std::move(configPath)), m_write(write) {
    // Saved before it is listed, and outside the lock. A failed save does not stop the write:
    // `notKept` is added to its text, and Answered then leaves the file alone.
    m_kept = SavePendingNetworkWrite(m_configPath, m_write);
    if (!m_kept) camera += " " + notKept;
    std::lock_guard lock(g_outLock);
    m_token = ++g_nextToken;
    g_out[m_token] = std::move(camera);
}

// For a write already in the file: nothing is saved, and m_kept starts true so that Answered
// clears it.
CNetworkWriteOut::CNetworkWriteOut(std::string configPath, PendingNetworkWrite write, std::string camera)
    : m_configPath(std::move(configPath)), m_write(std::move(write)), m_kept(true) {
    std::lock_guard lock(g_outLock);
    m_token = ++g_nextToken;
    g_out[m_token] = std::move(camera);
}

CNetworkWriteOut::~CNetworkWriteOut() {
    std::lock_guard lock(g_outLock);
    // After Answered the token is already gone, and this erase does nothing.
    g_out.erase(m_token);
}

void CNetworkWriteOut::Answered() {
    if (m_kept) ClearPendingNetworkWrite(m_configPath, m_write);
    // A second call then skips the file.
    m_kept = false;
    std::lock_guard lock(g_outLock);
    g_out.erase(m_token);
}

std::vector<std::string> NetworkWritesOut() {
    std::lock_guard lock(g_outLock);
    std::vector<std::string> out;
    for (const auto& entry : g_out) out.push_back(entry.second);
    return out;
}
