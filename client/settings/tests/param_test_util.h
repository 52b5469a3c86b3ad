#pragma once
// Shared steps of the parameter dialog's widget tests: the device row, the tree's channel items, the
// dialog's settled state and the log rows it wrote.
#include <QTreeWidget>
#include <string>
#include <vector>

#include "client/settings/param_dialog.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "db/db_connection.h"

inline QTreeWidgetItem* ParamChannelItem(CDeviceParamDlg& dlg, int slot, int channel) {
    for (QTreeWidgetItem* item : AllItems(dlg.Tree()))
        if (ItemData(item) == 2000 + channel && item->parent() && ItemData(item->parent()) == 1000 + slot)
            return item;
    return nullptr;
}

// The LOGS rows' CONTENT and SOURCE and ABOUT of type 2, event 8, oldest first.
struct ParamLogRow {
    std::string content, source, about;
};
inline std::vector<ParamLogRow> ParamLogRows(CDataStore& store) {
    std::vector<ParamLogRow> rows;
    CDbRecordset rs(store.GetDbConnection());
    rs.Open("select [CONTENT], [SOURCE], [ABOUT] from LOGS where [TYPE] = 2 and [EVENT] = 8");
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ParamLogRow r;
        rs.GetFieldValue("CONTENT", r.content);
        rs.GetFieldValue("SOURCE", r.source);
        rs.GetFieldValue("ABOUT", r.about);
        rows.push_back(r);
    }
    return rows;
}
