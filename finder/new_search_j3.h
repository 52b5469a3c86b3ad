#pragma once
// J3 family discovery: "YMS/1.0" search and commands over a multicast group; rows keyed by the
// device's Device-ID.
#include <QHostAddress>
#include <QObject>
#include <string>

#include "finder/dev_info.h"
#include "finder/finder_settings.h"
#include "finder/wire_text.h"

class CDeviceListModel;
class CUdpChannel;

class TNewSearchJ3 : public QObject {
    Q_OBJECT
  public:
    TNewSearchJ3(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent = nullptr);
    ~TNewSearchJ3() override;

    bool SetActive(bool on);
    bool IsActive() const;
    uint16_t ListenPort() const;

    bool FindDev();
    // Sends the commands whose values changed. True when every needed command left (also when
    // nothing changed); false when a value is refused (nothing is sent) or a send failed.
    bool SetJ3Params(const TDevInfo& newRec, const TDevInfo& oldRec);
    bool SendCmd(const std::string& bytes);

    void AddItem(const TDevInfo& rec);
    void addItem1(const TDevInfo& rec);

    std::string FClientID;  // echoed by the answers meant for this object; empty matches nothing
    std::string FUser;
    std::string FPwd;

  private:
    void OnReadData(const QByteArray& bytes, const QHostAddress& sender, quint16 port);

    CDeviceListModel* m_list;
    TFinderSettings m_settings;
    CWireText m_wire;
    CUdpChannel* m_send;       // FJ3Search
    CUdpChannel* m_multicast;  // FMultiCast
};
