#pragma once
// G family discovery: search broadcasts, answers into list rows, and the network set.
#include <QHostAddress>
#include <QObject>
#include <string>

#include "finder/dev_info.h"
#include "finder/finder_settings.h"
#include "finder/wire_text.h"

class CDeviceListModel;
class CUdpChannel;

class TSearchG : public QObject {
    Q_OBJECT
  public:
    // Binds the family's socket at once (see IsActive).
    TSearchG(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent = nullptr);
    ~TSearchG() override;

    bool SetActive(bool on);
    bool IsActive() const;
    uint16_t LocalPort() const;

    bool FindDev();
    // Sends the set datagram built from the account and newRec (oldRec is not needed by this family).
    // False when an address is not valid IPv4 or nothing could be sent.
    bool SendSetCmd(const std::string& user, const std::string& password, const TDevInfo& newRec,
                    const TDevInfo& oldRec);

    void AddItem(const TDevInfo& rec);
    void addItem1(const TDevInfo& rec);

  private:
    void OnReadData(const QByteArray& bytes, const QHostAddress& sender, quint16 port);

    CDeviceListModel* m_list;
    TFinderSettings m_settings;
    CWireText m_wire;
    CUdpChannel* m_udp;
};
