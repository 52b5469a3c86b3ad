/*
 * Turns built tree nodes into Qt tree items, depth first: AddTreeNodes has MakeTreeItem create one
 * item per node, attaches it, and then recurses with that item as the parent.
 */
#include "client/shell/area_tree_items.h"

#include <QTreeWidget>

#include "client/shell/controls/skin_resources.h"

QTreeWidgetItem* MakeTreeItem(const TreeNode& node, bool checkable) {
    auto* item = new QTreeWidgetItem(QStringList(QString::fromStdWString(node.text)));
    item->setData(0, Qt::UserRole, node.data);
    item->setIcon(0, TreeStripIcon(node.image));
    // Item data decides the check box: with `checkable` set, 5 (area) and 1003 (device) start
    // unchecked, while 2003 (channel) gets no box.
    if (checkable && KindOfItemData(node.data) != TreeItemKind::kChannel)
        item->setCheckState(0, Qt::Unchecked);
    return item;
}

void AddTreeNodes(QTreeWidget* tree, QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes,
                  bool checkable) {
    for (const TreeNode& node : nodes) {
        QTreeWidgetItem* item = MakeTreeItem(node, checkable);
        if (parent) {
            parent->addChild(item);
        } else {
            tree->addTopLevelItem(item);
        }
        AddTreeNodes(tree, item, node.children, checkable);
    }
}
