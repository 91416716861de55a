#pragma once

#include "AccountSeals.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"

#include <QWidget>

class QDateEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// 解封帐处理: seals ticked departments at a date, lists the seals of a
// department and its children, and lifts the chosen one.
class SealingWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SealingWindow(Session &session, QWidget *parent = nullptr);

    void rebuildDepartmentTree();
    // Ticking or unticking a department does the same to its whole subtree.
    void cascadeCheck(QTreeWidgetItem *node);
    // Lists the seals of the department clicked and of its children.
    void listSealsOf(QTreeWidgetItem *node);
    void sealTickedDepartments(); // 封帐
    void unsealChosenSeal();      // 解帐

private:
    void prepare();
    // Runs work; a failure is shown as "错误号：…" in a box titled "提示".
    bool trapped(const std::function<void()> &work);
    void showSeals();
    void clearSealList();

    Session &m_session;
    AccountSeals m_seals;
    std::vector<DepartmentTreeEntry> m_departments;
    std::vector<AccountSealRow> m_listed; // the seals the list shows, in its order
    bool m_cascading = false;

    QTreeWidget *m_departmentTree = nullptr;
    QDateEdit *m_sealDate = nullptr;
    QLabel *m_department = nullptr; // 封帐部门：
    QLabel *m_sealer = nullptr;     // 封帐人：
    FlexGrid *m_sealGrid = nullptr;
    QPushButton *m_seal = nullptr;
    QPushButton *m_unseal = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace fin
