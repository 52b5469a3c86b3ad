/*
 * Sends and receives UDP datagrams through one IPv4 socket that exists only while the channel is
 * open. Open binds it and ties its readyRead to ReadPending, which emits one Datagram signal for
 * each datagram within the size limit. Broadcast sends, multicast sends and group joins share one
 * way of choosing interfaces. On a closed channel Send, SendTo, JoinGroup and LocalPort return
 * false or 0.
 */
#include "finder/udp_channel.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <vector>

namespace {

bool HasIPv4(const QNetworkInterface& iface) {
    for (const QNetworkAddressEntry& e : iface.addressEntries())
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return true;
    return false;
}

// Interfaces that carry a broadcast or multicast; loopback only when nothing else does.
std::vector<QNetworkInterface> SendInterfaces(QNetworkInterface::InterfaceFlag capability) {
    // Loopback interfaces are set apart without testing the capability, since they serve only when
    // no other interface qualifies.
    std::vector<QNetworkInterface> real, loop;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        auto f = iface.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || !HasIPv4(iface))
            continue;
        if (f & QNetworkInterface::IsLoopBack)
            loop.push_back(iface);
        else if (f & capability)
            real.push_back(iface);
    }
    return real.empty() ? loop : real;
}

}  // namespace

CUdpChannel::CUdpChannel(int maxDatagram, QObject* parent) : QObject(parent), m_maxDatagram(maxDatagram) {}

CUdpChannel::~CUdpChannel() {
    Close();
}

bool CUdpChannel::Open(uint16_t port) {
    // The old socket goes first, so a failed bind leaves the channel closed, not on its former
    // port.
    Close();
    m_socket = new QUdpSocket(this);
    // A family's own port is shared with the other programs that listen on it. A port of the
    // system's choice is not: shared, the system may hand out a port that another program's shared
    // socket holds, and the two would take each other's datagrams.
    const QAbstractSocket::BindMode mode = port ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
                                                : QAbstractSocket::BindMode(QAbstractSocket::DontShareAddress);
    if (!m_socket->bind(QHostAddress::AnyIPv4, port, mode)) {
        Close();
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &CUdpChannel::ReadPending);
    return true;
}

void CUdpChannel::Close() {
    if (!m_socket) return;
    m_socket->close();
    // Deletion is deferred because a Datagram handler may call Close while this socket is still
    // inside its readyRead signal.
    m_socket->deleteLater();
    m_socket = nullptr;
    m_group.clear();
}

bool CUdpChannel::SetActive(bool on, uint16_t port) {
    if (!on) {
        Close();
        return true;
    }
    // An open channel stays on its present port even if `port` differs.
    return IsOpen() || Open(port);
}

bool CUdpChannel::Send(const std::string& bytes, const TUdpRoute& route) {
    return SendTo(QByteArray::fromStdString(bytes), route.destHost, route.destPort) > 0;
}

bool CUdpChannel::IsOpen() const {
    return m_socket != nullptr;
}

uint16_t CUdpChannel::LocalPort() const {
    return m_socket ? m_socket->localPort() : 0;
}

bool CUdpChannel::JoinGroup(const std::string& group) {
    QHostAddress addr(QString::fromStdString(group));
    if (!m_socket || !addr.isMulticast()) return false;
    bool joined = false;
    for (const QNetworkInterface& iface : SendInterfaces(QNetworkInterface::CanMulticast))
        joined |= m_socket->joinMulticastGroup(addr, iface);
    // When no listed interface joined, the system picks one; a single success is enough.
    if (!joined) joined = m_socket->joinMulticastGroup(addr);
    if (joined) m_group = addr;
    return joined;
}

int CUdpChannel::SendTo(const QByteArray& bytes, const std::string& host, uint16_t port) {
    QHostAddress dest(QString::fromStdString(host));
    // QHostAddress parses addresses and looks up no names, so a host name ends here as null.
    if (!m_socket || dest.isNull() || dest.protocol() != QAbstractSocket::IPv4Protocol) return 0;
    bool broadcast = dest == QHostAddress(QHostAddress::Broadcast);
    if (!broadcast && !dest.isMulticast())
        return m_socket->writeDatagram(bytes, dest, port) == bytes.size() ? 1 : 0;
    int sent = 0;
    auto ifaces =
        SendInterfaces(broadcast ? QNetworkInterface::CanBroadcast : QNetworkInterface::CanMulticast);
    for (const QNetworkInterface& iface : ifaces) {
        QNetworkDatagram d(bytes, dest, port);
        d.setInterfaceIndex(iface.index());
        // With three interfaces and one failed write the result is 2, which Send reports as true.
        if (m_socket->writeDatagram(d) == bytes.size()) ++sent;
    }
    return sent;
}

void CUdpChannel::ReadPending() {
    // The pointer is tested on each round, as a Datagram handler may have closed the channel.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        qint64 size = m_socket->pendingDatagramSize();
        if (size > m_maxDatagram) {
            m_socket->readDatagram(nullptr, 0);  // discard it
            continue;
        }
        QNetworkDatagram d = m_socket->receiveDatagram(m_maxDatagram);
        if (!d.isValid()) break;
        emit Datagram(d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()));
    }
}

std::string SenderIPv4(const QHostAddress& sender) {
    bool ok = false;
    // This also turns an IPv4-mapped IPv6 sender into plain dotted form.
    quint32 v = sender.toIPv4Address(&ok);
    return ok ? QHostAddress(v).toString().toStdString() : std::string();
}
