#pragma once
// The built area / device / channel nodes as tree items: item data in Qt::UserRole (the skinned trees'
// item data), icons from the tree image strip.
#include <vector>

#include "client/shell/area_tree.h"

class QTreeWidget;
class QTreeWidgetItem;

// Adds `nodes` and their children under `parent` (null: at the top level); `checkable` gives devices and
// areas check boxes.
void AddTreeNodes(QTreeWidget* tree, QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes,
                  bool checkable);
QTreeWidgetItem* MakeTreeItem(const TreeNode& node, bool checkable);
