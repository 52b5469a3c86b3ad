/*
 * Lets a responder tell which interface a datagram came in on and send its answer out of the same
 * one. The interface list is resolved first and then decides where groups are joined. Packet info
 * control messages carry the interface index both ways: the option set when a socket is opened
 * makes the kernel attach them to arriving datagrams, and the sender builds one itself to steer
 * the answer.
 */
#include "tools/camsim/sim_net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

bool CSimInterfaces::Resolve(const std::vector<std::string>& names, std::string* error) {
    m_indexes.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!(a->ifa_flags & IFF_LOOPBACK)) continue;
            int index = static_cast<int>(if_nametoindex(a->ifa_name));
            // Allows searches the list built so far, so an interface that getifaddrs reports once
            // per address is entered only once.
            if (index > 0 && !Allows(index)) m_indexes.push_back(index);
        }
        freeifaddrs(list);
    }
    for (const std::string& name : names) {
        int index = static_cast<int>(if_nametoindex(name.c_str()));
        // if_nametoindex gives 0 for an unknown name. The loopback indexes and those of earlier
        // names are already in the list when this fails.
        if (index <= 0) {
            *error = "no network interface \"" + name + "\"";
            return false;
        }
        if (!Allows(index)) m_indexes.push_back(index);
    }
    return true;
}

bool CSimInterfaces::Allows(int ifindex) const {
    return std::find(m_indexes.begin(), m_indexes.end(), ifindex) != m_indexes.end();
}

sockaddr_in SimAddress(const std::string& host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) a.sin_addr.s_addr = htonl(INADDR_ANY);
    return a;
}

bool IsMulticastAddress(const std::string& host) {
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && IN_MULTICAST(ntohl(a.s_addr));
}

int OpenSimUdp(uint16_t port, uint16_t* bound) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1, off = 0;
    // Only a given port is shared: a shared socket asking for any port may be handed one that
    // another program's shared socket holds.
    if (port) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // Only the groups this socket joined, on the interfaces it joined them on.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    sockaddr_in a = SimAddress("0.0.0.0", port);
    socklen_t len = sizeof a;
    // getsockname overwrites the address with the bound one, which is how a request for port 0
    // yields the real port number below.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    if (bound) *bound = ntohs(a.sin_port);
    return fd;
}

bool JoinSimGroup(int fd, const std::string& group, const CSimInterfaces& on) {
    bool joined = false;
    for (int index : on.Indexes()) {
        ip_mreqn m{};
        if (inet_pton(AF_INET, group.c_str(), &m.imr_multiaddr) != 1) return false;
        m.imr_ifindex = index;
        // One successful join is enough: an interface that refuses the group does not stop the
        // attempts on the others.
        joined |= setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    return joined;
}

bool ReceiveSimUdp(int fd, SimUdpDatagram* d) {
    static constexpr size_t kMax = 65536;
    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is truncated. If the
    // read fails, the string keeps this full size and holds no message.
    d->bytes.resize(kMax);
    char control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec io{d->bytes.data(), kMax};
    msghdr m{};
    m.msg_name = &d->from;
    m.msg_namelen = sizeof d->from;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT);
    if (n < 0) return false;
    d->bytes.resize(static_cast<size_t>(n));
    d->ifindex = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
            d->ifindex = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex;
    return true;
}

bool SendSimUdp(int fd, const std::string& bytes, const sockaddr_in& to, int ifindex,
                const std::string& fromIP) {
    auto send = [&](const std::string& from) {
        char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec io{const_cast<char*>(bytes.data()), bytes.size()};
        msghdr m{};
        m.msg_name = const_cast<sockaddr_in*>(&to);
        m.msg_namelen = sizeof to;
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = ifindex;
        if (!from.empty()) inet_pton(AF_INET, from.c_str(), &info.ipi_spec_dst);
        memcpy(CMSG_DATA(c), &info, sizeof info);
        return sendmsg(fd, &m, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    };
    // The second try leaves the source address zero, so the kernel picks one, but keeps the
    // interface index. It runs only when the first send failed, so the peer gets one copy.
    return send(fromIP) || send("");
}
