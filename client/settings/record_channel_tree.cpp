/*
 * Fills the channel tree and its copy-to list from the shared area and device tables, and turns
 * their entries back into channel keys. Each Fill throws the items away, so what is open or closed
 * is kept in two arrays, updated by the tree's expand and collapse signals and applied again to
 * the new items.
 */
#include "client/settings/record_channel_tree.h"

#include <QComboBox>
#include <QTreeWidget>

#include "client/shell/area_tree.h"
#include "client/settings/settings_ui.h"

std::wstring CopyTargetText(const DEVICE_INFO& device, int channel) {
    wchar_t suffix[16];
    // Channel 0 becomes -C01 and channel 11 becomes -C12.
    swprintf(suffix, 16, L"-C%02d", channel + 1);
    if (device.NAME[0] != L'\0') return std::wstring(device.NAME) + suffix;
    return std::wstring(device.HOST) + L":" + std::to_wstring(device.PORT) + suffix;
}

CChannelTreeFiller::CChannelTreeFiller(QTreeWidget* tree, QComboBox* copyTo)
    : m_tree(tree), m_copyTo(copyTo) {
    ResetExpansion();
    auto remember = [this](QTreeWidgetItem* item, bool expanded) {
        const int data = ItemData(item);
        // One item number tells both kinds apart: 0 to 127 is an area, and a device's slot is
        // counted from kDeviceItemBase.
        if (data >= 0 && data < 128) m_areaExpanded[data] = expanded;
        if (data >= kDeviceItemBase && data < kDeviceItemBase + 128)
            m_deviceExpanded[data - kDeviceItemBase] = expanded;
    };
    QObject::connect(m_tree, &QTreeWidget::itemExpanded, m_tree,
                     [remember](QTreeWidgetItem* i) { remember(i, true); });
    QObject::connect(m_tree, &QTreeWidget::itemCollapsed, m_tree,
                     [remember](QTreeWidgetItem* i) { remember(i, false); });
}

void CChannelTreeFiller::ResetExpansion() {
    m_areaExpanded.fill(true);
    m_deviceExpanded.fill(false);
}

void CChannelTreeFiller::Fill(CDataStore* store) {
    // With the tree's signals blocked, the setExpanded calls below do not reach the remember
    // handler, so a rebuild leaves the stored state as the user left it.
    const QSignalBlocker blockTree(m_tree);
    const QSignalBlocker blockList(m_copyTo);
    m_tree->clear();
    m_copyTo->clear();
    m_copyTo->addItem(Tx("Copy to all"), -1);
    DeviceTree tree = BuildDeviceTree(g_AreaList, g_DeviceTable, {DeviceLabel::kNameOrHostPort, true});
    ApplyAreaResets(store, tree.resetAreas);
    AddTreeNodes(m_tree, nullptr, tree.roots, false);
    const std::vector<QTreeWidgetItem*> items = AllItems(m_tree);
    for (QTreeWidgetItem* item : items) {
        const int data = ItemData(item);
        if (KindOfItemData(data) != TreeItemKind::kDevice) continue;
        const int slot = data - kDeviceItemBase;
        if (!IsValidIndex(slot)) continue;
        for (int c = 0; c < item->childCount(); ++c) {
            const int channel = ItemData(item->child(c)) - kChannelItemBase;
            m_copyTo->addItem(FromWide(CopyTargetText(g_DeviceTable[slot], channel)),
                              MakeChannelKey(slot, channel));
        }
        item->setExpanded(m_deviceExpanded[slot]);
    }
    for (QTreeWidgetItem* item : items) {
        const int data = ItemData(item);
        if (data >= 0 && data < 128) item->setExpanded(m_areaExpanded[data]);
    }
    m_copyTo->setCurrentIndex(0);
}

int CChannelTreeFiller::ChannelKeyOf(const QTreeWidgetItem* item) {
    const int data = ItemData(item);
    if (!item || KindOfItemData(data) != TreeItemKind::kChannel || !item->parent()) return -1;
    // A channel item carries only its channel number, so the device slot has to come from the
    // parent item.
    const int slot = ItemData(item->parent()) - kDeviceItemBase;
    const int channel = data - kChannelItemBase;
    if (!IsValidIndex(slot) || !IsValidIndex(channel)) return -1;
    return MakeChannelKey(slot, channel);
}

int CChannelTreeFiller::CopyTarget() const {
    // No selection gets a value of its own, as -1 already means all channels.
    if (m_copyTo->currentIndex() < 0) return -2;
    return m_copyTo->currentData().toInt();
}
