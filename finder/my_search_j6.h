#pragma once
// J6 family discovery: binary search, the extended-parameter and version queries that update
// listed rows, and the modify request (no account: the old identity picks the device).
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <deque>
#include <string>
#include <vector>

#include "finder/dev_info.h"
#include "finder/finder_settings.h"
#include "finder/wire_text.h"

class CDeviceListModel;
class CUdpChannel;

class TMYSearchJ6 : public QObject {
    Q_OBJECT
  public:
    TMYSearchJ6(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent = nullptr);
    ~TMYSearchJ6() override;

    bool SetActive(bool on);
    bool IsActive() const;
    uint16_t LocalPort() const;
    // Whether selection queries are still waiting for their pause.
    bool HasQueued() const { return !m_queued.empty() || m_pause.isActive(); }

    bool FindDev();
    // The three queries a window sends when a row of this family is selected, in this order. Each is
    // followed by a pause (10, 100, 100 ms) before the next query leaves, so the device answers them
    // one by one; the pause is a timer, the caller is not held up. True when the query was built and
    // sent, or queued behind a pause.
    bool GetOtherParams(const TDevInfo& rec);
    bool GetSoftVersion(const TDevInfo& rec);
    bool GetWebUIVersion(const TDevInfo& rec);
    // False when an address or the MAC/serial text is refused, or nothing could be sent.
    bool ModifyDevParams(const TDevInfo& oldRec, const TDevInfo& newRec);

    void AddItem(const TDevInfo& rec);
    void addItem1(const TDevInfo& rec);
    void addItem2(const TDevInfo& rec);  // extended parameters
    void AddItem3(const TDevInfo& rec);  // software version
    void AddItem4(const TDevInfo& rec);  // web-interface version

  signals:
    // A row's record changed by an extended or version answer; the record stays owned by the row.
    void DevInfoUpdated(TDevInfo* rec);

  private:
    bool SendRequest(uint16_t command, const TDevInfo& rec, int pauseMs);
    void SendQueued();
    void NotifyUpdated(const std::vector<TDevInfo*>& records);
    bool Send(const std::string& bytes);
    void OnReadData(const QByteArray& bytes, const QHostAddress& sender, quint16 port);

    CDeviceListModel* m_list;
    TFinderSettings m_settings;
    CWireText m_wire;
    CUdpChannel* m_udp;
    struct Queued {
        std::string bytes;
        int pauseMs;
    };
    std::deque<Queued> m_queued;  // queries waiting for the pause after the previous one
    QTimer m_pause;
};
