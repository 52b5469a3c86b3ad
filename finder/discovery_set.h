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
    bool TimerActive() const { return m_timer.isActive(); }

    // Searching on: the timer runs and every family's sockets are open. Off: the timer stops and the
    // sockets close, except that a G2 or J7 set waiting for its device's answer keeps its object open
    // (G2 closes with the answer or the time-out, J7 with the last answer it waits for, however late),
    // and J6 stays open up to a second while queued selection queries are still to be answered.
    void SetSearching(bool on);
    bool Searching() const { return m_searching; }

  signals:
    // After every tick's ageing (the windows show the count).
    void Ticked();

  private:
    CDeviceListModel* m_list;
    TSearchG* m_g;
    TG2Search* m_g2;
    TNewSearchJ3* m_j3;
    TMYSearchJ6* m_j6;
    TSearchJ7* m_j7;
    QTimer m_timer;
    QTimer m_linger;  // closes what SetSearching(false) left open
    bool m_searching = false;

    void CloseLingering();
};
