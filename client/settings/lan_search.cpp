/*
 * Runs one LAN search session and routes the library's callbacks to the sinks given to Open. Open
 * stores the sinks in a global registry under a fresh key and hands that key to the library;
 * OnReply and OnCommand look it up and run the sink under the sinks' own lock. Close closes the
 * handle, removes the entry and marks the sinks dead, so a late callback finds nothing to call.
 * The handle has no lock of its own, so the session's methods must not overlap.
 */
#include "client/settings/lan_search.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

struct CLanSearch::Sinks {
    std::mutex lock;  // held while a sink runs, so Close knows none runs after it
    bool alive = true;
    ReplySink reply;
    CommandSink command;
};

namespace {

// The callbacks get a key, never a pointer: a callback may still start after its session is gone.
std::mutex g_registryLock;
// Callers hold g_registryLock for as long as they touch the map.
std::map<intptr_t, std::shared_ptr<CLanSearch::Sinks>>& Registry() {
    static std::map<intptr_t, std::shared_ptr<CLanSearch::Sinks>> registry;
    return registry;
}
// Guarded by g_registryLock. Keys count up and are not reused, so a late callback cannot reach a
// newer session's sinks.
intptr_t g_nextKey = 1;

// Returns a shared owner, so the sinks outlive their registry entry while a callback uses them.
// The registry lock is released before a sink runs.
std::shared_ptr<CLanSearch::Sinks> Lookup(intptr_t key) {
    std::lock_guard guard(g_registryLock);
    auto it = Registry().find(key);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace

std::vector<std::string> LocalIpv4Addresses() {
    std::vector<std::string> names, addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_name) continue;
        auto at = std::find(names.begin(), names.end(), i->ifa_name);
        size_t index = at - names.begin();
        if (at == names.end()) {
            names.push_back(i->ifa_name);
            addresses.push_back("0.0.0.0");
        }
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && addresses[index] == "0.0.0.0") {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            addresses[index] = text;
        }
    }
    freeifaddrs(list);
    // Open copies the result into ten slots; a longer list would run past them.
    if (addresses.size() > 10) addresses.resize(10);
    return addresses;
}

int CLanSearch::Open(ReplySink onReply, CommandSink onCommand) {
    if (!m_handle) {
        // Without an interface in the settings the library's default stands (PLOVEN_INTERFACE, else the
        // system's choice).
        if (!m_settings.iface.empty()) PLV_SetInterface(m_settings.iface.c_str());
        PLV_HANDLE h = 0;
        if (PLV_Open(m_settings.group.c_str(), m_settings.port, 2, &h) != 0 || !h) return kOpenFailed;
        m_handle = h;
        const std::vector<std::string> local = LocalIpv4Addresses();
        char slots[10][16] = {};
        for (size_t i = 0; i < local.size(); ++i) std::strncpy(slots[i], local[i].c_str(), 15);
        PLV_SetLocalAddresses(slots, static_cast<int>(local.size()));
    }
    auto sinks = std::make_shared<Sinks>();
    sinks->reply = std::move(onReply);
    sinks->command = std::move(onCommand);
    {
        std::lock_guard guard(g_registryLock);
        // A repeated Open keeps the handle and puts the new sinks under a new key.
        if (m_key) Registry().erase(m_key);
        m_key = g_nextKey++;
        // Must come before the registrations below, so that the first callback already finds its
        // sinks.
        Registry()[m_key] = sinks;
    }
    PLV_SetCommandCallback(m_handle, &CLanSearch::OnCommand, m_key);
    if (PLV_SetReplyCallback(m_handle, &CLanSearch::OnReply, m_key) != 0) return kRegisterFailed;
    return kOpened;
}

int CLanSearch::Search() {
    return m_handle ? PLV_Search(m_handle) : -1;
}

int CLanSearch::SendCommand(const LAN_CREDENTIALS& who, int mode, const void* data) {
    return m_handle ? PLV_SendCommand(m_handle, &who, mode, data) : -1;
}

void CLanSearch::Close() {
    if (m_handle) {
        PLV_Close(m_handle);
        m_handle = 0;
    }
    std::shared_ptr<Sinks> sinks;
    {
        std::lock_guard guard(g_registryLock);
        auto it = Registry().find(m_key);
        if (it != Registry().end()) {
            sinks = it->second;
            Registry().erase(it);
        }
        m_key = 0;
    }
    if (sinks) {
        // Waits at most for a sink that is posting right now; sinks never block.
        std::lock_guard guard(sinks->lock);
        // Set under the lock that sinks run under, so a sink must not call Close on its own
        // session: the mutex is not recursive.
        sinks->alive = false;
    }
}

int CLanSearch::OnReply(int, int, const LAN_SEARCH_REPLY* reply, intptr_t user) {
    std::shared_ptr<Sinks> sinks = Lookup(user);
    if (!sinks || !reply) return 0;
    std::lock_guard guard(sinks->lock);
    // alive is tested again because Close may have run between the lookup and the lock.
    if (sinks->alive && sinks->reply) sinks->reply(*reply);
    return 0;
}

int CLanSearch::OnCommand(int status, const char* text, int, intptr_t user) {
    std::shared_ptr<Sinks> sinks = Lookup(user);
    if (!sinks) return -1;
    std::lock_guard guard(sinks->lock);
    if (!sinks->alive || !sinks->command) return -1;
    // Reads at most 256 bytes, even when no terminator comes earlier; a null text reaches the sink
    // as an empty one.
    return sinks->command(status, text ? std::string(text, strnlen(text, 256)) : std::string());
}
