#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

// One department as the windows place it in their trees.
struct DepartmentTreeEntry
{
    QString code;
    QString name;
    QString parentCode; // empty: no parent (a top-level department)
};

// A department placed in a tree: its index in the entry list and its children.
struct DepartmentNode
{
    int entry = -1;
    std::vector<DepartmentNode> children;
};

enum class DepartmentOrder {
    DisplaySerial,  // 序号, the sharing window
    Code,           // 职能部门编号, the manager window
    DisplayPosition // 显示协调位置, the reimbursement windows and the department statistics
};

// The active departments (no 终止日期) in the given order, each with its current
// parent: the link of 上级部门new with the greatest 起始日期, whatever that date
// is relative to today. Of several links on that day the last one recorded wins,
// so every department comes back once.
std::vector<DepartmentTreeEntry> loadDepartmentEntries(Database &db, DepartmentOrder order);

// Places the entries: top-level departments in list order, each followed at once
// by its descendants (children in list order). A department whose chain of
// parents does not reach a top-level entry (parent ended, unknown or a cycle) is
// left out with everything below it. Repeated codes count once (the first).
std::vector<DepartmentNode> buildDepartmentTree(const std::vector<DepartmentTreeEntry> &entries);

// The department picker of the tax-control machine window: the departments valid
// on day (起始日期 on or before it, 终止日期 empty or after it) that have a parent
// link valid on that day, by code; a department with several such links counts
// once, under the most recent one.
std::vector<DepartmentTreeEntry> loadPickerEntries(Database &db, const QDate &day);

// Every entry is shown: each stands under its parent when the parent is in the
// list, and at the top level when it has none, when its parent is missing, or
// when hanging it there would close a cycle. Siblings keep list order.
std::vector<DepartmentNode> buildPickerTree(const std::vector<DepartmentTreeEntry> &entries);

// Adds the nodes to tree (collapsed): text "code name", key keyPrefix + code in
// the item's Qt::UserRole data.
void addDepartmentNodes(QTreeWidget &tree, const std::vector<DepartmentTreeEntry> &entries,
                        const std::vector<DepartmentNode> &nodes, const QString &keyPrefix);

// The key of an item added by addDepartmentNodes ("$01", "B11"...).
QString nodeKey(const QTreeWidgetItem *item);

// The department an item added by addDepartmentNodes with keyPrefix stands for:
// its code, and the name of the first entry of that code (the one the tree
// shows; empty when the entries hold none). Empty code for an item of another
// kind.
DepartmentTreeEntry departmentOfNode(const QTreeWidgetItem *item,
                                     const std::vector<DepartmentTreeEntry> &entries,
                                     const QString &keyPrefix);

} // namespace fin
