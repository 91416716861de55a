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
// No Q_OBJECT: moc cannot read the Chinese class name.
class frm解封帐处理 : public QWidget
{
public:
    explicit frm解封帐处理(Session &session, QWidget *parent = nullptr);

    void Form_Load();
    void RebuildDepartmentTree();
    void TreeView1_NodeCheck(QTreeWidgetItem *node);
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Command1_Click(); // 封帐
    void Command2_Click(); // 解帐
    void Command3_Click(); // 关闭

private:
    // Runs work; a failure is shown as "错误号：…" in a box titled "提示".
    bool trapped(const std::function<void()> &work);
    void clearSealList();

    Session &m_session;
    AccountSeals m_seals;
    std::vector<DepartmentTreeEntry> m_departments;
    std::vector<AccountSealRow> m_listed; // the seals the list shows
    bool m_cascading = false;

    QTreeWidget *TreeView1 = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    QLabel *Label2 = nullptr; // 封帐部门：
    QLabel *Label3 = nullptr; // 封帐人：
    FlexGrid *MSFlexGrid1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
};

} // namespace fin
