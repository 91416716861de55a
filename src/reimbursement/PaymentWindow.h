// The cashier's payment confirmation window (报销支付确认).
#pragma once

#include "PaymentPosting.h"
#include "PendingList.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"
#include "platform/base/LargePages.h"

#include <QWidget>

#include <array>
#include <optional>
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
class FormDetailPanel;
class ReturnPanel;

// The cashier's payment confirmation window: pending forms by method and
// department, voucher numbers, payment under numbered slips, bank files, the
// cashier's return and the lines of a form.
class PaymentWindow : public QWidget
{
    Q_OBJECT

public:
    PaymentWindow(Session &session, QWidget *parent);
    ~PaymentWindow() override;

    // Grid columns every list shares.
    enum Column {
        Number = 0,
        Pay = 1,
        Print = 2,
        Voucher = 3,
        Amount = 7,
        Tax = 8,
        Total = 9,
        Department = 10,
        Payee = 11
    };

    // One payment tab: cash, cheque, online.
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
        PendingList forms; // data row r is forms[r - 1]
        std::vector<bool> pay;
        std::vector<bool> print;
        QString lastSlip; // the tab's last posted slip, for its file button
        // How the list shown was read, for reading it again.
        struct Shown
        {
            QString department;
            QDate cutOff;
        };
        std::optional<Shown> shown;
        int viewColumn = 0;
    };
    Tab &tab(int i) { return m_tabs[i]; }

    // 刷新: the three lists of the chosen department (or of all).
    void refresh();
    void exitWindow();
    // 全部部门 ticked or not: the department button follows it.
    void allDepartmentsToggled();
    void toggleDepartmentTree();
    void chooseDepartment(QTreeWidgetItem *node);
    // A double click in the tree chooses the department and refreshes.
    void chooseDepartmentAndRefresh();
    // A click on a list: ticks a form for payment or printing, or opens its lines.
    void listCellClicked(int tab, int row, int col);
    void showFormDetail(int tab, int row);
    void printVouchers(int tab);
    void confirmPayment(int tab);
    void writeBankFile(int tab);
    // 出纳退单: opens the return panel for the current row's form.
    void startReturn(int tab);
    // The return panel's 确定: returns the form it names with the reason typed.
    void confirmReturn();
    void exportList(int tab);
    void openSlipBrowser(int tab);

    QPlainTextEdit *reasonBox() const;
    QWidget *returnPanel() const;
    QWidget *detailPanel() const;
    FlexGrid *detailGrid() const;
    QLineEdit *departmentBox() const { return m_departmentBox; }
    QCheckBox *allDepartments() const { return m_allDepartments; }
    QDateEdit *cutOffDate() const { return m_cutOff; }
    QTreeWidget *departmentTree() const { return m_departmentTree; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    QWidget *buildTab(int i, const QString &caption, const QString &fileCaption);
    void loadDepartments();
    // What a tab's read came to. When it failed (and was shown), the list read
    // before is back with its ticks, or the list is empty.
    enum class Filled {
        Yes,
        ListFailed,    // this list's own failure (a total beyond the range), or not read
        DatabaseFailed // the database failed: reading another list would fail alike
    };
    Filled fillList(int tab);
    // Shows the tab's rows as its forms and marks stand; the grid makes a row's
    // texts when it shows or reads them (a long list holds none).
    void showRows(Tab &methodTab);
    // Fits the columns to their texts: all of them on the first rows, the
    // number columns also on the row of their longest text.
    void fitColumns(Tab &methodTab);
    // False (and shown) when the ticked forms' total does not fit.
    bool updateSelectedTotal(int tab);
    // Lets go of the tab's list (an empty grid).
    void clearList(Tab &methodTab);
    // Shows forms as the tab's list, none ticked, with its total.
    void showList(Tab &methodTab, PendingList forms);
    // 合计未支付金额 of the tab's list as it stands (each form counted once).
    void showListTotal(Tab &methodTab);
    CashierContext cashier() const;
    bool guarded(const std::function<void()> &work);

    // Large buffers kept for the next 刷新 while the window is open (first, so
    // that it goes last), and for a minute after it closed: a window opened
    // again then reads into memory already faulted in, where memory handed
    // back at once was faulted in again page by page at its first 刷新.
    LargeBlocksKept m_largeBlocksKept{std::chrono::minutes(1)};
    Session &m_session;
    std::array<Tab, 3> m_tabs;
    std::vector<DepartmentTreeEntry> m_departments;
    QString m_department; // the chosen department's code
    int m_returnTab = 0;  // the tab of the form the return panel names

    QLineEdit *m_departmentBox = nullptr;
    QPushButton *m_departmentButton = nullptr;
    QCheckBox *m_allDepartments = nullptr;
    QDateEdit *m_cutOff = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_exit = nullptr;
    QTreeWidget *m_departmentTree = nullptr;
    QTabWidget *m_methodTabs = nullptr;
    ReturnPanel *m_returnPanel = nullptr;
    FormDetailPanel *m_detail = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

} // namespace fin
