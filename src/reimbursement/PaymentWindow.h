#pragma once

#include "PaymentDesk.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"

#include <QFrame>
#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QDateEdit;
class QDateTimeEdit;

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// The cashier's payment confirmation window: pending forms by method and
// department, voucher numbers, payment under numbered slips, bank files, the
// cashier's return and the lines of a form.
class frm报销支付确认 : public QWidget
{
public:
    frm报销支付确认(Session &session, QWidget *parent);
    ~frm报销支付确认() override;

    // Grid columns every list shares.
    enum Column { Pay = 1, Print = 2, Voucher = 3, Total = 9, Department = 10, Payee = 11 };

    // The list fills: cash, cheque, online.
    void 现金();
    void 支票();
    void 转账();

    // One payment tab.
    struct Tab
    {
        PayMethod method = PayMethod::Cash;
        QWidget *page = nullptr;
        FlexGrid *grid = nullptr;
        QLabel *totalLabel = nullptr;
        QDateTimeEdit *payDate = nullptr;
        QLineEdit *selected = nullptr;
        QPushButton *voucherButton = nullptr;
        QPushButton *confirmButton = nullptr;
        QPushButton *fileButton = nullptr;
        QPushButton *returnButton = nullptr;
        QPushButton *exportButton = nullptr;
        QPushButton *slipButton = nullptr;
        std::vector<PendingForm> forms; // data row r is forms[r - 1]
        std::vector<bool> pay;
        std::vector<bool> print;
        QString lastSlip; // the tab's last posted slip, for its file button
        int viewColumn = 0;
    };
    Tab &tab(int i) { return m_tabs[i]; }

    // Handlers, named after the controls they belong to.
    void Command12_Click(); // 刷新
    void Command13_Click(); // 退出
    void Check1_Click();
    void Command11_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void TreeView1_DblClick();
    void Grid_Click(int tab, int row, int col);
    void Grid_DblClick(int tab, int row);
    void PrintVouchers(int tab);   // Command7, Command23, Command8
    void ConfirmPayment(int tab);  // Command2, Command4, Command6
    void WriteBankFile(int tab);   // Command1, Command3, Command5
    void StartReturn(int tab);     // Command14, Command15, Command16
    void Command18_Click();        // return: 确定
    void Command19_Click();        // return: 关闭
    void ExportList(int tab);      // Command20, Command21, Command22
    void OpenSlipBrowser(int tab); // Command9, Command17, Command10
    void LoadFormDetail(qint64 formId, int tab, int row);
    void MSFlexGrid4_Click(int row, int col);

    QPlainTextEdit *reasonBox() const { return Text4; }
    QWidget *returnPanel() const { return Picture1; }
    QWidget *detailPanel() const { return Picture5; }
    FlexGrid *detailGrid() const { return MSFlexGrid4; }
    QLineEdit *departmentBox() const { return Text10; }
    QCheckBox *allDepartments() const { return Check1; }
    QDateEdit *cutOffDate() const { return DTPicker4; }
    QTreeWidget *departmentTree() const { return TreeView1; }

protected:
    void showEvent(QShowEvent *event) override;
    // Drags the detail pop-up by any place of it that is not a grid or a button.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QWidget *buildTab(int i, const QString &caption, const QString &fileCaption);
    void LoadDepartments();
    void fillList(int tab);
    // False (and shown) when the ticked forms' total does not fit.
    bool updateSelectedTotal(int tab);
    CashierContext cashier() const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    std::array<Tab, 3> m_tabs;
    std::vector<DepartmentTreeEntry> m_departments;
    int m_returnTab = 0;
    // The form the return panel names (the current row when it opened): its id
    // and number.
    std::pair<qint64, QString> m_returnForm;
    // The detail pop-up's drag: on while a press on the panel lasts, with the
    // pressed point in the panel's coordinates.
    bool m_dragging = false;
    QPoint m_dragGrab;

    QLineEdit *Text10 = nullptr;
    QPushButton *Command11 = nullptr;
    QCheckBox *Check1 = nullptr;
    QDateEdit *DTPicker4 = nullptr;
    QPushButton *Command12 = nullptr;
    QPushButton *Command13 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QTabWidget *TabStrip1 = nullptr;
    QFrame *Picture1 = nullptr;
    QLabel *ReturnForm = nullptr;
    QPlainTextEdit *Text4 = nullptr;
    QPushButton *Command18 = nullptr;
    QPushButton *Command19 = nullptr;
    QFrame *Picture5 = nullptr;
    FlexGrid *MSFlexGrid4 = nullptr;
    QPushButton *Command24 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
};

// Registers the three menu entries' windows and the attachment review.
class WindowRegistry;
void registerReimbursementWindows(WindowRegistry &registry);

} // namespace fin
