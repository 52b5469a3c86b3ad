/*
 * Runs the five camera searches of one window on a shared timer and decides when their sockets
 * close. While searching is on, each tick sends the queries and then ages the list. Turning it off
 * closes idle objects at once; those with work outstanding are closed later by a finish signal or
 * by the linger timer, and both paths check m_searching first so that a restarted search keeps its
 * sockets.
 */
#include "finder/discovery_set.h"

#include <QUuid>

#include "finder/device_list_model.h"
#include "finder/g2_search.h"
#include "finder/my_search_j6.h"
#include "finder/new_search_j3.h"
#include "finder/search_g.h"
#include "finder/search_j7.h"

CDiscoverySet::CDiscoverySet(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_g(new TSearchG(list, settings, this)),
      m_g2(new TG2Search(list, settings, this)),
      m_j3(new TNewSearchJ3(list, settings, this)),
      m_j6(new TMYSearchJ6(list, settings, this)),
      m_j7(new TSearchJ7(list, settings, this)) {
    m_j3->FClientID = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    connect(&m_timer, &QTimer::timeout, this, &CDiscoverySet::Tick);
    m_linger.setSingleShot(true);
    connect(&m_linger, &QTimer::timeout, this, &CDiscoverySet::CloseLingering);
    // A set that ends while searching is off closes its object.
    connect(m_g2, &TG2Search::SetFinished, this, [this] {
        if (!m_searching) m_g2->SetActive(false);
    });
    connect(m_j7, &TSearchJ7::SetIpResult, this, [this] {
        // Closing waits for the event loop, so the object is not shut down inside its own signal.
        // By then searching may be on again or another set may be pending, hence the second check.
        if (!m_searching)
            QTimer::singleShot(0, this, [this] {
                if (!m_searching && !m_j7->IsSetPending()) m_j7->SetActive(false);
            });
    });
    m_searching = true;  // the objects open their sockets when they are made
}

CDiscoverySet::~CDiscoverySet() = default;

void CDiscoverySet::FindAll() {
    m_g->FindDev();
    m_g2->FindDev();
    m_j3->FindDev();
    m_j6->FindDev();
    m_j7->FindDev();
}

void CDiscoverySet::Tick() {
    FindAll();
    m_list->AgeRows();
    emit Ticked();
}

void CDiscoverySet::SetSearching(bool on) {
    m_searching = on;
    if (on) {
        m_linger.stop();
        m_g->SetActive(true);
        m_g2->SetActive(true);
        m_j3->SetActive(true);
        m_j6->SetActive(true);
        m_j7->SetActive(true);
        m_timer.start(1000);
        return;
    }
    m_timer.stop();
    m_g->SetActive(false);
    m_j3->SetActive(false);
    if (!m_g2->IsSetPending()) m_g2->SetActive(false);
    if (!m_j7->IsSetPending()) m_j7->SetActive(false);
    if (!m_j6->HasQueued()) m_j6->SetActive(false);
    // A J7 object left open closes with the last answer it waits for (see the constructor).
    if (m_g2->IsActive() || m_j6->IsActive()) m_linger.start(1000);
}

void CDiscoverySet::CloseLingering() {
    if (m_searching) return;
    m_j6->SetActive(false);  // its queries had their second
    if (!m_g2->IsSetPending()) m_g2->SetActive(false);
    if (!m_j7->IsSetPending()) m_j7->SetActive(false);
    // The timer is single-shot, so it is started again for each further second that a G2 set keeps
    // its object open.
    if (m_g2->IsActive()) m_linger.start(1000);
}

void CDiscoverySet::StartTimer(int intervalMs) {
    m_timer.start(intervalMs);
}
void CDiscoverySet::StopTimer() {
    m_timer.stop();
}
