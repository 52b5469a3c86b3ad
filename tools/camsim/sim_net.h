#pragma once
// UDP for the LAN search and discovery responders. Sockets sit on the wildcard address, so searches
// sent to the limited broadcast or to a group arrive, and report the interface each datagram came in
// on: camsim answers only on loopback and on the interfaces the user names. Answers leave on the
// interface the request came in on, from the camera's own address where the system allows it.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

struct SimUdpDatagram {
    std::string bytes;
    sockaddr_in from{};
    int ifindex = 0;  // the interface it arrived on
};

class CSimInterfaces {
  public:
    // Every loopback interface and the named ones; false with *error for a name the host lacks.
    bool Resolve(const std::vector<std::string>& names, std::string* error);
    bool Allows(int ifindex) const;
    const std::vector<int>& Indexes() const { return m_indexes; }

  private:
    std::vector<int> m_indexes;
};

sockaddr_in SimAddress(const std::string& host, uint16_t port);  // a bad host gives 0.0.0.0
bool IsMulticastAddress(const std::string& host);

// Bound to the wildcard address at `port`, shared with other programs on it (0: any free port, not
// shared, reported in *bound); -1 on failure.
int OpenSimUdp(uint16_t port, uint16_t* bound);
// Joins `group` on each allowed interface; false when no join succeeded.
bool JoinSimGroup(int fd, const std::string& group, const CSimInterfaces& on);
// One waiting datagram; false when none could be read.
bool ReceiveSimUdp(int fd, SimUdpDatagram* d);
// Sends out of interface `ifindex` (0: the system's choice) from `fromIP` (the camera's address; the
// system's choice when it is no address of this host or cannot leave on that interface).
bool SendSimUdp(int fd, const std::string& bytes, const sockaddr_in& to, int ifindex,
                const std::string& fromIP);
