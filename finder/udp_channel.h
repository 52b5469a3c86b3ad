#pragma once
// The finder's UDP layer: one socket on the UI thread. A send to the limited broadcast address
// leaves once per broadcast-capable interface (so no default route is needed), a send to a
// multicast group once per multicast-capable interface; other destinations are sent as given.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <string>

#include "finder/finder_settings.h"

class QUdpSocket;

class CUdpChannel : public QObject {
    Q_OBJECT
  public:
    // maxDatagram: larger datagrams are dropped unread (the components' receive buffers).
    explicit CUdpChannel(int maxDatagram, QObject* parent = nullptr);
    ~CUdpChannel() override;

    // Binds all local IPv4 addresses at `port` (0: any free port, which is
    // not shared); a given port is shared with other sockets.
    bool Open(uint16_t port);
    void Close();
    // Opens at `port` unless already open (on), or closes (off); true when the channel is as asked.
    bool SetActive(bool on, uint16_t port);
    bool IsOpen() const;
    uint16_t LocalPort() const;
    // Joins the group on every multicast-capable interface; does nothing for a unicast address.
    bool JoinGroup(const std::string& group);

    // Returns the number of datagrams that left (0 on failure or a bad address).
    int SendTo(const QByteArray& bytes, const std::string& host, uint16_t port);
    // Sends to the route's destination; true when at least one datagram left.
    bool Send(const std::string& bytes, const TUdpRoute& route);

  signals:
    void Datagram(const QByteArray& bytes, const QHostAddress& sender, quint16 senderPort);

  private:
    void ReadPending();

    int m_maxDatagram;
    QUdpSocket* m_socket = nullptr;
    QHostAddress m_group;
};

// The IPv4 address of a sender in dotted form ("" when it has none).
std::string SenderIPv4(const QHostAddress& sender);
