#pragma once

#include "SalaryPayment.h"
#include "app/Session.h"
#include "app/WindowRegistry.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// The salary payment window: approved unpaid sheets to tick, the card and cash
// lists built from them, their posting under a payment number, and this year's
// payments to look at again.
class frm工资财务处理 : public QWidget
{
public:
    frm工资财务处理(Session &session, QWidget *parent);

    void Form_Load();
    void Check1_Click();
    void TreeView1_NodeCheck();
    void Command1_Click(); // 工资单选择确定
    void Command2_Click(); // 入卡清单
    void Command3_Click(); // 现金清单
    void Command4_Click(); // 清单打印
    void Command5_Click(); // 清单导出
    void Command6_Click(); // 支付确定
    void Command7_Click(); // 退出
    void TreeView2_NodeClick(QTreeWidgetItem *node);

    FlexGrid *cardList() const { return m_card; }
    FlexGrid *cashList() const { return m_cash; }
    QTreeWidget *sheetTree() const { return m_sheets; }
    QTreeWidget *paymentTree() const { return m_payments; }
    // The list tag: the payment the lists belong to, empty while not posted.
    QString listTag() const { return m_tag; }

private:
    void emptyLists();
    void showLists(const SalaryLists &lists);
    void setListButtons(bool enabled);
    QStringList tickedSheets() const;
    void addPaymentNode(const PayrollNode &node);

    Session &m_session;
    QCheckBox *m_all = nullptr;
    QTreeWidget *m_sheets = nullptr;
    QTreeWidget *m_payments = nullptr;
    QLabel *m_listName = nullptr;
    FlexGrid *m_card = nullptr;
    FlexGrid *m_cash = nullptr;
    QPushButton *m_cmd[8] = {};
    QString m_tag;
    SalaryLists m_lists;
    QStringList m_builtFrom;
};

void registerPayrollWindows(WindowRegistry &registry);

} // namespace fin
