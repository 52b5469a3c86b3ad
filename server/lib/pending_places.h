#pragma once
// The places of new connections: each holds one from its accept until its first message is answered.
// They are counted per address as they are taken and freed, so that the listener judges a newcomer
// without walking every place. Not thread-safe; the server calls it under its lock.
#include <chrono>
#include <cstdint>
#include <map>

#include "server/lib/login_throttle.h"

// A connection in its place. It is silent until its thread begins to read (claimed) or bytes wait in
// its socket. A silent one can be shut down to make room, and so can a login that waits for its turn or
// its slow-down, since neither has begun anything another must wait for.
struct PENDING_CONNECTION {
    PEER_ADDR peer{};
    uint64_t order = 0;  // accept order: the lowest is the oldest
    std::chrono::steady_clock::time_point accepted{};
    bool claimed = false;   // its thread has begun to read the first message
    bool handling = false;  // its login has taken its turn
    bool waiting = false;   // its login waits for its turn or its slow-down; its password is not checked
    bool evicted = false;   // made room; its thread answers or ends it
    // What held it back, for the tests to tell a shut-out from a slow machine: the times the listener
    // found no place for it and waited, the times its login waited for its turn, and the slow-down the
    // throttle gave its login.
    int placeWaits = 0;
    int turnWaits = 0;
    std::chrono::milliseconds slowDown{0};
};

class CPendingPlaces {
  public:
    void Take(int socket, const PENDING_CONNECTION& c);
    // Its place is free at once, although its thread still has to end the connection.
    void Evict(int socket);
    // Its thread is done with the first message.
    void Free(int socket);
    PENDING_CONNECTION& At(int socket) { return m_bySocket.at(socket); }

    int Taken() const { return m_taken; }
    int TakenBy(const PEER_ADDR& peer) const;

    auto begin() { return m_bySocket.begin(); }
    auto end() { return m_bySocket.end(); }
    auto begin() const { return m_bySocket.begin(); }
    auto end() const { return m_bySocket.end(); }

  private:
    void Release(const PENDING_CONNECTION& c);

    std::map<int, PENDING_CONNECTION> m_bySocket;  // every connection in its first message, evicted or not
    std::map<PEER_ADDR, int> m_takenBy;
    int m_taken = 0;
};
