/*
 * Builds the device management page and carries out its commands: an area and device tree on the
 * right, a LAN search list on the left and a network box below it. Tree edits go through a modal
 * dialog or the store first, and the tree follows only when that succeeded. Search replies and
 * command outcomes come in through callbacks, are queued to the UI thread and carry a session
 * number, so those of an earlier search are dropped. Clicking a found row fills the network box,
 * whose values Apply sends back to that camera.
 */
#include "client/settings/device_manage_dlg.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTreeWidget>

#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"

#include "client/settings/channel_name_dlg.h"
#include "client/settings/device_dialogs.h"
#include "client/shell/area_tree.h"
#include "client/settings/dialog_checks.h"
#include "client/settings/live_channels.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

namespace {

// A search run is bounded by these two: ticks 1 to 20 each send a search, 200 ms apart, so about 4
// s of searching; tick 21 stops the timer.
constexpr int kTickMs = 200;
constexpr int kTicks = 20;

// Menu command ids.
constexpr int kCmdAddDevice = 8000;
constexpr int kCmdModifyDevice = 8001;
constexpr int kCmdDeleteDevices = 8003;
constexpr int kCmdAddArea = 8009;
constexpr int kCmdModifyArea = 8010;
constexpr int kCmdDeleteArea = 8011;

// The id becomes the button's object name and is also how resizeEvent finds the button again; the
// handler is a member pointer called on this page.
struct ButtonSpec {
    int id;
    const char* text;
    void (CDeviceManageDlg::*handler)();
};
// The order matters: resizeEvent pairs entry i with kButtonY[i], so an entry added or moved here
// needs the same change there.
const ButtonSpec kButtons[] = {
    {1058, "Add Area", &CDeviceManageDlg::OnAddArea},
    {1059, "Modify Area", &CDeviceManageDlg::OnModifyArea},
    {1060, "Delete Area", &CDeviceManageDlg::OnDeleteArea},
    {1061, "Add Device", &CDeviceManageDlg::OnAddDevice},
    {1062, "Modify Device", &CDeviceManageDlg::OnModifyDevice},
    {1057, "Delete Device", &CDeviceManageDlg::OnDeleteDevices},
    {1064, "Edit Channel", &CDeviceManageDlg::OnEditChannel},
    {1026, ">>", &CDeviceManageDlg::OnAddFoundDevices},
    {1042, "Search", &CDeviceManageDlg::OnSearch},
    {1237, "Select All", &CDeviceManageDlg::OnSelectAll},
};
// y of each button in the column, in kButtons order.
const int kButtonY[] = {10, 45, 80, 115, 150, 185, 220, 280, 315, 350};

// A cell without an item reads as an empty string, so callers need no null check of their own.
QString CellText(CSkinListCtrl* list, int row, int column) {
    QTableWidgetItem* item = list->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

// Creates the controls first, then connects them, then fills the tree, as the fill needs m_tree
// and the signals need their senders. Positions are left to resizeEvent.
CDeviceManageDlg::CDeviceManageDlg(const SettingsContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    // Read once, for the layout choice in resizeEvent. Without a primary screen it stays 0, which
    // gives the wider right-hand part.
    if (QScreen* s = QGuiApplication::primaryScreen()) m_screenWidth = s->geometry().width();
    m_tree = new CSkinTreeCtrl(this);
    AttachSkinScrollBars(m_tree, g_SkinBitmaps[1]);
    m_tree->setObjectName("1233");
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    UseVisibleCheckBoxes(m_tree);
    for (const ButtonSpec& b : kButtons) {
        auto* button = new CSkinButton(Tx(b.text), this);
        button->setObjectName(QString::number(b.id));
        button->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
        UseButtonFont(button);
        connect(button, &QAbstractButton::clicked, this, [this, h = b.handler] { (this->*h)(); });
    }
    m_list = new CSkinListCtrl(this);
    AttachSkinScrollBars(m_list, g_SkinBitmaps[1]);
    m_list->setObjectName("1216");
    m_list->setColumnCount(kFoundColumns);
    QStringList headings;
    // Every column gets an empty heading first, so that a column not named below shows a blank
    // instead of Qt's default number.
    for (int c = 0; c < kFoundColumns; ++c) headings << QString();
    headings[kColNumber] = Tx("NO.");
    headings[kColIp] = "IP";
    headings[kColPort] = Tx("Port");
    headings[kColVersion] = Tx("Version");
    headings[kColMac] = Tx("Mac Address");
    m_list->setHorizontalHeaderLabels(headings);
    // Wide enough for a five-digit port and a whole MAC address in the installed fonts.
    const int widths[] = {30, 36, 115, 50, 115, 125};
    // Columns from index 6 on are hidden, not dropped: ShowFoundRows still fills them and CellText
    // can read them, so a row carries its camera's whole record.
    for (int c = 0; c < kFoundColumns; ++c) {
        if (c < 6) {
            m_list->setColumnWidth(c, widths[c]);
        } else {
            m_list->setColumnHidden(c, true);
        }
    }
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(20);
    UseVisibleCheckBoxes(m_list);

    m_netBox = new QGroupBox(Tx("Network"), this);
    m_netBox->setObjectName("1366");
    QFont bold = m_netBox->font();
    bold.setBold(true);
    m_netBox->setFont(bold);
    // Makes a label and its edit box and names them as a pair: 1382 gives "1382" and "1382_label".
    // The code that hides the DNS rows and resizeEvent both find a label by its edit's name plus
    // "_label", so both ids must be equal. The font is set back to normal because children inherit
    // the box's bold one.
    auto field = [this](int id, const char* label, int labelId) {
        auto* l = new QLabel(Tx(label), m_netBox);
        l->setObjectName(QString::number(labelId) + "_label");
        auto* e = new QLineEdit(m_netBox);
        e->setObjectName(QString::number(id));
        QFont normal = e->font();
        normal.setBold(false);
        e->setFont(normal);
        l->setFont(normal);
        return e;
    };
    m_ip = field(1382, "IP Address:", 1382);
    m_mask = field(1383, "Sub Net:", 1383);
    m_gateway = field(1384, "Gateway:", 1384);
    m_dns1 = field(1385, "Primary DNS:", 1385);
    m_dns2 = field(1386, "Second DNS:", 1386);
    m_port = field(1048, "Http Port:", 1048);
    m_mac = field(1370, "Mac Address:", 1370);
    // For display: OnApplyNetwork never reads this field.
    m_mac->setEnabled(false);
    // The DNS fields are hidden but still in use: a click on a row fills them and Apply sends
    // their values along with the address.
    for (QLineEdit* hidden : {m_dns1, m_dns2}) {
        hidden->hide();
        m_netBox->findChild<QLabel*>(hidden->objectName() + "_label")->hide();
    }
    // Holds the device ID of the row last clicked, out of sight. Empty means that no camera is
    // chosen, and Apply then does nothing.
    m_deviceId = new QLineEdit(m_netBox);
    m_deviceId->setObjectName("1325");
    m_deviceId->hide();
    auto* apply = new CSkinButton(Tx("Apply"), m_netBox);
    apply->setObjectName("1375");
    apply->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
    UseButtonFont(apply);
    connect(apply, &QAbstractButton::clicked, this, [this] { OnApplyNetwork(); });

    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    connect(m_list, &QTableWidget::cellClicked, this, [this] { OnFoundDeviceClick(); });
    // itemChanged also fires when code changes an item's text or tick, which is why the methods
    // that edit the tree hold a QSignalBlocker.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnTreeItemChanged(item); });
    // The context menu serves an empty tree, where there is no item to select yet and the first
    // area has to be made.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (m_tree->topLevelItemCount() != 0) return;
        QMenu menu(this);
        menu.addAction(Tx("Add Area"), this, [this] { OnCommand(kCmdAddArea); });
        menu.exec(m_tree->viewport()->mapToGlobal(at));
    });
    FillDeviceTree();
    ResetNetworkBox();
}

bool CDeviceManageDlg::OnCommand(int id) {
    switch (id) {
        case kCmdAddDevice: OnAddDevice(); return true;
        case kCmdModifyDevice: OnModifyDevice(); return true;
        case kCmdDeleteDevices: OnDeleteDevices(); return true;
        case kCmdAddArea: OnAddArea(); return true;
        case kCmdModifyArea: OnModifyArea(); return true;
        case kCmdDeleteArea: OnDeleteArea(); return true;
        default: return id >= 8004 && id <= 8008;
    }
}

// The timer and the search stop before the members they use are destroyed.
CDeviceManageDlg::~CDeviceManageDlg() {
    m_timer.stop();
    StopLanSearch();
}

// Empties the rows but not m_found: its records stay until the next OnSearch, and a newly added
// reply draws them again.
void CDeviceManageDlg::Refresh() {
    m_list->setRowCount(0);
    FillDeviceTree();
    ResetNetworkBox();
}

// Rebuilds the tree from the global area list and device table. Every old item is deleted, so a
// QTreeWidgetItem pointer held across this call dangles. Item data tells the kinds apart: below
// kDeviceItemBase it is an area ID, from there on a device, so slot 5 is kDeviceItemBase + 5.
void CDeviceManageDlg::FillDeviceTree() {
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    DeviceTree tree = BuildDeviceTree(g_AreaList, g_DeviceTable, {DeviceLabel::kHostPortChannels, false});
    ApplyAreaResets(m_ctx.store, tree.resetAreas);
    AddTreeNodes(m_tree, nullptr, tree.roots, true);
    for (QTreeWidgetItem* item : AllItems(m_tree))
        if (ItemData(item) < kDeviceItemBase) item->setExpanded(true);
}

void CDeviceManageDlg::UpdateDeviceTexts() {
    const QSignalBlocker block(m_tree);
    for (QTreeWidgetItem* item : AllItems(m_tree)) {
        if (KindOfItemData(ItemData(item)) != TreeItemKind::kDevice) continue;
        const int slot = ItemData(item) - kDeviceItemBase;
        // An item whose slot is out of range or no longer used keeps its old text.
        if (slot < kMaxDevices && IsSlotUsed(g_DeviceTable[slot]))
            item->setText(0, FromWide(DeviceItemText(g_DeviceTable[slot], DeviceLabel::kHostPortChannels)));
    }
}

QTreeWidgetItem* CDeviceManageDlg::FindAreaItem(int areaId) const {
    return FindAreaItemIn(m_tree, areaId);
}

// Reads the label from g_DeviceTable, so the device must be stored in its slot before this is
// called. A null areaItem puts the device at the top level.
void CDeviceManageDlg::AppendDeviceItem(QTreeWidgetItem* areaItem, int slot) {
    const QSignalBlocker block(m_tree);
    TreeNode node{kDeviceItemBase + slot, DeviceItemText(g_DeviceTable[slot], DeviceLabel::kHostPortChannels), kImageDevice, {}};
    QTreeWidgetItem* item = MakeTreeItem(node, true);
    if (areaItem) {
        areaItem->addChild(item);
        areaItem->setExpanded(true);
    } else {
        m_tree->addTopLevelItem(item);
    }
}

// Ignores changes to device items themselves. m_flipping stops the recursion: setCheckState below
// raises itemChanged again for the items it changes.
void CDeviceManageDlg::OnTreeItemChanged(QTreeWidgetItem* item) {
    if (m_flipping || !item || ItemData(item) >= kDeviceItemBase) return;
    // A tick on an area flips every device box below it, in all its sub-areas.
    m_flipping = true;
    std::vector<QTreeWidgetItem*> below;
    std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* i) {
        for (int c = 0; c < i->childCount(); ++c) {
            below.push_back(i->child(c));
            collect(i->child(c));
        }
    };
    collect(item);
    for (QTreeWidgetItem* d : below) {
        if (KindOfItemData(ItemData(d)) != TreeItemKind::kDevice) continue;
        // Each box is inverted and does not take the area's state: two devices that are ticked and
        // unticked become unticked and ticked.
        d->setCheckState(0, d->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    m_flipping = false;
}

// The new area goes under the selected one. With nothing selected it goes to the top level under
// parent 0, which is accepted only while no real area exists.
void CDeviceManageDlg::OnAddArea() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    int parent = 0;
    if (selected) {
        if (ItemData(selected) >= kDeviceItemBase) {
            Message(m_ctx, "Please select the parent layer area!");
            return;
        }
        parent = ItemData(selected);
    } else {
        bool anyArea = false;
        // An entry with ID 0 does not count as an area, so a list holding just that one still
        // allows a first area without a selection.
        for (const AREA_INFO* a = g_AreaList; a; a = a->next) anyArea |= a->ID != 0;
        if (anyArea) {
            Message(m_ctx, "Please select the parent layer area!");
            return;
        }
    }
    CAreaEditDlg dlg(m_ctx, this);
    dlg.SetParams(-1, parent);
    // The selected item is used again after the dialog, so the tree must not be rebuilt while it
    // is open; UpdateDeviceTexts changes texts without replacing items for this reason.
    if (m_ctx.dialogs->RunModal(dlg) != QDialog::Accepted) return;
    std::wstring name;
    int id = -1;
    dlg.GetResult(&name, &id);
    const QSignalBlocker block(m_tree);
    QTreeWidgetItem* item = MakeTreeItem({id, name, kImageArea, {}}, true);
    if (selected) {
        selected->addChild(item);
        selected->setExpanded(true);
    } else {
        m_tree->addTopLevelItem(item);
    }
}

void CDeviceManageDlg::OnModifyArea() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected || ItemData(selected) >= kDeviceItemBase) {
        Message(m_ctx, "Please select the area you want to modify!");
        return;
    }
    CAreaEditDlg dlg(m_ctx, this);
    // The parent given here has no effect on a rename, so 0 will do.
    dlg.SetParams(ItemData(selected), 0);
    if (m_ctx.dialogs->RunModal(dlg) != QDialog::Accepted) return;
    std::wstring name;
    dlg.GetResult(&name, nullptr);
    // Without the blocker the new text would raise itemChanged for an area, and OnTreeItemChanged
    // would flip every device box below it.
    const QSignalBlocker block(m_tree);
    selected->setText(0, FromWide(name));
}

// Works from the outside in: refuse while a channel is open, ask, delete in the store, let the
// live view forget the channels, then drop the item. A failure on the way leaves the tree as it
// was.
void CDeviceManageDlg::OnDeleteArea() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected || ItemData(selected) >= kDeviceItemBase) {
        Message(m_ctx, "Please select the area you want to delete!");
        return;
    }
    const int area = ItemData(selected);
    // Looks at devices in sub-areas as well, since they go with the area. Devices with an AREA of
    // 0 or less belong to no area and are passed over.
    for (const DEVICE_INFO& d : g_DeviceTable) {
        if (IsSlotUsed(d) && d.AREA > 0 && AreaWithin(d.AREA, area) && DeviceHasOpenChannel(d)) {
            Message(m_ctx, "Channel region is to close the channel and then removed", "Tips");
            return;
        }
    }
    if (!Message(m_ctx, "Are you sure you remove?", "Check", true)) return;
    if (!m_ctx.store || m_ctx.store->DeleteArea(area) != 0) return;
    if (m_ctx.liveView) m_ctx.liveView->ForgetRemovedChannels();
    // Deleting the item also deletes its children, so the sub-areas and devices below it leave the
    // tree too.
    delete selected;
}

// Presets the area from the selection: an area gives its own ID, a device that of its parent item,
// a top-level device its AREA from the table, and no selection gives 0.
void CDeviceManageDlg::OnAddDevice() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    int area = 0;
    if (selected) {
        const int data = ItemData(selected);
        if (data < kDeviceItemBase) {
            area = data;
        } else if (selected->parent()) {
            area = ItemData(selected->parent());
        } else if (data - kDeviceItemBase < kMaxDevices) {
            area = g_DeviceTable[data - kDeviceItemBase].AREA;
        }
    }
    CDeviceEditDlg dlg(m_ctx, this);
    dlg.SetParams(area, -1);
    if (m_ctx.dialogs->RunModal(dlg) != QDialog::Accepted) return;
    int newArea = -1, slot = -1;
    dlg.GetResult(&newArea, &slot);
    if (slot < 0 || slot >= kMaxDevices) return;
    // The dialog reports area -1 for a device without one, and its item goes to the top level.
    if (newArea == -1) {
        AppendDeviceItem(nullptr, slot);
    } else if (QTreeWidgetItem* areaItem = FindAreaItem(newArea)) {
        AppendDeviceItem(areaItem, slot);
    }
}

// Edits the selected device. The slot is copied out of the item before the dialog opens, so it can
// still be used after the item is deleted.
void CDeviceManageDlg::OnModifyDevice() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected) {
        Message(m_ctx, "Select the device you want to modify!");
        return;
    }
    const int data = ItemData(selected);
    if (data < kDeviceItemBase) {
        if (selected->parent()) Message(m_ctx, "Select the device you want to modify!");
        return;
    }
    const int slot = data - kDeviceItemBase;
    if (slot < 0 || slot >= kMaxDevices) return;
    // A device at the top level has no parent item: its area is the device's own (-1).
    const int oldArea = selected->parent() ? ItemData(selected->parent()) : g_DeviceTable[slot].AREA;
    CDeviceEditDlg dlg(m_ctx, this);
    dlg.SetParams(oldArea, slot);
    if (m_ctx.dialogs->RunModal(dlg) != QDialog::Accepted) return;
    int newArea = -1, newSlot = -1;
    dlg.GetResult(&newArea, &newSlot);
    const QSignalBlocker block(m_tree);
    // With the area unchanged the item stays in place, keeping its tick and the selection; the
    // label is redone because address, port or channel count may differ.
    if (newArea == oldArea) {
        selected->setText(0, FromWide(DeviceItemText(g_DeviceTable[slot], DeviceLabel::kHostPortChannels)));
        return;
    }
    // The area changed, so the item is replaced by a new one under the new area.
    delete selected;
    if (QTreeWidgetItem* areaItem = FindAreaItem(newArea)) AppendDeviceItem(areaItem, slot);
}

// Asks once for the whole batch, before looking at which boxes are ticked.
void CDeviceManageDlg::OnDeleteDevices() {
    if (!Message(m_ctx, "Are you sure you remove?", "Check", true)) return;
    // Every ticked device, inside collapsed areas too.
    std::vector<QTreeWidgetItem*> ticked;
    for (QTreeWidgetItem* item : AllItems(m_tree)) {
        if (KindOfItemData(ItemData(item)) == TreeItemKind::kDevice && item->checkState(0) == Qt::Checked)
            ticked.push_back(item);
    }
    // Items are collected before this loop because it deletes them as it goes. A device with an
    // open channel is reported and skipped, and the rest are still handled; an item goes only once
    // the store has deleted its device.
    for (QTreeWidgetItem* item : ticked) {
        const int slot = ItemData(item) - kDeviceItemBase;
        if (slot < 0 || slot >= kMaxDevices) continue;
        if (DeviceHasOpenChannel(g_DeviceTable[slot])) {
            Message(m_ctx, "Channel region is to close the channel and then removed", "Tips");
            continue;
        }
        if (m_ctx.store && m_ctx.store->DeleteDevice(slot) == 0) {
            // A channel the live view still waits to try again goes with its device.
            if (m_ctx.liveView) m_ctx.liveView->ForgetRemovedChannels();
            const QSignalBlocker block(m_tree);
            delete item;
        }
    }
}

void CDeviceManageDlg::OnEditChannel() {
    CChannelNameDlg dlg(m_ctx, this);
    m_ctx.dialogs->RunModal(dlg);
}

// --- LAN search ---

int CDeviceManageDlg::StartLanSearch() {
    // Calling this with a search already open is harmless and keeps the current session.
    if (HasSearchHandle()) return 0;
    // The object is made at the first search and kept, so the settings are read from the
    // configuration just once; later calls open the same object again.
    if (!m_search) {
        m_search = std::make_unique<CLanSearch>(
            ReadLanSearchSettings(SettingsConfigPath(m_ctx.configPath)));
    }
    // Both callbacks capture this number. A reply queued in session 3 and delivered after session
    // 4 has opened no longer matches m_session and is dropped.
    const int session = ++m_session;
    const int result = m_search->Open(
        [this, session](const LAN_SEARCH_REPLY& reply) {
            // On the library's thread: copy the record and hand it to the UI thread.
            QMetaObject::invokeMethod(this, [this, reply, session] { OnLanSearchReply(reply, session); },
                                      Qt::QueuedConnection);
        },
        [this, session](int status, const std::string& text) {
            // Classified right here because the library needs r.result as the return value; only
            // the outcome is passed to the UI thread, where message boxes may be shown.
            const LanCommandReply r = ClassifyCommandReply(status, text.c_str(), true);
            QMetaObject::invokeMethod(this, [this, outcome = r.outcome, session] { OnCommandOutcome(outcome, session); },
                                      Qt::QueuedConnection);
            return r.result;
        });
    if (result == CLanSearch::kOpenFailed) {
        Message(m_ctx, "Initialize search service failed!");
        return -1;
    }
    // A failed registration is reported but still returns 0. Callers therefore ask HasSearchHandle
    // whether they can go on.
    if (result == CLanSearch::kRegisterFailed) Message(m_ctx, "Registered search function failure!");
    return 0;
}

// Leaves the timer alone: ticks still to come find no open handle, send nothing and run out. The
// object is kept for a later StartLanSearch.
void CDeviceManageDlg::StopLanSearch() {
    if (m_search) m_search->Close();
}

// Starts a fresh run, also while one is under way: the tick count goes back to 0 and the full 20
// searches follow.
void CDeviceManageDlg::OnSearch() {
    m_list->setRowCount(0);
    StartLanSearch();
    if (!HasSearchHandle()) return;
    ResetNetworkBox();
    m_timer.stop();
    // Records and rows are emptied together; records left here would come back as rows with the
    // next reply.
    m_found.Clear();
    m_list->setRowCount(0);
    m_ticks = 0;
    m_timer.start();
}

// Ends the sending, not the search: the handle stays open, so late replies are still taken and
// Apply can use it.
void CDeviceManageDlg::OnTimer() {
    if (++m_ticks > kTicks) {
        m_ticks = 0;
        m_timer.stop();
        return;
    }
    if (HasSearchHandle()) m_search->Search();
}

void CDeviceManageDlg::OnLanSearchReply(const LAN_SEARCH_REPLY& reply, int session) {
    // The session number alone is not enough: closing a search does not change it, so replies
    // queued before the close are caught by the handle check.
    if (session != m_session || !HasSearchHandle()) return;
    ++m_repliesTaken;
    if (m_found.Add(reply)) ShowFoundRows();
}

// Redraws the whole table from the records. Setting the row count to 0 first discards the old
// cells, so ticks start out cleared after each redraw.
void CDeviceManageDlg::ShowFoundRows() {
    const auto& records = m_found.Records();
    m_list->setRowCount(0);
    m_list->setRowCount(int(records.size()));
    for (int r = 0; r < int(records.size()); ++r) {
        // The texts are in column order and are indexed without a check, so there must be
        // kFoundColumns of them. The second argument numbers rows from 1.
        const std::vector<std::string> texts = FoundRowTexts(records[r], r + 1);
        for (int c = 0; c < kFoundColumns; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(texts[c]));
            item->setTextAlignment(Qt::AlignCenter);
            if (c == kColCheck) item->setCheckState(Qt::Unchecked);
            m_list->setItem(r, c, item);
        }
    }
}

// An outcome without a message needs no word to the user. After a success the search runs again
// 100 ms later, so the list shows the camera's new settings; the timer is bound to this page and
// dies with it.
void CDeviceManageDlg::OnCommandOutcome(LanCommandOutcome outcome, int session) {
    if (session != m_session) return;
    const char* message = CommandOutcomeMessage(outcome);
    if (!message) return;
    Message(m_ctx, message);
    if (outcome == LanCommandOutcome::kSuccess) QTimer::singleShot(100, this, [this] { OnSearch(); });
}

// Clearing the device ID is what disarms Apply until another row is clicked; the rest are
// placeholder values.
void CDeviceManageDlg::ResetNetworkBox() {
    m_deviceId->clear();
    for (QLineEdit* e : {m_ip, m_mask, m_gateway, m_dns1, m_dns2}) e->setText("0.0.0.0");
    m_port->setText("80");
    m_mac->setText("00:00:00:00:00");
}

// Copies from the cells, not from m_found, hidden columns included. The device ID filled in here
// is what lets Apply go ahead.
void CDeviceManageDlg::OnFoundDeviceClick() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_list->rowCount()) return;
    m_ip->setText(CellText(m_list, row, kColIp));
    m_port->setText(CellText(m_list, row, kColPort));
    m_mac->setText(CellText(m_list, row, kColMac));
    m_gateway->setText(CellText(m_list, row, kColGateway));
    m_mask->setText(CellText(m_list, row, kColMask));
    m_dns1->setText(CellText(m_list, row, kColDns1));
    m_dns2->setText(CellText(m_list, row, kColDns2));
    m_deviceId->setText(CellText(m_list, row, kColDeviceId));
}

// Toggles by m_selectAll and not by the boxes: the first click ticks all rows and the next one
// unticks them, whatever was ticked by hand in between.
void CDeviceManageDlg::OnSelectAll() {
    for (int r = 0; r < m_list->rowCount(); ++r) {
        if (QTableWidgetItem* item = m_list->item(r, kColCheck)) item->setCheckState(m_selectAll ? Qt::Unchecked : Qt::Checked);
    }
    m_selectAll = !m_selectAll;
}

// Sends the network box to the selected camera in up to two orders: the address settings, then the
// HTTP port if it changed. Needs a current row and a device ID, and asks for the camera account
// first.
void CDeviceManageDlg::OnApplyNetwork() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_list->rowCount() || m_deviceId->text().isEmpty()) return;
    CCheckInfoDlg account(this);
    if (m_ctx.dialogs->RunModal(account) != QDialog::Accepted) return;
    LanApplyInput in;
    in.deviceId = m_deviceId->text().toStdString();
    in.user = account.Account();
    in.password = account.Password();
    in.ip = m_ip->text().toStdString();
    in.mask = m_mask->text().toStdString();
    in.gateway = m_gateway->text().toStdString();
    in.dns1 = m_dns1->text().toStdString();
    in.dns2 = m_dns2->text().toStdString();
    in.port = m_port->text().toStdString();
    // Taken from the found row, not the edit box: with 8080 typed for a camera listed at 80,
    // in.port is "8080" and rowPort "80".
    in.rowPort = CellText(m_list, row, kColPort).toStdString();
    in.valueA = LeadingNumber(CellText(m_list, row, kColValueA).toStdString());
    in.valueB = LeadingNumber(CellText(m_list, row, kColValueB).toStdString());
    const LanApplyPlan plan = PlanLanApply(in);
    // A plan with a message is refused with that text; one without a message but with send false
    // ends quietly.
    if (plan.message) {
        Message(m_ctx, plan.message);
        return;
    }
    if (!plan.send) return;
    // Asked before anything is sent, so declining leaves the address unchanged as well as the
    // port.
    if (plan.portChanged &&
        !Message(m_ctx, "Modify Port,The IP Camera will be restart!it can not be searched while restarting! continue?",
                 "Check", true)) {
        return;
    }
    // The search may have been closed since the row was found. Opening can fail, hence the second
    // handle check before sending.
    if (!HasSearchHandle()) StartLanSearch();
    LAN_CREDENTIALS who{in.deviceId.c_str(), in.user.c_str(), in.password.c_str()};
    if (!HasSearchHandle() || m_search->SendCommand(who, LAN_MODE_NETWORK, &plan.params) != 0) {
        Message(m_ctx, "The device did not answer!");
        return;
    }
    if (!plan.portChanged) return;
    // The camera takes the port as a second order, a moment after the address.
    QTimer::singleShot(10, this, [this, in, plan] {
        // Runs after OnApplyNetwork has returned, so the lambda holds its own copies of the input
        // and plan, and the credentials are built again from those strings.
        LAN_CREDENTIALS again{in.deviceId.c_str(), in.user.c_str(), in.password.c_str()};
        if (!HasSearchHandle() || m_search->SendCommand(again, LAN_MODE_HTTP_PORT, plan.portField) != 0)
            Message(m_ctx, "The device did not answer!");
    });
}

// Adds the ticked cameras to the selected area, or to the area of the selected device. They all
// get the default account from the configuration, as a search row holds no login.
void CDeviceManageDlg::OnAddFoundDevices() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    QTreeWidgetItem* areaItem = nullptr;
    if (selected && ItemData(selected) < kDeviceItemBase) {
        areaItem = selected;
    } else if (selected && selected->parent() && ItemData(selected->parent()) < kDeviceItemBase) {
        areaItem = selected->parent();
    }
    if (!areaItem) {
        Message(m_ctx, "Please select the area you want to add!");
        return;
    }
    const int area = ItemData(areaItem);
    const CameraAccount account = ReadDefaultCameraAccount(SettingsConfigPath(m_ctx.configPath));
    for (int r = 0; r < m_list->rowCount(); ++r) {
        QTableWidgetItem* check = m_list->item(r, kColCheck);
        if (!check || check->checkState() != Qt::Checked) continue;
        // Tested before each camera, so those added so far stay and the rest of the ticked rows
        // are left out.
        if (DeviceTableFull()) {
            Message(m_ctx, "The device table is full!");
            break;
        }
        auto device = std::make_unique<DEVICE_INFO>();
        ZeroDevice(device.get());
        CopyWide(device->HOST, ToWide(CellText(m_list, r, kColIp)).c_str());
        device->PORT = LeadingNumber(CellText(m_list, r, kColPort).toStdString());
        CopyWide(device->USER, Utf8ToWide(account.user).c_str());
        CopyWide(device->PASS, Utf8ToWide(account.password).c_str());
        device->AREA = area;
        device->CHNM = 1;
        int slot = -1;
        const int result = m_ctx.store ? m_ctx.store->AddDevice(device.get(), &slot) : -1;
        // -2 means the device exists already; it is named by host and port and the loop goes on.
        // Only a stored device with a valid slot gets a tree item and is opened in the live view.
        if (result == -2) {
            MessageText(m_ctx, QString("%1:%2 %3").arg(FromWide(device->HOST)).arg(device->PORT).arg(Tx("Equipment already exists!")));
        } else if (result == 0 && slot >= 0 && slot < kMaxDevices) {
            AppendDeviceItem(areaItem, slot);
            OpenDeviceAsAtStart(m_ctx.liveView, slot);
        }
    }
    areaItem->setExpanded(true);
}

// The right-hand part, buttons and tree, has a fixed width w, and the list takes the rest. With a
// page of 1000 by 700 and w 410, the list spans x 10 to 570, the buttons 580 to 660 and the tree
// 670 to 990, while the network box runs from y 500 to 690.
void CDeviceManageDlg::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    const int w = m_screenWidth == 1024 ? 340 : 410;
    m_list->setGeometry(10, 10, cx - w - 30, cy - 220);
    m_tree->setGeometry(cx - w + 80, 10, w - 90, cy - 20);
    m_netBox->setGeometry(10, cy - 200, cx - w - 30, 190);
    for (size_t i = 0; i < std::size(kButtons); ++i)
        Control<CSkinButton>(this, kButtons[i].id)->setGeometry(cx - w - 10, kButtonY[i], 80, 25);
    // Network box: two columns around its centre.
    const int mid = m_netBox->width() / 2;
    struct F {
        QLineEdit* edit;
        int column, row;
    } fields[] = {{m_ip, 0, 0}, {m_mask, 0, 1}, {m_gateway, 0, 2}, {m_port, 1, 0}, {m_mac, 1, 1},
                  {m_dns1, 1, 2}, {m_dns2, 1, 3}};
    // Each column is an 80 px label and a 130 px edit. In a box 560 wide, mid is 280: the left
    // edits span x 145 to 275 and the right ones 375 to 505. Hidden DNS fields are placed too.
    for (const F& f : fields) {
        const int x = f.column == 0 ? mid - 220 : mid + 10;
        const int y = 30 + f.row * 30;
        if (auto* l = m_netBox->findChild<QLabel*>(f.edit->objectName() + "_label")) l->setGeometry(x, y, 80, 20);
        f.edit->setGeometry(x + 85, y, 130, 20);
    }
    // Apply shares the left edge of the right-hand edits and sits below row 3, which ends at y
    // 140.
    Control<CSkinButton>(m_netBox, 1375)->setGeometry(mid + 95, 150, 80, 25);
}
