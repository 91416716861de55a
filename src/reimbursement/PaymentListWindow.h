#pragma once

#include "PaymentList.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"

#include <QWidget>

class QDateEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// The reimbursement payment list: paid cash forms of one claimant and paid
// online forms of a department, printed and exported.
class frm报销清单 : public QWidget
{
public:
    frm报销清单(Session &session, QWidget *parent);
    ~frm报销清单() override;

    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Command1_Click(); // cash 刷新
    void Command4_Click(); // bank 刷新
    void Command2_Click(); // cash 打印
    void Command3_Click(); // bank 打印
    void Command7_Click(); // cash 导出EXCEL
    void Command8_Click(); // bank 导出EXCEL

    QTreeWidget *tree(int i) const { return i == 0 ? TreeView1 : TreeView2; }
    QListWidget *claimants() const { return List1; }
    FlexGrid *grid(int i) const { return i == 0 ? MSFlexGrid1 : MSFlexGrid2; }
    QDateEdit *date(int i) const { return DTPicker[i]; }

private:
    QWidget *buildPanel(int i);
    QString subtitle(int i) const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    std::vector<DepartmentTreeEntry> m_departments;
    QTabWidget *TabStrip1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QTreeWidget *TreeView2 = nullptr;
    QListWidget *List1 = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
    QDateEdit *DTPicker[4] = {};
};

} // namespace fin
