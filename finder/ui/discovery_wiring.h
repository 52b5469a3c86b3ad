#pragma once
// What both Lanscout windows take from their discovery objects, delivered on the window's thread
// after the signal has returned: a J6 row's record after its extended answers (a copy, as the row
// may change before it is handled), a J7 set's answer and the G2 set's outcome. And the record of a
// list view's selected row.
#include <functional>

#include "finder/dev_info.h"

class CDeviceListModel;
class CDiscoverySet;
class QAbstractItemView;
class QObject;

struct TDiscoveryHandlers {
    std::function<void(const TDevInfo&)> devInfoUpdated;
    std::function<void(bool accepted)> j7SetResult;  // false: the account was refused
    std::function<void()> g2SetSent;                 // may be empty
    std::function<void()> g2SetRefused;
};

void WireDiscoverySet(CDiscoverySet* set, QObject* receiver, const TDiscoveryHandlers& handlers);

// A copy of the record of the view's first selected row; false without one.
bool SelectedRowRecord(const QAbstractItemView* view, const CDeviceListModel* list, TDevInfo* rec);
