// The live-view page's tree: areas, devices and channels (list mode) or groups and their members (group
// mode). Every item carries its kind and indexes in typed roles, and a (device, channel) -> item map lets
// a channel's state change touch its one item instead of walking the tree.
#pragma once

#include <QIcon>
#include <map>
#include <utility>
#include <vector>

#include "client/liveview/live_tree.h"
#include "client/shell/area_tree.h"
#include "client/shell/controls/skin_tree.h"

namespace liveview {

class CLiveTreeWidget : public CDragTreeCtrl {
    Q_OBJECT
  public:
    // Roles beside the item data (Qt::UserRole): the kind and the device / channel an item stands for.
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kDeviceRole = Qt::UserRole + 2;
    static constexpr int kChannelRole = Qt::UserRole + 3;

    explicit CLiveTreeWidget(QWidget* parent = nullptr);

    void Reset(bool groupMode);  // deletes every item
    bool groupMode() const { return m_groupMode; }
    // List mode: the areas, devices and channels from the client's tree builder, then "Current Screen".
    void AddListNodes(const std::vector<TreeNode>& roots);
    // Group mode: a group root and a member under it.
    QTreeWidgetItem* AddGroup(int index, const QString& label);
    QTreeWidgetItem* AddMember(QTreeWidgetItem* group, int slot, int device, int channel, const QString& label);
    // The "Current Screen" node (list mode) and its children.
    QTreeWidgetItem* ScreenNode() const { return m_screen; }
    void SetScreenChildren(const std::vector<std::pair<QString, int>>& labelsAndImages);

    // The channel's item (group mode: the first member showing it), or null.
    QTreeWidgetItem* FindChannelItem(int device, int channel) const;
    QTreeWidgetItem* FindDeviceItem(int device) const;
    void SetChannelItem(int device, int channel, int image, const QString& label);
    static void SetImage(QTreeWidgetItem* item, int image);

    static TreeKind Kind(const QTreeWidgetItem* item);
    static int Device(const QTreeWidgetItem* item);
    static int Channel(const QTreeWidgetItem* item);

  signals:
    void itemDoubleClickedAt(QTreeWidgetItem* item);
    void contextMenuAt(QTreeWidgetItem* item, QPoint globalPos);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

  private:
    void AddNodes(QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes);
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, const QString& label, int data, TreeKind kind, int image);

    bool m_groupMode = false;
    QTreeWidgetItem* m_screen = nullptr;
    std::map<int, QTreeWidgetItem*> m_channels;  // key -> item (first one)
    std::map<int, QTreeWidgetItem*> m_devices;
};

}  // namespace liveview
