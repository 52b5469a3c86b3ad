// The live-view page's event list: newest event on top, at most 200 rows, an icon per kind of event.
#pragma once

#include <QIcon>

#include "client/liveview/event_log.h"
#include "client/shell/controls/skin_list.h"

namespace liveview {

class CEventListWidget : public CSkinListCtrl {
    Q_OBJECT
  public:
    explicit CEventListWidget(QWidget* parent = nullptr);
    // Inserts the row at the top (texts already translated) and drops the oldest beyond 200.
    void AddEvent(const EventRow& row, const QString& source, const QString& text);
};

// Image i of the event strip: 0 alarm, 2 connection, 3 rotation or disk, 5 connected (1 and 4 unused).
QIcon EventImage(int index);

}  // namespace liveview
