#pragma once

#include "ReceiptQueries.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// 部门票据领用汇总: the books each ticked department holds by ticked type.
class DepartmentHoldingsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DepartmentHoldingsWindow(Session &session, QWidget *parent = nullptr);

private:
    void load();
    void loadDepartmentTree();
    void loadReceiptTypeTree();
    // A node ticked or cleared by hand gives its state to all its descendants.
    void passTickToDescendants(QTreeWidgetItem *node);
    // The ticked departments, in the tree's order, with their names as loaded.
    std::vector<DepartmentPick> tickedDepartments() const;
    void tickAllDepartments();
    void tickAllReceiptTypes();
    void count();
    void exportToExcel();

    Session &m_session;
    ReceiptQueries m_queries;
    bool m_settingTicks = false;
    // The departments the tree was built from.
    std::vector<DepartmentTreeEntry> m_departments;
    QCheckBox *m_allDepartments = nullptr;
    QCheckBox *m_allReceiptTypes = nullptr;
    QTreeWidget *m_departmentTree = nullptr;
    QTreeWidget *m_receiptTypeTree = nullptr;
    FlexGrid *m_holdingsGrid = nullptr;
    QLabel *m_statusPanels[7] = {};
};

} // namespace fin
