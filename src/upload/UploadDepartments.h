#pragma once

#include "app/DepartmentTree.h"

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

// The departments of the upload window's tree: every active department with its
// open parent link (终止日期 empty), or with no link at all (top level); one whose
// links have all ended is left out. Ordered by the length of the code, then the
// code ("9" before "10"). A department with two open links comes back twice;
// the tree places it once.
std::vector<DepartmentTreeEntry> loadUploadDepartments(Database &db);

// The ticking rules of the upload window's tree. A node whose text contains the
// exclusive centre's name, once ticked, stays the only ticked node until it is
// unticked; ticking a node ticks its whole subtree.
class UploadTreeTicks
{
public:
    static const QString ExclusiveCentre; // "Selbrin中心"

    explicit UploadTreeTicks(QTreeWidget &tree)
        : m_tree(tree)
    {}

    // After the user ticked or unticked node.
    void nodeChecked(QTreeWidgetItem *node);
    // 全选: ticked, every node but the centres is ticked (a ticked centre stays);
    // unticked, every node is unticked and the exclusive state ends.
    void selectAll(bool ticked);
    // The ticked nodes in tree order.
    std::vector<QTreeWidgetItem *> tickedNodes() const;

    bool exclusive() const { return m_exclusive != nullptr; }

private:
    void untickAll();

    QTreeWidget &m_tree;
    QTreeWidgetItem *m_exclusive = nullptr;
};

} // namespace fin
