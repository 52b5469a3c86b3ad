/*
 * Keeps the total and per-address counts in step with the socket map: Evict gives the counts back
 * but leaves the entry, whose flag keeps Free from releasing twice.
 */
#include "server/lib/pending_places.h"

void CPendingPlaces::Take(int socket, const PENDING_CONNECTION& c) {
    m_bySocket[socket] = c;
    ++m_takenBy[c.peer];
    ++m_taken;
}

void CPendingPlaces::Evict(int socket) {
    PENDING_CONNECTION& c = m_bySocket.at(socket);
    if (c.evicted) return;
    c.evicted = true;
    Release(c);
}

void CPendingPlaces::Free(int socket) {
    auto it = m_bySocket.find(socket);
    if (it == m_bySocket.end()) return;
    if (!it->second.evicted) Release(it->second);
    m_bySocket.erase(it);
}

int CPendingPlaces::TakenBy(const PEER_ADDR& peer) const {
    auto it = m_takenBy.find(peer);
    return it == m_takenBy.end() ? 0 : it->second;
}

void CPendingPlaces::Release(const PENDING_CONNECTION& c) {
    --m_taken;
    // The peer must still be the one Take counted; an address reaching zero is erased.
    auto it = m_takenBy.find(c.peer);
    if (--it->second == 0) m_takenBy.erase(it);
}
