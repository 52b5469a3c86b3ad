#pragma once
// J7 family discovery: "CTP/1.0" search and the setip command, whose status answer is passed on.
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "finder/dev_info.h"
#include "finder/finder_settings.h"
#include "finder/wire_text.h"

class CDeviceListModel;
class CUdpChannel;

class TSearchJ7 : public QObject {
    Q_OBJECT
  public:
    TSearchJ7(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent = nullptr);
    ~TSearchJ7() override;

    bool SetActive(bool on);
    bool IsActive() const;
    uint16_t LocalPort() const;

    bool FindDev();
    // interfaceIP: the device's address as it was found. False when a value is refused or nothing left.
    bool SetIP(const TDevInfo& newRec, const std::string& interfaceIP);
    bool SendCmd(const std::string& text);
    // FsendFlag: true from a SetIP until its device's status answer, however late that comes.
    bool IsSetPending() const;

    void AddItem(const TDevInfo& rec);
    void addItem1(const TDevInfo& rec);

    std::string FPwd;  // the device password for SetIP

  signals:
    // The status answer of the device being set ("CTP/1.0 200 OK" or "CTP/1.0 401 Unauthorized" in it).
    void SetIpResult(const QString& text);

  private:
    void OnReadData(const QByteArray& bytes, const QHostAddress& sender, quint16 port);

    CDeviceListModel* m_list;
    TFinderSettings m_settings;
    CWireText m_wire;
    CUdpChannel* m_udp;
    // One entry per set still waiting for its status answer: the device's address before and after
    // the set (it answers from either). Each answer takes the oldest entry of its sender; a later set
    // of another camera does not drop an earlier one's answer.
    struct TPendingSet {
        std::string before, after;
    };
    std::vector<TPendingSet> m_pending;
};
