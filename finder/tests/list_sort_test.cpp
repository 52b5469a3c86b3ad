// Sorting a device list by a column: stable, and a selection stays with its device.
#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include "finder/device_list_model.h"
#include "finder/tests/test_app.h"

namespace {
// The texts fill columns 0, 1 and 2. The record gets the name and address too, so a test can tell
// which device a row holds.
void Add(CDeviceListModel& list, const char* caption, const char* name, const char* ip) {
    auto rec = std::make_unique<TDevInfo>();
    rec->szName = name;
    rec->szIP = ip;
    rec->szMac = name;
    list.AppendRow(std::move(rec), {caption, name, ip});
}
std::vector<std::string> Column(const CDeviceListModel& list, int c) {
    std::vector<std::string> v;
    for (int r = 0; r < list.RowCount(); ++r) v.push_back(list.Text(r, c).toStdString());
    return v;
}
}  // namespace

TEST(ListSort, ColumnsAndDirections) {
    EnsureApp();
    CDeviceListModel list(TListLayout::Finder);
    Add(list, "J7", "b", "192.168.1.10");
    Add(list, "G", "A", "5");
    Add(list, "g2", "c", "192.168.1.9");
    Add(list, "N6", "a", "10.0.1");
    Add(list, "J3", "B", "");
    list.SortBy(2, true);
    // Full addresses compare number by number, so .9 precedes .10. Texts that are not full
    // addresses follow them in plain text order: empty, "10.0.1", "5". Descending is the exact
    // reverse.
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"192.168.1.9", "192.168.1.10", "", "10.0.1", "5"}));
    list.SortBy(2, false);
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"5", "10.0.1", "", "192.168.1.10", "192.168.1.9"}));
    list.SortBy(1, true);  // case-blind and stable: "A" before "a" as they stood, "B" after "b"
    // The descending address sort left the names as A, a, B, b, c. Ignoring case that is already
    // sorted, so a stable sort must not swap either pair.
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"A", "a", "B", "b", "c"}));
    list.SortBy(0, true);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"G", "g2", "J3", "J7", "N6"}));
    std::vector<std::string> before = Column(list, 0);
    list.SortBy(5, true);  // other columns keep the order
    EXPECT_EQ(Column(list, 0), before);
}

TEST(ListSort, SelectionFollowsItsDevice) {
    EnsureApp();
    CDeviceListModel list(TListLayout::Finder);
    Add(list, "G", "z", "10.0.0.3");
    Add(list, "G", "y", "10.0.0.1");
    Add(list, "G", "x", "10.0.0.2");
    QItemSelectionModel sel(&list);
    // Rows selects every column; selectedRows() reports only rows that are selected in full.
    sel.select(list.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list.SortBy(2, true);
    QModelIndexList rows = sel.selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(list.Record(rows[0].row())->szName, "z");
    // z has the highest address and moves from row 0 to row 2. The selection model tracks
    // persistent indexes, so the sort has to update those along with the rows.
    EXPECT_EQ(rows[0].row(), 2);
}
