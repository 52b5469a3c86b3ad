#pragma once
// Slows down password guessing: after a few logins from one address that did not succeed every further
// attempt from it waits a little longer, up to a cap. An attempt counts when it begins, so attempts
// made in parallel wait in turn; a success clears the address. Not thread-safe; the server calls it
// under its lock.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <map>

// A peer's address: IPv4 as an IPv4-mapped IPv6 address, so both families compare alike.
struct PEER_ADDR {
    uint8_t bytes[16];
    auto operator<=>(const PEER_ADDR&) const = default;
};

// The remote address of a connected socket (all zeros when it cannot be read).
PEER_ADDR PeerOf(int socket);

class CLoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kStep{1000};
    static constexpr std::chrono::milliseconds kMaxDelay{10000};
    static constexpr std::chrono::minutes kForget{15};
    static constexpr size_t kMaxAddresses = 4096;

    // Counts a login attempt from this address and says how long it waits before it is checked.
    std::chrono::milliseconds Attempt(const PEER_ADDR& peer, Clock::time_point now = Clock::now());
    void Succeeded(const PEER_ADDR& peer) { m_failures.erase(peer); }

  private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
    };
    void Forget(Clock::time_point now);
    std::map<PEER_ADDR, Entry> m_failures;
};
