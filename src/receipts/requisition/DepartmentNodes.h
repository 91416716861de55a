#pragma once

#include "Requisition.h"

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

// The department tree of the requisition windows: one root node per
// department, text "code name", key "$code" (kept as the node's data).
void fillDepartmentNodes(QTreeWidget &tree, const std::vector<CodeAndName> &departments);
// The node of a department code; null when the tree has none.
QTreeWidgetItem *departmentNode(const QTreeWidget &tree, const QString &code);
// The department code of a node (its key without "$"); empty for none.
QString departmentOfNode(const QTreeWidgetItem *node);

} // namespace fin
