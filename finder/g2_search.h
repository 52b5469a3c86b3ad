#pragma once
// G2 family discovery. A change takes two steps: an authorisation request with the scrambled
// password, then, once the device being set answers it with success, the stored set request.
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <ctime>
#include <string>

#include "finder/dev_info.h"
#include "finder/finder_settings.h"
#include "finder/wire_text.h"

class CDeviceListModel;
class CUdpChannel;

class TG2Search : public QObject {
    Q_OBJECT
  public:
    TG2Search(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent = nullptr);
    ~TG2Search() override;

    bool SetActive(bool on);
    bool IsActive() const;
    uint16_t ReplyPort() const;  // where answers arrive

    bool FindDev();
    // Sends the authorisation request and stores the set request. True when the request left;
    // false when a value is refused or nothing could be sent (then nothing is stored).
    bool UpdateParams(const TDevInfo& newRec, const TDevInfo& oldRec);
    bool SendCmd(const std::string& bytes);
    // True while a stored set request waits for its authorisation answer.
    bool IsSetPending() const;

    void AddItem(const TDevInfo& rec);
    void addItem1(const TDevInfo& rec);

    std::string FUser;  // the device account for UpdateParams
    std::string FPwd;

  signals:
    // The stored set request went out after the device authorised it.
    void SetRequestSent();
    // The device being set refused the account, or did not answer within setAnswerSeconds.
    void SetRefused();
    // Either of the two above: the set is no longer pending.
    void SetFinished();

  private:
    void OnReadData(const QByteArray& bytes, const QHostAddress& sender, quint16 port);

    CDeviceListModel* m_list;
    TFinderSettings m_settings;
    CWireText m_wire;
    CUdpChannel* m_send;
    CUdpChannel* m_recv;
    std::string m_fcmd;      // the set request, sent once on the device's success answer
    std::string m_deviceIP;  // the device being set: only its answer counts
    time_t m_deadline = 0;
    QTimer m_answerTimer;
};
