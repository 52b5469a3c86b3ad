/*
 * Builds the tree's items and turns mouse events on them into signals. A fill starts with Reset,
 * then adds either list nodes or groups with members; NewItem stamps kind and indexes into item
 * roles, and the lookup maps are filled along the way. Later state changes find their item through
 * those maps. The maps and m_screen only borrow pointers, since the tree owns the items, so they
 * must be emptied whenever the items are deleted.
 */
#include "client/liveview/live_tree_widget.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>

#include "client/liveview/channel_key.h"
#include "client/shell/controls/skin_resources.h"
#include "platform/app_folder.h"

namespace liveview {

CLiveTreeWidget::CLiveTreeWidget(QWidget* parent) : CDragTreeCtrl(parent) {
    setObjectName("1000");
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
}

// clear() deletes the items, so the screen pointer and both maps have to go with them, or later
// lookups would return dangling pointers.
void CLiveTreeWidget::Reset(bool groupMode) {
    clear();
    m_groupMode = groupMode;
    m_screen = nullptr;
    m_channels.clear();
    m_devices.clear();
}

// A null parent makes a top-level item. Device and channel start at -1, so areas, groups and
// screen nodes answer "none" until a caller fills the roles in.
QTreeWidgetItem* CLiveTreeWidget::NewItem(QTreeWidgetItem* parent, const QString& label, int data, TreeKind kind,
                                          int image) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, label);
    SetItemData(item, data);
    item->setData(0, kKindRole, int(kind));
    item->setData(0, kDeviceRole, -1);
    item->setData(0, kChannelRole, -1);
    SetImage(item, image);
    return item;
}

void CLiveTreeWidget::AddListNodes(const std::vector<TreeNode>& roots) {
    AddNodes(nullptr, roots);
    m_screen = NewItem(nullptr, QString(), kScreenData, TreeKind::Screen, 0);
}

// Depth first, with the parent finished before its children: a channel's data holds only its
// channel number, and its device is read from the parent's role. Data 2003 under device item 1002
// becomes device 2, channel 3.
void CLiveTreeWidget::AddNodes(QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes) {
    for (const TreeNode& n : nodes) {
        const TreeKind kind = KindOfItemData(n.data, false);
        QTreeWidgetItem* item = NewItem(parent, QString::fromStdWString(n.text), n.data, kind, n.image);
        if (kind == TreeKind::Device) {
            const int device = n.data - kDeviceData;
            item->setData(0, kDeviceRole, device);
            m_devices[device] = item;
        } else if (kind == TreeKind::Channel && parent && Kind(parent) == TreeKind::Device) {
            const int device = Device(parent), channel = n.data - kChannelData;
            item->setData(0, kDeviceRole, device);
            item->setData(0, kChannelRole, channel);
            // emplace leaves an existing entry alone, while the device map above takes the latest
            // item.
            m_channels.emplace(EncodeChannelKey(device, channel), item);
        }
        AddNodes(item, n.children);
    }
}

QTreeWidgetItem* CLiveTreeWidget::AddGroup(int index, const QString& label) {
    return NewItem(nullptr, label, index, TreeKind::Group, 0);
}

// Slot 3 gets item data 103. KindOfItemData recognises slots 0 to 15 as members.
QTreeWidgetItem* CLiveTreeWidget::AddMember(QTreeWidgetItem* group, int slot, int device, int channel,
                                            const QString& label) {
    QTreeWidgetItem* item = NewItem(group, label, kMemberData + slot, TreeKind::Member, 2);
    item->setData(0, kDeviceRole, device);
    item->setData(0, kChannelRole, channel);
    m_channels.emplace(EncodeChannelKey(device, channel), item);  // the first member keeps the place
    return item;
}

// Does nothing before AddListNodes has made the node. The old children are detached and then
// deleted; no map points to them, so no lookup entry needs removing.
void CLiveTreeWidget::SetScreenChildren(const std::vector<std::pair<QString, int>>& children) {
    if (!m_screen) return;
    qDeleteAll(m_screen->takeChildren());
    for (const auto& [label, image] : children) NewItem(m_screen, label, kScreenData, TreeKind::Screen, image);
    m_screen->setExpanded(true);
}

// The pair is checked before it is encoded, so an invalid one is never looked up as a key.
QTreeWidgetItem* CLiveTreeWidget::FindChannelItem(int device, int channel) const {
    if (!ValidRef(device, channel)) return nullptr;
    const auto it = m_channels.find(EncodeChannelKey(device, channel));
    return it == m_channels.end() ? nullptr : it->second;
}

QTreeWidgetItem* CLiveTreeWidget::FindDeviceItem(int device) const {
    const auto it = m_devices.find(device);
    return it == m_devices.end() ? nullptr : it->second;
}

// A channel without an item is ignored. In group mode only the first member showing the channel
// changes.
void CLiveTreeWidget::SetChannelItem(int device, int channel, int image, const QString& label) {
    QTreeWidgetItem* item = FindChannelItem(device, channel);
    if (!item) return;
    SetImage(item, image);
    item->setText(0, label);
}

// The index is stored beside the icon, in the role after kChannelRole, because the icon alone does
// not tell its number.
void CLiveTreeWidget::SetImage(QTreeWidgetItem* item, int image) {
    item->setIcon(0, TreeStripIcon(image));
    item->setData(0, Qt::UserRole + 4, image);
}

// Reads the kind stored at creation, so callers need not know the mode. Null gives Other.
TreeKind CLiveTreeWidget::Kind(const QTreeWidgetItem* item) {
    return item ? TreeKind(item->data(0, kKindRole).toInt()) : TreeKind::Other;
}
int CLiveTreeWidget::Device(const QTreeWidgetItem* item) { return item ? item->data(0, kDeviceRole).toInt() : -1; }
int CLiveTreeWidget::Channel(const QTreeWidgetItem* item) { return item ? item->data(0, kChannelRole).toInt() : -1; }

// The base handler, which folds the item, runs only for items with children that are not groups.
// The signal follows for any item hit, with that item already current.
void CLiveTreeWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    if (item) setCurrentItem(item);
    // A double click on a channel opens it; only area-like items fold as usual.
    if (item && item->childCount() > 0 && Kind(item) != TreeKind::Group) CDragTreeCtrl::mouseDoubleClickEvent(e);
    if (item) emit itemDoubleClickedAt(item);
}

// A click on empty space gives no signal. The item is made current first, so the receiver finds
// menu and selection in agreement.
void CLiveTreeWidget::contextMenuEvent(QContextMenuEvent* e) {
    QTreeWidgetItem* item = itemAt(e->pos());
    if (!item) return;
    setCurrentItem(item);
    emit contextMenuAt(item, e->globalPos());
}

}  // namespace liveview
