/*
 * Lets the user pick a channel in a tree and store a new name for it. The tree is filled when the
 * dialog is initialised, and the name edit and Config button stay disabled until a channel is
 * highlighted. OnTreeClick loads the edit from the device table; OnConfig checks the text, saves
 * it under the highlighted channel and then updates that tree row. The highlight is the only
 * record of which channel is meant.
 */
#include "client/settings/channel_name_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>

#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"

#include "client/shell/area_tree.h"
#include "client/settings/dialog_checks.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "client/store/data_store.h"

CChannelNameDlg::CChannelNameDlg(const SettingsContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    resize(520, 360);
    auto* title = new QLabel(Tx("Edit Channel Name"), this);
    title->setObjectName("1286");
    title->setGeometry(12, 4, 300, 18);
    m_tree = new CSkinTreeCtrl(this);
    AttachSkinScrollBars(m_tree, g_SkinBitmaps[1]);
    m_tree->setObjectName("1000");
    m_tree->setHeaderHidden(true);
    m_tree->setGeometry(10, 35, 250, 300);
    auto* box = new QGroupBox(Tx("Name of Channel:"), this);
    box->setObjectName("1430");
    box->setGeometry(275, 35, 235, 110);
    m_name = new CSkinEdit(box);
    m_name->setObjectName("1237");
    m_name->setGeometry(10, 30, 215, 20);
    m_name->setEnabled(false);
    m_config = new CSkinButton(Tx("Config"), box);
    m_config->setObjectName("1026");
    m_config->SetBitmap(g_SkinBitmaps[4], 10, 70);
    m_config->setEnabled(false);
    auto* ok = new CSkinButton(Tx("OK"), this);
    ok->setObjectName("1");
    ok->SetBitmap(g_SkinBitmaps[4], 420, 310);
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_config, &QAbstractButton::clicked, this, [this] { OnConfig(); });
    // Config stores under the highlighted channel, so the edit follows the highlight however it moved.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnTreeClick(item); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClick(item); });
}

void CChannelNameDlg::OnInitDialog() {
    FillChannelTree();
    InitSkin(kSkinDefaultColor, true);
}

void CChannelNameDlg::FillChannelTree() {
    {
        // Keeps clear() from calling OnTreeClick while the items are being deleted. The scope ends
        // before the new nodes are added, so signals work again from there.
        const QSignalBlocker block(m_tree);
        m_tree->clear();
    }
    // Nothing is highlighted after a refill: nothing to store under.
    m_name->clear();
    m_config->setEnabled(false);
    DeviceTree tree = BuildDeviceTree(g_AreaList, g_DeviceTable, {DeviceLabel::kNameOrHostPort, true});
    ApplyAreaResets(m_ctx.store, tree.resetAreas);
    AddTreeNodes(m_tree, nullptr, tree.roots, false);
    m_tree->expandAll();
}

void CChannelNameDlg::OnTreeClick(QTreeWidgetItem* item) {
    if (!item) return;
    // When this moves the highlight, currentItemChanged calls this method once more. The item is
    // current by then, so the nested call emits nothing and the recursion ends.
    m_tree->setCurrentItem(item);
    const int data = ItemData(item);
    if (KindOfItemData(data) == TreeItemKind::kChannel && item->parent()) {
        // A channel item holds only its channel number, so the slot comes from its parent. Data
        // kChannelItemBase + 2 under kDeviceItemBase + 5 is channel 2 of slot 5.
        const int slot = ItemData(item->parent()) - kDeviceItemBase;
        const int channel = data - kChannelItemBase;
        if (slot >= 0 && slot < kMaxDevices && channel < kMaxChannels)
            m_name->setText(FromWide(ChannelItemText(g_DeviceTable[slot], channel)));
        m_name->setEnabled(true);
        m_config->setEnabled(true);
    } else {
        m_name->clear();
        m_config->setEnabled(false);
    }
}

void CChannelNameDlg::OnConfig() {
    QTreeWidgetItem* item = m_tree->currentItem();
    // Areas and devices have no channel name to store, and a channel without a parent gives no
    // slot.
    if (!item || KindOfItemData(ItemData(item)) != TreeItemKind::kChannel || !item->parent()) return;
    const std::wstring name = ToWide(m_name->text());
    if (const char* message = CheckChannelName(name)) {
        Message(m_ctx, message);
        return;
    }
    const int slot = ItemData(item->parent()) - kDeviceItemBase;
    const int channel = ItemData(item) - kChannelItemBase;
    if (!m_ctx.store || m_ctx.store->SaveChannelName(slot, channel, name) != 0) return;
    // Reached only after a successful save, so a failed one leaves the row's old text. An empty
    // name shows as the channel's default name.
    item->setText(0, name.empty() ? FromWide(DefaultChannelName(channel)) : FromWide(name));
}
