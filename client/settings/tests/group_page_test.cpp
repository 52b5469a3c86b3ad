/*
 * Drives the group page against a real store holding one area with one nine-channel device, and
 * checks both what the page shows and what ends up in the global device and group tables. Tests
 * create groups through the page's own dialog, answered by a handler queued beforehand, then
 * select a group, a channel and a window before calling the page's slots. That order matters
 * because the slots act on the current selection. Messages and dialog runs are recorded by the
 * fixture, so refusals can be checked as well as successes.
 */
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

#include "client/settings/group_manage_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

// Keeps the area and slot the store handed out, so tests can find the device in the channel tree
// and in g_DeviceTable.
class GroupPageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_EQ(m_store->AddArea(0, L"Hall", &m_area), 0);
        auto d = std::make_unique<DEVICE_INFO>();
        CopyWide(d->HOST, L"10.0.5.1");
        CopyWide(d->NAME, L"Gate");
        CopyWide(d->USER, L"admin");
        CopyWide(d->PASS, L"x");
        d->PORT = 80;
        // Nine channels leave enough for the split tests, which use channel indexes up to 5.
        d->CHNM = 9;
        d->AREA = m_area;
        d->TYPE = 1;
        ASSERT_EQ(m_store->AddDevice(d.get(), &m_slot), 0);
    }
    // splitEntry is the row of the split combo box, not a window count: in these tests entry 0
    // gives one window, 1 gives four, 2 gives six and 4 gives nine.
    void AddGroup(CGroupManageDlg& page, const char* name, int splitEntry) {
        // The handler must be queued before OnAddGroup, which runs the dialog and returns only
        // when it has ended.
        m_dialogs.Then<CGroupEditDlg>([name, splitEntry](CGroupEditDlg& d) {
            Control<QLineEdit>(&d, 1237)->setText(name);
            Control<QComboBox>(&d, 1238)->setCurrentIndex(splitEntry);
            d.OnOK();
        });
        page.OnAddGroup();
    }
    // Walks area, then its only device, then the channel. The index is zero-based, so 0 is the
    // item shown as "Channel 01". The item is looked up on each call, so no pointer is kept across
    // a refill of the tree.
    QTreeWidgetItem* Channel(CGroupManageDlg& page, int channel) {
        return FindAreaItemIn(page.ChannelTree(), m_area)->child(0)->child(channel);
    }
    // Calls the click slot directly; the highlight test below sends real mouse events instead.
    void Pick(CGroupManageDlg& page, int groupRow) {
        page.OnGroupClick(page.GroupTree()->topLevelItem(groupRow));
    }
    int m_area = -1, m_slot = -1;
};

TEST_F(GroupPageTest, WindowsFillMoveAndEmpty) {
    CGroupManageDlg page(Ctx());
    AddGroup(page, "Lobby", 2);  // six windows
    ASSERT_EQ(page.GroupTree()->topLevelItemCount(), 1);
    EXPECT_EQ(page.GroupTree()->topLevelItem(0)->text(0).toStdString(), "Lobby[Window number:6]");
    Pick(page, 0);
    ASSERT_EQ(page.WindowList()->rowCount(), 6);
    EXPECT_EQ(page.WindowList()->item(0, 0)->text().toStdString(), "01");
    EXPECT_EQ(page.WindowList()->item(5, 0)->text().toStdString(), "06");
    page.ChannelTree()->setCurrentItem(Channel(page, 0));
    page.OnAddToGroup();
    page.ChannelTree()->setCurrentItem(Channel(page, 1));
    page.OnAddToGroup();
    // Each added channel took the first free window, so the second one sits in row 1.
    EXPECT_EQ(page.WindowList()->item(1, 1)->text().toStdString(), "Gate[10.0.5.1:80]-Channel 02");
    page.OnAddToGroup();  // channel 2 is grouped now
    EXPECT_EQ(m_messages.Last(), "Channel has used in the group!");
    // up on the first row, down on the last and up on an empty window do nothing.
    page.WindowList()->setCurrentCell(0, 0);
    page.OnMoveUp();
    page.WindowList()->setCurrentCell(5, 0);
    page.OnMoveDown();
    // Only rows 0 and 1 are filled, so row 3 is an empty window.
    page.WindowList()->setCurrentCell(3, 0);
    page.OnMoveUp();
    EXPECT_EQ(page.WindowList()->item(0, 1)->text().toStdString(), "Gate[10.0.5.1:80]-Channel 01");
    EXPECT_EQ(page.WindowList()->item(1, 1)->text().toStdString(), "Gate[10.0.5.1:80]-Channel 02");
    // down twice keeps moving the same channel.
    page.WindowList()->setCurrentCell(0, 0);
    // The selection follows the channel. From 01, 02, empty the first move gives 02, 01, empty and
    // the second 02, empty, 01, with row 2 current.
    page.OnMoveDown();
    page.OnMoveDown();
    EXPECT_EQ(page.WindowList()->currentRow(), 2);
    EXPECT_EQ(page.WindowList()->item(2, 1)->text().toStdString(), "Gate[10.0.5.1:80]-Channel 01");
    // Row 2 is still current after the moves, so this empties the window of channel 01 and also
    // clears its grouped mark in the device table.
    page.OnRemoveFromGroup();
    EXPECT_EQ(page.WindowList()->item(2, 1)->text().toStdString(), "");
    EXPECT_EQ(g_DeviceTable[m_slot].channels[0].grouped, 0);
}

// Covers two limits: a group whose windows are all taken ignores a further channel silently, while
// a twenty-first group is refused with a message.
TEST_F(GroupPageTest, FullGroupsTakeNothingAndTwentyGroupsAreTheCap) {
    CGroupManageDlg page(Ctx());
    AddGroup(page, "One", 0);
    Pick(page, 0);
    page.ChannelTree()->setCurrentItem(Channel(page, 0));
    page.OnAddToGroup();
    m_messages.shown.clear();
    page.ChannelTree()->setCurrentItem(Channel(page, 1));
    page.OnAddToGroup();  // full: nothing, and nothing shown
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(g_DeviceTable[m_slot].channels[1].grouped, 0);
    // Nineteen groups go straight into the store, which with "One" makes exactly twenty. The page
    // did not add them itself, so it needs the Refresh below to list them.
    for (int i = 1; i < 20; ++i) {
        GROUP_INFO g;
        CopyWide(g.NAME, (L"G" + std::to_wstring(i)).c_str());
        g.SPLIT = 4;
        ASSERT_EQ(m_store->AddGroup(0, &g), 0);
    }
    page.Refresh();
    EXPECT_EQ(page.GroupTree()->topLevelItemCount(), 20);
    page.OnAddGroup();
    EXPECT_EQ(m_messages.Last(), "Group has reached the maximum, can not continue to add!");
    // The one run is the dialog that created "One": at the cap the message comes instead of a
    // dialog.
    EXPECT_EQ(m_dialogs.runs, 1);
}

TEST_F(GroupPageTest, EditAlwaysAsksAndNamesMustDiffer) {
    CGroupManageDlg page(Ctx());
    AddGroup(page, "Lobby", 1);
    AddGroup(page, "Yard", 1);
    // The repeated name is refused inside the dialog, so the list stays at two groups.
    AddGroup(page, "Lobby", 1);
    EXPECT_EQ(m_messages.Last(), "Group already exists!");
    EXPECT_EQ(page.GroupTree()->topLevelItemCount(), 2);
    // No group is selected yet, so the page asks for one before opening any dialog.
    page.OnEditGroup();
    EXPECT_EQ(m_messages.Last(), "Please Select a Group!");
    page.GroupTree()->setCurrentItem(page.GroupTree()->topLevelItem(0));
    m_messages.shown.clear();
    m_dialogs.Then<CGroupEditDlg>([](CGroupEditDlg& d) {
        Control<QLineEdit>(&d, 1237)->setText("Yard");
        d.OnOK();
        // Another group's name keeps the dialog from being accepted, so the same dialog can be
        // corrected and confirmed again.
        EXPECT_NE(d.result(), QDialog::Accepted);
        Control<QLineEdit>(&d, 1237)->setText("Lobby");  // its own name, split unchanged
        d.OnOK();
    });
    page.OnEditGroup();
    // The exact list shows that the group's own name is not taken for a duplicate, and that the
    // split screen question comes even though nothing was changed.
    EXPECT_EQ(m_messages.shown, (std::vector<std::string>{"Group already exists!",
                                                          "Modify the group list will clear the split screen, Continue operations?"}));
    page.GroupTree()->setCurrentItem(page.GroupTree()->topLevelItem(0));  // the refill cleared the selection
    m_messages.answers = {false};  // delete cancelled
    page.OnDeleteGroup();
    EXPECT_EQ(page.GroupTree()->topLevelItemCount(), 2);
    // The single queued answer was used up by the cancelled delete; this time the question is
    // answered with yes and the group goes.
    page.OnDeleteGroup();
    EXPECT_EQ(page.GroupTree()->topLevelItemCount(), 1);
}

TEST_F(GroupPageTest, EveryActionWaitsWhileGroupsSwitch) {
    CGroupManageDlg page(Ctx());
    AddGroup(page, "Lobby", 1);
    Pick(page, 0);
    // A channel, a window and a group are all selected first, so no action can stop early for lack
    // of a selection and hide a missing switching check.
    page.ChannelTree()->setCurrentItem(Channel(page, 0));
    page.WindowList()->setCurrentCell(1, 0);
    page.GroupTree()->setCurrentItem(page.GroupTree()->topLevelItem(0));
    m_liveView.switching = true;
    m_messages.shown.clear();
    const int runs = m_dialogs.runs;
    for (auto action : {&CGroupManageDlg::OnAddGroup, &CGroupManageDlg::OnEditGroup, &CGroupManageDlg::OnDeleteGroup,
                        &CGroupManageDlg::OnAddToGroup, &CGroupManageDlg::OnRemoveFromGroup, &CGroupManageDlg::OnMoveUp,
                        &CGroupManageDlg::OnMoveDown}) {
        (page.*action)();
    }
    // Seven actions give seven identical messages; the unchanged run count and the clear grouped
    // mark show that none went further.
    EXPECT_EQ(m_messages.shown, std::vector<std::string>(7, "Please stop group related operations!"));
    EXPECT_EQ(m_dialogs.runs, runs);
    EXPECT_EQ(g_DeviceTable[m_slot].channels[0].grouped, 0);
}

// However the highlight moves (left click, right click, arrow keys), the window edits and Edit/Delete act
// on the one highlighted group.
TEST_F(GroupPageTest, TheHighlightedGroupIsTheCurrentGroup) {
    CGroupManageDlg page(Ctx());
    page.resize(1090, 800);
    // The page has to be shown so that the rows have real positions for the mouse events to hit.
    page.show();
    AddGroup(page, "Lobby", 1);
    AddGroup(page, "Yard", 1);
    QTreeWidget* groups = page.GroupTree();
    QWidget* view = groups->viewport();
    auto rowCentre = [groups](int row) { return groups->visualItemRect(groups->topLevelItem(row)).center(); };
    // Counts the filled windows of a group straight from the global list, independent of what the
    // page displays. A negative channel marks an empty window, and an unknown id gives 0.
    auto channelsOf = [](int id) {
        const GROUP_INFO* g = nullptr;
        for (const GROUP_INFO* i = g_GroupList; i; i = i->next)
            if (i->ID == id) g = i;
        int n = 0;
        for (int w = 0; g && w < 16; ++w) n += g->members[w].channel >= 0;
        return n;
    };
    // The ids are kept rather than the items, because a refill may replace the items while the ids
    // still name the same groups.
    const int lobby = groups->topLevelItem(0)->data(0, Qt::UserRole).toInt();
    const int yard = groups->topLevelItem(1)->data(0, Qt::UserRole).toInt();

    SendMouse(view, QEvent::MouseButtonPress, rowCentre(0));
    SendMouse(view, QEvent::MouseButtonRelease, rowCentre(0));
    EXPECT_EQ(page.CurrentGroup(), lobby);
    // Arrow down: Yard is highlighted and ">>" fills Yard.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Keys go to the tree itself, whereas mouse events go to its viewport, where the rows are
    // drawn.
    QCoreApplication::sendEvent(groups, &down);
    ASSERT_EQ(groups->currentItem(), groups->topLevelItem(1));
    EXPECT_EQ(page.CurrentGroup(), yard);
    page.ChannelTree()->setCurrentItem(Channel(page, 0));
    page.OnAddToGroup();
    EXPECT_EQ(channelsOf(yard), 1);
    EXPECT_EQ(channelsOf(lobby), 0);
    EXPECT_EQ(page.WindowList()->item(0, 1)->text().toStdString(), "Gate[10.0.5.1:80]-Channel 01");

    // Right click on Lobby: Lobby's windows are listed and "<<" empties Lobby's window, not Yard's.
    SendMouse(view, QEvent::MouseButtonPress, rowCentre(0), Qt::RightButton, Qt::RightButton);
    SendMouse(view, QEvent::MouseButtonRelease, rowCentre(0), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(page.CurrentGroup(), lobby);
    EXPECT_EQ(page.WindowList()->item(0, 1)->text().toStdString(), "");
    page.WindowList()->setCurrentCell(0, 0);
    page.OnRemoveFromGroup();
    // Lobby's first window was already empty, so a remove acting on the right group changes
    // nothing; Yard losing its channel would mean the slot had used a stale group.
    EXPECT_EQ(channelsOf(yard), 1);

    // A refill keeps the current group highlighted, so Delete removes the group the list shows.
    page.Refresh();
    ASSERT_NE(groups->currentItem(), nullptr);
    EXPECT_EQ(groups->currentItem()->data(0, Qt::UserRole).toInt(), lobby);
    page.OnDeleteGroup();
    ASSERT_EQ(groups->topLevelItemCount(), 1);
    EXPECT_EQ(groups->topLevelItem(0)->data(0, Qt::UserRole).toInt(), yard);
}

TEST_F(GroupPageTest, SplitNineScreenshot) {
    CGroupManageDlg page(Ctx());
    page.resize(1090, 1024);
    page.show();
    AddGroup(page, "Lobby", 4);
    AddGroup(page, "Parking", 1);
    Pick(page, 0);
    // The gaps in the channel numbers tell window order from channel order: indexes 0, 2, 3, 5
    // land in rows 0 to 3, so row 2 shows "Channel 04".
    for (int c : {0, 2, 3, 5}) {
        page.ChannelTree()->setCurrentItem(Channel(page, c));
        page.OnAddToGroup();
    }
    FindAreaItemIn(page.ChannelTree(), m_area)->child(0)->setExpanded(true);
    // Set before the screenshot, since the pixel comparison at the end needs row 2 drawn as
    // current.
    page.WindowList()->setCurrentCell(2, 0);
    EXPECT_EQ(page.WindowList()->rowCount(), 9);
    const QImage shot = SaveScreenshot(&page, "group_page_split9");

    // The channel tree on the left, the buttons' column beside it, the groups and the windows on the right,
    // none over another.
    const QRect tree = page.ChannelTree()->geometry(), groups = page.GroupTree()->geometry();
    CSkinListCtrl* list = page.WindowList();
    EXPECT_LT(tree.right(), groups.left());
    EXPECT_LT(groups.bottom(), list->geometry().top());
    for (int id : {1055, 1057, 1038, 1041, 1058, 1059, 1060}) {
        const QRect b = Control<QWidget>(&page, id)->geometry();
        EXPECT_TRUE(page.rect().contains(b)) << id;
        for (const QRect& other : {tree, groups, list->geometry()}) EXPECT_FALSE(b.intersects(other)) << id;
    }
    // The groups as named with their window counts; all nine windows of Lobby in view, its four channels
    // in the first four windows, in the order they were added.
    ASSERT_EQ(page.GroupTree()->topLevelItemCount(), 2);
    EXPECT_EQ(page.GroupTree()->topLevelItem(0)->text(0).toStdString(), "Lobby[Window number:9]");
    EXPECT_EQ(page.GroupTree()->topLevelItem(1)->text(0).toStdString(), "Parking[Window number:4]");
    for (int row = 0; row < 9; ++row) {
        // The window number is the row plus one, padded to two digits: row 0 reads "01" and row 8
        // "09".
        EXPECT_EQ(list->item(row, 0)->text(), QString("%1").arg(row + 1, 2, 10, QChar('0')));
        const bool filled = row < 4;
        EXPECT_EQ(!list->item(row, 1)->text().isEmpty(), filled) << row;
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row, 1)))) << row;
    }
    EXPECT_EQ(list->item(2, 1)->text().toStdString(), "Gate[10.0.5.1:80]-Channel 04");
    // The current window stands out: its row is drawn in another colour than its neighbour's.
    const auto rowPixel = [&](int row) {
        const QRect cell = list->visualItemRect(list->item(row, 1));
        // The cell position is relative to the list's viewport but the image covers the whole
        // page, so it is mapped first. The sample sits near the right edge of the cell, away from
        // the start of the text.
        return shot.pixel(list->viewport()->mapTo(&page, QPoint(cell.right() - 4, cell.center().y())));
    };
    EXPECT_NE(rowPixel(2), rowPixel(1));
    // Row 1 holds a channel and row 4 is empty, so this also shows that the background does not
    // depend on a window being filled.
    EXPECT_EQ(rowPixel(1), rowPixel(4)) << "two windows that are not current look alike";
}

}  // namespace
