/*
 * Lets the user build groups of channels and order them in the windows of a split. Selecting a
 * group sets m_currentGroup and loads its windows into the list and into m_copy; the buttons then
 * change the group through the store, and the page redraws from g_GroupList and g_DeviceTable
 * after a success. The move checks read m_copy, not the live list, so ShowWindowList has to follow
 * each change of the current group's members. Edits are refused while the live view is switching
 * groups. The store's calls report success with 0, and a context without a store changes nothing.
 */
#include "client/settings/group_manage_dlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"

#include "client/shell/area_tree.h"
#include "client/settings/dialog_checks.h"
#include "client/settings/group_rules.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/store/data_store.h"

namespace {

// Looks a group up in the live list. Entries with ID -1 are no real groups, so asking for -1 finds
// nothing even though such an entry may be there. The pointer belongs to the list, so it is used
// at once or copied, not kept.
const GROUP_INFO* FindGroup(int id) {
    for (const GROUP_INFO* g = g_GroupList; g; g = g->next)
        if (g->ID == id && id != -1) return g;
    return nullptr;
}

}  // namespace

// --- group dialog ---

CGroupEditDlg::CGroupEditDlg(const SettingsContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    resize(320, 160);
    m_title = new QLabel(this);
    m_title->setObjectName("1286");
    m_title->setGeometry(12, 4, 260, 18);
    auto* nameLabel = new QLabel(Tx("Group Name:"), this);
    nameLabel->setGeometry(20, 47, 120, 20);
    m_name = new CSkinEdit(this);
    m_name->setObjectName("1237");
    m_name->setGeometry(150, 47, 120, 20);
    auto* splitLabel = new QLabel(Tx("Split Number:"), this);
    splitLabel->setGeometry(20, 80, 120, 20);
    m_split = new CSkinComboBox(this);
    m_split->setObjectName("1238");
    m_split->setGeometry(149, 80, 122, 20);
    auto* ok = PageButton(this, 1, "OK");
    ok->move(110, 120);
    auto* cancel = PageButton(this, 1021, "Cancel");
    cancel->move(200, 120);
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

// Needs SetGroupId to have run before, since m_id decides between adding and editing. An id that
// is no longer in the list still gives the edit title, but leaves the name as it is and selects
// the first split entry.
void CGroupEditDlg::OnInitDialog() {
    m_split->clear();
    // Each entry carries its split number as item data, which OnOK reads back; the fifth entry,
    // for example, shows "Nine Pic" and carries 9.
    for (int i = 0; i < 6; ++i) m_split->addItem(Tx(kSplitTexts[i]), kSplitValues[i]);
    const GROUP_INFO* g = m_id >= 0 ? FindGroup(m_id) : nullptr;
    m_title->setText(Tx(m_id >= 0 ? "Edit Group" : "Add Group"));
    if (g) m_name->setText(FromWide(g->NAME));
    m_split->setCurrentIndex(g ? SplitEntry(g->SPLIT) : 0);
    InitSkin(kSkinDefaultColor, true);
}

void CGroupEditDlg::OnOK() {
    const std::wstring name = ToWide(m_name->text());
    // A non-null result is the text of the refusal. The dialog then stays open with the input
    // kept, so the user can correct the name.
    if (const char* message = CheckGroupName(name, g_GroupList, m_id)) {
        Message(m_ctx, message);
        return;
    }
    GROUP_INFO group;
    group.ID = -1;
    CopyWide(group.NAME, name.c_str());
    group.SPLIT = m_split->currentData().toInt();
    if (m_id < 0) {
        if (!m_ctx.store || m_ctx.store->AddGroup(0, &group) != 0) Message(m_ctx, "Failed to add group!");
    } else {
        // Declining leaves the dialog open and the store untouched.
        if (!Message(m_ctx, "Modify the group list will clear the split screen, Continue operations?", "Check", true))
            return;
        group.ID = m_id;
        if (!m_ctx.store || m_ctx.store->ModifyGroup(m_id, &group) != 0) Message(m_ctx, "Modify the packet failed!");
    }
    // Reached after a store failure too: the user has seen the message, and the caller refills its
    // tree from the list as it then is.
    accept();
}

// --- group page ---

CGroupManageDlg::CGroupManageDlg(const SettingsContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    // Areas start open and devices closed; the user's later changes are recorded by the lambda
    // below and applied at each refill.
    m_areaExpanded.fill(true);
    m_deviceExpanded.fill(false);
    m_channelTree = new CSkinTreeCtrl(this);
    AttachSkinScrollBars(m_channelTree, g_SkinBitmaps[1]);
    m_channelTree->setObjectName("1233");
    m_channelTree->setHeaderHidden(true);
    m_groupTree = new CSkinTreeCtrl(this);
    AttachSkinScrollBars(m_groupTree, g_SkinBitmaps[1]);
    m_groupTree->setObjectName("1234");
    m_groupTree->setHeaderHidden(true);
    m_groupTree->setRootIsDecorated(false);
    m_list = new CSkinListCtrl(this);
    AttachSkinScrollBars(m_list, g_SkinBitmaps[1]);
    m_list->setObjectName("1216");
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({Tx("NO."), Tx("Channel")});
    m_list->setColumnWidth(0, 50);
    m_list->setColumnWidth(1, 250);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // One row per button: its control id, its text and the method it runs. The ids are used again
    // in resizeEvent to find the buttons, so a change here has to be made there too.
    struct B {
        int id;
        const char* text;
        void (CGroupManageDlg::*handler)();
    } buttons[] = {{1055, ">>", &CGroupManageDlg::OnAddToGroup},   {1057, "<<", &CGroupManageDlg::OnRemoveFromGroup},
                   {1038, "up", &CGroupManageDlg::OnMoveUp},        {1041, "down", &CGroupManageDlg::OnMoveDown},
                   {1058, "Add Group", &CGroupManageDlg::OnAddGroup}, {1059, "Edit Group", &CGroupManageDlg::OnEditGroup},
                   {1060, "Delete Group", &CGroupManageDlg::OnDeleteGroup}};
    for (const B& b : buttons) {
        auto* button = PageButton(this, b.id, b.text);
        // The handler is captured by value because the table is a local array that is gone once
        // the constructor returns.
        connect(button, &QAbstractButton::clicked, this, [this, h = b.handler] { (this->*h)(); });
    }
    // The highlighted group is the current one however it got there (left or right click, arrow keys), so
    // the window edits and Edit/Delete always act on the same group.
    connect(m_groupTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnGroupClick(item); });
    // A click on the group that is already current emits no currentItemChanged, so this connection
    // is what reloads its windows in that case.
    connect(m_groupTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnGroupClick(item); });
    // An item's data tells its kind: 0 to 127 is an area, kDeviceItemBase plus 0 to 127 a device.
    // Other values are ignored, which also keeps both array indexes in range.
    auto remember = [this](QTreeWidgetItem* item, bool expanded) {
        const int data = ItemData(item);
        if (data >= 0 && data < 128) m_areaExpanded[data] = expanded;
        if (data >= kDeviceItemBase && data < kDeviceItemBase + 128) m_deviceExpanded[data - kDeviceItemBase] = expanded;
    };
    connect(m_channelTree, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem* i) { remember(i, true); });
    connect(m_channelTree, &QTreeWidget::itemCollapsed, this, [remember](QTreeWidgetItem* i) { remember(i, false); });
    FillChannelTree();
    FillGroupTree();
    ShowWindowList(m_currentGroup);
}

void CGroupManageDlg::Refresh() {
    FillChannelTree();
    FillGroupTree();
}

void CGroupManageDlg::FillChannelTree() {
    FillPageDeviceTree(m_channelTree, m_ctx.store, m_areaExpanded, m_deviceExpanded);
}

void CGroupManageDlg::FillGroupTree() {
    // Clearing the tree and setting its current item would otherwise run OnGroupClick in the
    // middle of the refill. The window list is therefore not reloaded from here; a caller that
    // needs it calls ShowWindowList itself.
    const QSignalBlocker block(m_groupTree);
    m_groupTree->clear();
    const std::wstring windowNumber = ToWide(Tx("Window number:"));
    const auto groups = ShownGroups(g_GroupList);
    for (const GROUP_INFO* g : groups) {
        auto* item = new QTreeWidgetItem(QStringList(FromWide(GroupItemText(*g, windowNumber))));
        // The handlers read this back through ItemData as the group's ID, so it must be the ID and
        // not the position in the tree.
        item->setData(0, Qt::UserRole, g->ID);
        item->setIcon(0, TreeStripIcon(kImageArea));
        m_groupTree->addTopLevelItem(item);
        // The current group survives the refill, highlighted again.
        if (g->ID == m_currentGroup) m_groupTree->setCurrentItem(item);
    }
    // ShownGroups stops at kMaxGroupsShown, so this count reaches the limit that OnAddGroup tests
    // but never passes it.
    m_groupCount = int(groups.size());
}

// Rebuilds the list from the live group and renews m_copy with it. A negative id only empties the
// list.
void CGroupManageDlg::ShowWindowList(int groupId) {
    m_list->setRowCount(0);
    if (groupId < 0) return;
    const GROUP_INFO* g = FindGroup(groupId);
    if (!g) {
        // The group has gone from the list, so its old members must not stay behind for the move
        // checks.
        m_copy = GROUP_INFO();
        return;
    }
    m_copy = *g;
    // The copy stands alone; a kept link would point into a list that can change under it.
    m_copy.next = nullptr;
    const auto rows = GroupWindowRows(m_copy, g_DeviceTable);
    m_list->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        auto* number = new QTableWidgetItem(FromWide(rows[r].number));
        number->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(r, 0, number);
        m_list->setItem(r, 1, new QTableWidgetItem(FromWide(rows[r].channel)));
    }
}

// Making the item current can call this method again through currentItemChanged. The nested call
// finds it already current, so no further signal follows and the recursion ends there.
void CGroupManageDlg::OnGroupClick(QTreeWidgetItem* item) {
    if (!item) return;
    m_groupTree->setCurrentItem(item);
    m_currentGroup = ItemData(item);
    ShowWindowList(m_currentGroup);
}

// Besides answering, this tells the user why nothing happens, so callers just return on true.
// Without a live view nothing can be switching.
bool CGroupManageDlg::Switching() {
    if (m_ctx.liveView && m_ctx.liveView->IsGroupSwitching()) {
        Message(m_ctx, "Please stop group related operations!");
        return true;
    }
    return false;
}

int CGroupManageDlg::SelectedRow() const {
    const int row = m_list->currentRow();
    return row >= 0 && row < m_list->rowCount() ? row : -1;
}

void CGroupManageDlg::OnAddGroup() {
    if (Switching()) return;
    if (m_groupCount >= kMaxGroupsShown) {
        Message(m_ctx, "Group has reached the maximum, can not continue to add!");
        return;
    }
    CGroupEditDlg dlg(m_ctx, this);
    dlg.SetGroupId(-1);
    // The new group is shown by refilling the tree; m_currentGroup stays as it was, so the
    // selection does not jump to the new entry.
    if (m_ctx.dialogs->RunModal(dlg) == QDialog::Accepted) FillGroupTree();
}

void CGroupManageDlg::OnEditGroup() {
    if (Switching()) return;
    QTreeWidgetItem* item = m_groupTree->currentItem();
    if (!item) {
        Message(m_ctx, "Please Select a Group!");
        return;
    }
    CGroupEditDlg dlg(m_ctx, this);
    dlg.SetGroupId(ItemData(item));
    if (m_ctx.dialogs->RunModal(dlg) == QDialog::Accepted) {
        FillGroupTree();
        // The split may have changed, and with it the number of rows; the refill above blocks its
        // signals, so the list is reloaded explicitly.
        ShowWindowList(m_currentGroup);
    }
}

void CGroupManageDlg::OnDeleteGroup() {
    if (Switching()) return;
    QTreeWidgetItem* item = m_groupTree->currentItem();
    if (!item) {
        Message(m_ctx, "Please Select a Group!");
        return;
    }
    if (!Message(m_ctx, "Are you sure you remove?", "Check", true)) return;
    if (m_ctx.store && m_ctx.store->DeleteGroup(ItemData(item)) == 0) FillGroupTree();
    m_list->setRowCount(0);
}

void CGroupManageDlg::OnAddToGroup() {
    if (m_currentGroup < 0 || Switching()) return;
    QTreeWidgetItem* item = m_channelTree->currentItem();
    // A top-level item has no parent to supply the device, so it cannot be a channel.
    if (!item || !item->parent()) return;
    const int channelData = ItemData(item), deviceData = ItemData(item->parent());
    switch (CheckAddToGroup(channelData, deviceData, g_DeviceTable)) {
        case AddToGroupCheck::kNothing:
            return;
        case AddToGroupCheck::kGrouped:
            Message(m_ctx, "Channel has used in the group!");
            return;
        case AddToGroupCheck::kAdd:
            break;
    }
    // Taking the bases off gives zero-based indexes: kChannelItemBase + 2 under kDeviceItemBase +
    // 5 becomes channel 2 of device slot 5. CheckAddToGroup has already verified both ranges.
    GROUP_MEMBER member{-1, channelData - kChannelItemBase, deviceData - kDeviceItemBase, -1};
    if (m_ctx.store && m_ctx.store->AddGroupMember(m_currentGroup, &member) == 0) ShowWindowList(m_currentGroup);
}

void CGroupManageDlg::OnRemoveFromGroup() {
    if (Switching()) return;
    const int row = SelectedRow();
    if (row < 0) return;
    // The list has one row per window, empty ones included, so the row number is also the member's
    // place in the group.
    if (m_ctx.store && m_ctx.store->RemoveGroupMember(m_currentGroup, row) == 0) ShowWindowList(m_currentGroup);
}

void CGroupManageDlg::OnMoveUp() {
    if (Switching()) return;
    const int row = SelectedRow();
    // CanMoveUp also rejects -1, so a missing selection needs no test of its own.
    if (!CanMoveUp(m_copy, row)) return;
    if (m_ctx.store && m_ctx.store->SwapGroupMembers(m_currentGroup, row, row - 1) == 0) ShowWindowList(m_currentGroup);
    // The reload empties the list and loses the current cell. Selecting the new row lets repeated
    // clicks carry the same member on, for example from row 3 to 2 and then to 1.
    m_list->setCurrentCell(row - 1, 0);
}

void CGroupManageDlg::OnMoveDown() {
    if (Switching()) return;
    const int row = SelectedRow();
    if (!CanMoveDown(m_copy, row)) return;
    if (m_ctx.store && m_ctx.store->SwapGroupMembers(m_currentGroup, row, row + 1) == 0) ShowWindowList(m_currentGroup);
    m_list->setCurrentCell(row + 1, 0);
}

// The left tree and the button column have fixed widths, and the right side takes the rest: at
// 1000 × 700 the group tree is 630 wide and the window list 630 × 395.
void CGroupManageDlg::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    m_channelTree->setGeometry(10, 10, 250, cy - 20);
    m_groupTree->setGeometry(360, 10, cx - 370, 240);
    m_list->setGeometry(360, 295, cx - 370, cy - 305);
    const int row1[] = {1058, 1059, 1060};
    for (int i = 0; i < 3; ++i) Control<CSkinButton>(this, row1[i])->setGeometry(360 + i * 80, 260, 80, 25);
    const int column[] = {1055, 1057, 1038, 1041};
    for (int i = 0; i < 4; ++i) Control<CSkinButton>(this, column[i])->setGeometry(270, 300 + i * 50, 80, 25);
}
