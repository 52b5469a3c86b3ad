#include "client/settings/param_network_pending.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "client/settings/param_text.h"
#include "platform/profile.h"
#include "platform/text_convert.h"

namespace {

constexpr const char* kSection = "NETWORKWRITE";

std::string Field(const char (&f)[40]) {
    return FieldText(f, sizeof f);
}

// Key and value of every entry, in the order they are written.
std::vector<std::pair<const char*, std::string>> Entries(const PendingNetworkWrite& w) {
    return {{"Device", std::to_string(w.deviceId)},  {"Channel", std::to_string(w.channel)},
            {"OldIP", Field(w.before.ip)},            {"OldPort", std::to_string(w.before.httpPort)},
            {"IPMode", std::to_string(w.asked.ipMode)}, {"DNSMode", std::to_string(w.asked.dnsMode)},
            {"IP", Field(w.asked.ip)},                {"Mask", Field(w.asked.mask)},
            {"Gateway", Field(w.asked.gateway)},      {"DNS1", Field(w.asked.dns1)},
            {"DNS2", Field(w.asked.dns2)},            {"Port", std::to_string(w.asked.httpPort)}};
}

bool SameWrite(const PendingNetworkWrite& a, const PendingNetworkWrite& b) {
    return Entries(a) == Entries(b);
}

// The process's writes out, by token. Their holders may go on a worker thread.
std::mutex g_outLock;
std::map<int, std::string> g_out;
int g_nextToken = 0;

}  // namespace

bool SavePendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write) {
    CProfileFile ini(configPath);
    for (const auto& [key, value] : Entries(write)) ini.Set(kSection, key, value);
    return ini.Save();
}

std::optional<PendingNetworkWrite> LoadPendingNetworkWrite(const std::string& configPath) {
    const CProfileFile ini(configPath);
    PendingNetworkWrite w;
    w.deviceId = ini.GetInt(kSection, "Device", -1);
    if (w.deviceId < 0) return std::nullopt;
    w.channel = std::clamp(ini.GetInt(kSection, "Channel", 0), 0, 127);
    auto text = [&](const char* key, char (&field)[40]) {
        // A text longer than the field leaves it empty: a cut address may reach another camera.
        FillField(field, sizeof field, ini.GetString(kSection, key, ""));
    };
    auto port = [&](const char* key) { return std::clamp(ini.GetInt(kSection, key, 80), 1, 65535); };
    text("OldIP", w.before.ip);
    w.before.httpPort = port("OldPort");
    w.asked.ipMode = std::clamp(ini.GetInt(kSection, "IPMode", 0), 0, 1);
    w.asked.dnsMode = std::clamp(ini.GetInt(kSection, "DNSMode", 0), 0, 1);
    text("IP", w.asked.ip);
    text("Mask", w.asked.mask);
    text("Gateway", w.asked.gateway);
    text("DNS1", w.asked.dns1);
    text("DNS2", w.asked.dns2);
    w.asked.httpPort = port("Port");
    if (w.asked.ip[0] == 0) return std::nullopt;
    return w;
}

void ClearPendingNetworkWrite(const std::string& configPath, const PendingNetworkWrite& write) {
    const std::optional<PendingNetworkWrite> kept = LoadPendingNetworkWrite(configPath);
    if (!kept || !SameWrite(*kept, write)) return;
    CProfileFile ini(configPath);
    for (const auto& entry : Entries(write)) ini.Set(kSection, entry.first, std::nullopt);
    ini.Save();
}

CNetworkWriteOut::CNetworkWriteOut(std::string configPath, PendingNetworkWrite write, std::string camera)
    : m_configPath(std::move(configPath)), m_write(write) {
    m_kept = SavePendingNetworkWrite(m_configPath, m_write);
    std::lock_guard lock(g_outLock);
    m_token = ++g_nextToken;
    g_out[m_token] = std::move(camera);
}

CNetworkWriteOut::~CNetworkWriteOut() {
    std::lock_guard lock(g_outLock);
    g_out.erase(m_token);
}

void CNetworkWriteOut::Answered() {
    if (m_kept) ClearPendingNetworkWrite(m_configPath, m_write);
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
