#include "finder/ui/discovery_wiring.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMetaObject>

#include "finder/device_list_model.h"
#include "finder/discovery_set.h"
#include "finder/g2_search.h"
#include "finder/my_search_j6.h"
#include "finder/search_j7.h"

namespace {
// Runs `f` on the receiver's thread once the current signal has returned.
void Later(QObject* receiver, std::function<void()> f) {
    QMetaObject::invokeMethod(receiver, std::move(f), Qt::QueuedConnection);
}
}  // namespace

void WireDiscoverySet(CDiscoverySet* set, QObject* receiver, const TDiscoveryHandlers& h) {
    // The pointer of an update is a row's record: copy it at once, act on the copy later.
    QObject::connect(set->J6(), &TMYSearchJ6::DevInfoUpdated, receiver, [receiver, h](TDevInfo* rec) {
        TDevInfo copy = *rec;
        Later(receiver, [h, copy] { h.devInfoUpdated(copy); });
    });
    // The searcher passes on only an acceptance ("CTP/1.0 200 OK") or a refusal ("... Unauthorized").
    QObject::connect(set->J7(), &TSearchJ7::SetIpResult, receiver, [receiver, h](const QString& text) {
        if (text.contains("CTP/1.0 200 OK"))
            Later(receiver, [h] { h.j7SetResult(true); });
        else if (text.contains("Unauthorized"))
            Later(receiver, [h] { h.j7SetResult(false); });
    });
    if (h.g2SetSent)
        QObject::connect(set->G2(), &TG2Search::SetRequestSent, receiver,
                         [receiver, h] { Later(receiver, h.g2SetSent); });
    QObject::connect(set->G2(), &TG2Search::SetRefused, receiver,
                     [receiver, h] { Later(receiver, h.g2SetRefused); });
}

bool SelectedRowRecord(const QAbstractItemView* view, const CDeviceListModel* list, TDevInfo* rec) {
    QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return false;
    const TDevInfo* r = list->Record(rows.first().row());
    if (!r) return false;
    *rec = *r;
    return true;
}
