/*
 * Tests the order in which list rows are sorted, then the skinned list with its header, and last
 * the frames of the skinned edit and combo box. Sorting is checked at two levels: as a plain
 * function from keys to a row order, and through the list, which moves whole rows and stores each
 * row's old number as its item data. The painting tests grab a widget and compare single pixels
 * with known colours.
 */
#include "client/shell/controls/skin_list.h"

#include <gtest/gtest.h>

#include <QEnterEvent>

#include "client/shell/controls/list_sort.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/tests/test_skin.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

std::vector<std::u16string> Keys(std::initializer_list<const char16_t*> texts) {
    std::vector<std::u16string> keys;
    for (const char16_t* t : texts) keys.emplace_back(t);
    return keys;
}

TEST(ListSortTest, OrderTable) {
    const auto keys = Keys({u"b", u"a", u"c", u"a", u""});
    // The order lists old row numbers in their new sequence. Ascending, the keys b, a, c, a and
    // empty give 4 (empty), 1 and 3 (both a), 0 (b), 2 (c). Descending is not the reverse of that,
    // since 1 still comes before 3.
    struct Case {
        int column;
        bool ascending;
        std::vector<int> order;
    } cases[] = {
        {1, true, {4, 1, 3, 0, 2}},   // equal "a" rows keep their order
        {2, false, {2, 0, 1, 3, 4}},  // descending: still stable
        {3, true, {4, 1, 3, 0, 2}},
        {0, true, {0, 1, 2, 3, 4}},   // column 0 and above 3: all rows equal
        {4, false, {0, 1, 2, 3, 4}},
        {-1, true, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(SortOrderByColumn(c.column, c.ascending, keys), c.order) << c.column;
    EXPECT_TRUE(SortOrderByColumn(1, true, {}).empty());
}

class SkinListTest : public ::testing::Test {
protected:
    void SetUp() override { InstallTestSkin(); }
};

// Needs at least one row, because the first sets the column count; a longer row after it would
// have cells outside the table. The counts are set before the items for the same reason, and the
// table owns the items it takes.
void Fill(CSkinListCtrl& list, const std::vector<std::vector<QString>>& rows) {
    list.setColumnCount(int(rows[0].size()));
    list.setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[r].size()); ++c) list.setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

TEST_F(SkinListTest, SortByColumnIsCaseBlindStableAndRenumbersItemData) {
    CSkinListCtrl list;
    Fill(list, {{"1", "b", "x"}, {"2", "A", "y"}, {"3", "a", "z"}, {"4", "C", "w"}});
    list.SetItemData(0, 777);  // whatever the page stored is replaced
    list.SortItemsByColumn(1, true);
    QStringList firsts;
    // The first cell serves as the row's name, so the list of them shows where each row went.
    for (int r = 0; r < list.rowCount(); ++r) firsts << list.item(r, 0)->text();
    EXPECT_EQ(firsts, QStringList({"2", "3", "1", "4"}));  // "A" and "a" in their old order, "b" after "A"
    // The first cells count from 1, so the text less 1 is the old row: the top row now reads "2"
    // and must hold 1.
    for (int r = 0; r < list.rowCount(); ++r)
        EXPECT_EQ(list.GetItemData(r), list.item(r, 0)->text().toInt() - 1) << "item data = row before the sort";
    EXPECT_EQ(list.item(0, 2)->text(), "y") << "whole rows move";
    // A real descending sort would give 4, 3, 2, 1 here.
    list.SortItemsByColumn(0, false);
    firsts.clear();
    for (int r = 0; r < list.rowCount(); ++r) firsts << list.item(r, 0)->text();
    EXPECT_EQ(firsts, QStringList({"2", "3", "1", "4"})) << "column 0 leaves the order";
}

TEST_F(SkinListTest, FirstColumnIsFixedTheOthersResize) {
    CSkinListCtrl list;
    list.setColumnCount(3);
    EXPECT_EQ(list.Header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(list.Header()->sectionResizeMode(1), QHeaderView::Interactive);
    // Fixed stops the user from dragging the divider, not the program from setting a width.
    list.setColumnWidth(0, 40);  // the page still sizes it
    EXPECT_EQ(list.columnWidth(0), 40);
}

TEST_F(SkinListTest, HeaderPaintsItsEdgesFromTheBitmap) {
    CSkinListCtrl list;
    list.resize(300, 120);
    list.setColumnCount(2);
    // Empty labels keep Qt's default column numbers off the pixels probed below.
    list.setHorizontalHeaderLabels({"", ""});
    list.setColumnWidth(0, 60);
    list.setColumnWidth(1, 80);
    list.show();
    const QImage img = list.Header()->grab().toImage();
    EXPECT_EQ(img.height(), 20);
    // The first item covers pixels 0 to 59: bitmap columns 0 and 1 at its left, column 3 as the
    // fill and column 4 as its last pixel. The second item starts over at 60.
    EXPECT_EQ(img.pixel(0, 10), HeaderColumnColor(0));
    EXPECT_EQ(img.pixel(1, 10), HeaderColumnColor(1));
    EXPECT_EQ(img.pixel(30, 10), HeaderColumnColor(3));  // the fill
    EXPECT_EQ(img.pixel(58, 10), HeaderColumnColor(3));
    EXPECT_EQ(img.pixel(59, 10), HeaderColumnColor(4));  // the divider ends the item
    EXPECT_EQ(img.pixel(60, 10), HeaderColumnColor(0));
    // The items end at 60 + 80 = 140, so this pixel is in the empty rest of the header, which gets
    // the fill too.
    EXPECT_EQ(img.pixel(250, 10), HeaderColumnColor(3));
    // Index 14 holds the header bitmap; without it the header is a flat dark grey.
    g_SkinBitmaps[14] = QImage();
    CSkinListCtrl plain;
    plain.setColumnCount(1);
    plain.show();
    EXPECT_EQ(QColor(plain.Header()->grab().toImage().pixel(20, 1)), QColor(47, 47, 47));
}

TEST_F(SkinListTest, EditFrameAndComboHover) {
    CSkinEdit edit;
    edit.resize(100, 22);
    EXPECT_EQ(QColor(edit.grab().toImage().pixel(0, 10)), QColor(95, 142, 164));
    CSkinComboBox combo;
    combo.addItems({"One", "Two"});
    combo.resize(120, 24);
    combo.show();
    QEvent leave(QEvent::Leave);
    // Sent first so that the combo starts unhovered, wherever the real cursor is.
    QCoreApplication::sendEvent(&combo, &leave);
    // At rest the outer column has the dialog's colour, so the frame stands out only under the
    // mouse. The control's own colour begins one pixel further in.
    EXPECT_EQ(QColor(combo.grab().toImage().pixel(0, 12)), fromColorRef(g_SkinDialogColor));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&combo, &enter);
    EXPECT_TRUE(combo.IsHovering());
    EXPECT_EQ(QColor(combo.grab().toImage().pixel(0, 12)), QColor(255, 0, 0));
    QCoreApplication::sendEvent(&combo, &leave);
    EXPECT_EQ(QColor(combo.grab().toImage().pixel(0, 12)), fromColorRef(g_SkinDialogColor));
    EXPECT_EQ(QColor(combo.grab().toImage().pixel(1, 12)), fromColorRef(g_SkinControlColor));
}

}  // namespace
