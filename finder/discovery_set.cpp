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
}

void CDiscoverySet::StartTimer(int intervalMs) {
    m_timer.start(intervalMs);
}
void CDiscoverySet::StopTimer() {
    m_timer.stop();
}
