#pragma once

#include "SalaryPayment.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLayout;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// The salary payment window: approved unpaid sheets to tick, the card and cash
// lists built from them, their posting under a payment number, and this year's
// payments to look at again.
class SalaryPaymentWindow : public QWidget
{
    Q_OBJECT

public:
    SalaryPaymentWindow(Session &session, QWidget *parent);

    // The unpaid sheets and this year's payments, for a user with the right;
    // a user without it is told which right is missing, and the window closes
    // once shown.
    void load();
    bool refused() const { return m_refused; }
    void tickAllSheets();
    void sheetTicked();
    void buildLists();   // 工资单选择确定
    void showCardList(); // 入卡清单
    void showCashList(); // 现金清单
    void printList();    // 清单打印
    void exportList();   // 清单导出
    void pay();          // 支付确定
    void closeWindow();  // 退出
    void showStoredPayment(QTreeWidgetItem *node);

    FlexGrid *cardList() const { return m_cardGrid; }
    FlexGrid *cashList() const { return m_cashGrid; }
    QTreeWidget *sheetTree() const { return m_sheetTree; }
    QTreeWidget *paymentTree() const { return m_paymentTree; }
    // The list tag: the payment the lists belong to, empty while not posted.
    QString listTag() const { return m_tag; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLayout *buildSheetTrees();
    QLayout *buildListPane();
    void connectControls();
    void emptyLists();
    void showLists(const SalaryLists &lists);
    // The buttons that work on the lists: showing, printing, exporting them.
    void setOutputButtons(bool enabled);
    QStringList tickedSheets() const;
    void addPaymentNode(const PayrollNode &node);

    Session &m_session;
    QCheckBox *m_selectAll = nullptr;
    QTreeWidget *m_sheetTree = nullptr;
    QTreeWidget *m_paymentTree = nullptr;
    QLabel *m_listName = nullptr;
    FlexGrid *m_cardGrid = nullptr;
    FlexGrid *m_cashGrid = nullptr;
    QPushButton *m_buildLists = nullptr;
    QPushButton *m_showCard = nullptr;
    QPushButton *m_showCash = nullptr;
    QPushButton *m_printList = nullptr;
    QPushButton *m_exportList = nullptr;
    QPushButton *m_pay = nullptr;
    QPushButton *m_exit = nullptr;
    QString m_tag;
    SalaryLists m_lists;
    QStringList m_builtFrom;
    bool m_refused = false; // no salary right: closes once shown
};

} // namespace fin
