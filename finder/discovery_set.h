#pragma once
// The five discovery objects of one finder window over its device list, and the window's
// one-second search tick: a search of every family, then the ageing of the rows.
#include <QObject>
#include <QTimer>
#include <memory>

#include "finder/finder_settings.h"

class CDeviceListModel;
class TSearchG;
class TG2Search;
class TNewSearchJ3;
class TMYSearchJ6;
class TSearchJ7;

class CDiscoverySet : public QObject {
    Q_OBJECT
  public:
    // The J3 object gets a new GUID text as its client ID.
    CDiscoverySet(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent = nullptr);
    ~CDiscoverySet() override;

    TSearchG* G() const { return m_g; }
    TG2Search* G2() const { return m_g2; }
    TNewSearchJ3* J3() const { return m_j3; }
    TMYSearchJ6* J6() const { return m_j6; }
    TSearchJ7* J7() const { return m_j7; }

    void FindAll();
    void Tick();
    void StartTimer(int intervalMs = 1000);
    void StopTimer();

  private:
    CDeviceListModel* m_list;
    TSearchG* m_g;
    TG2Search* m_g2;
    TNewSearchJ3* m_j3;
    TMYSearchJ6* m_j6;
    TSearchJ7* m_j7;
    QTimer m_timer;
};
