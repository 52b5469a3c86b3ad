/*
 * Keys each peer by a 16-byte address, derives its wait from the attempts counted under that key,
 * and drops stale entries as each attempt starts, so no timer is needed.
 */
#include "server/lib/login_throttle.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

PEER_ADDR PeerOf(int socket) {
    PEER_ADDR peer{};
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return peer;
    if (ss.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        // Bytes 0 to 9 stay zero from the initializer, completing the IPv4-mapped prefix.
        peer.bytes[10] = peer.bytes[11] = 0xFF;
        memcpy(peer.bytes + 12, &in->sin_addr, 4);
    } else if (ss.ss_family == AF_INET6) {
        memcpy(peer.bytes, &reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr, 16);
    }
    return peer;
}

std::chrono::milliseconds CLoginThrottle::Attempt(const PEER_ADDR& peer, Clock::time_point now) {
    Forget(now);
    // A known address adds no entry, so it pushes nobody out.
    if (m_failures.size() >= kMaxAddresses && !m_failures.count(peer)) {
        // Keep the memory bounded: drop the address that failed longest ago.
        auto oldest =
            std::min_element(m_failures.begin(), m_failures.end(),
                             [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        m_failures.erase(oldest);
    }
    Entry& e = m_failures[peer];
    int before = e.failures++;
    e.last = now;
    // A count before this attempt of 0 to 2 waits nothing, 3 waits 1000 ms, 4 waits 2000 ms, 12
    // and up the 10000 ms cap.
    if (before < kFreeFailures) return std::chrono::milliseconds(0);
    return std::min(kMaxDelay, kStep * (before - kFreeFailures + 1));
}

void CLoginThrottle::Forget(Clock::time_point now) {
    std::erase_if(m_failures, [&](const auto& kv) { return now - kv.second.last > kForget; });
}
