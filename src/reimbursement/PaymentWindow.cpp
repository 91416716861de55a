/*
 * Shows the cashier's payment desk: three tabs (cash, cheque, online bank), each listing the forms
 * still to pay for one department or all, up to a cut-off date. Each Tab keeps its PendingList
 * with two parallel tick vectors, pay and print, indexed like the list, so grid row r+1 is list
 * entry r and row 0 is the header. 刷新 fills every tab, and the tick columns then drive voucher
 * numbering, payment posting and the running selected total. A posted slip enables that tab's bank
 * file. A return is started on one tab and finished by the return panel's signal. Every database
 * step runs through guarded, so a failure is shown to the clerk and the window stays usable.
 */
#include "PaymentWindow.h"

#include "BankFiles.h"
#include "CashierReturn.h"
#include "FormDetailPanel.h"
#include "PendingListGrid.h"
#include "PendingRows.h"
#include "ReturnPanel.h"
#include "SlipBrowserWindow.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/VoucherHandOff.h"
#include "app/WindowRegistry.h"
#include "app/WindowUtils.h"
#include "platform/base/LargePages.h"
#include "platform/base/Shell.h"
#include "platform/paint/FlexGrid.h"
#include "report/ExportWindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace fin {

namespace {

// True when a list's read failed because the database did (the connection
// lost, the server or file gone or locked, a statement refused), false when the
// list itself could not be made (an amount that cannot be read or summed) or
// the failure was not the database's.
bool isDatabaseFailure(const std::exception_ptr &failure)
{
    // Rethrowing is the only way to learn an exception_ptr's type. The clauses are tried in order,
    // so an AmountError answers false before the DbError clause is reached.
    try {
        std::rethrow_exception(failure);
    } catch (const AmountError &) {
        return false;
    } catch (const DbError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Builds every control first, then opens the database and loads the department tree under guarded.
// If that fails the clerk is told, and the window still opens with an empty tree.
PaymentWindow::PaymentWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm报销支付确认"));
    setWindowTitle(QStringLiteral("报销支付确认"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 680);
    buildControls();
    guarded([&] {
        m_session.db().ensureOpen();
        loadDepartments();
    });
    // Every tab's pay date starts at the same moment, and the cut-off starts at that moment's day.
    const QDateTime now = m_session.clock().now();
    for (Tab &methodTab : m_tabs) {
        methodTab.payDate->setDateTime(now);
    }
    m_cutOff->setDate(now.date());
    m_methodTabs->setCurrentIndex(0);
    fillStatusBar(*m_statusBar,
                  {QStringLiteral("部门"), m_session.login().DeptName, QStringLiteral("岗位"),
                   m_session.login().PostName},
                  m_session.clock());
    CenterFormInMdi(this);
}

PaymentWindow::~PaymentWindow()
{
    // The lists go first: a closed window holds nothing of a long list. The
    // memory the desk kept for the next 刷新 goes back to the system a minute
    // later (m_largeBlocksKept), unless the window is opened again by then.
    for (Tab &methodTab : m_tabs) {
        clearList(methodTab);
    }
}

// Callers read the result as whether the work ran to its end. When it does not, the failure is
// reported through the session's prompter.
bool PaymentWindow::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

void PaymentWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show, so the window fills its frame each time it reappears.
    maximiseInFrame(this);
}

// Lays out the department bar, the three method tabs and the status bar. The object names given to
// newControl are the names the controls are known by.
void PaymentWindow::buildControls()
{
    auto *root = new QVBoxLayout(this);
    auto *top = newControl<QWidget>(this, QStringLiteral("Picture2(0)"));
    auto *bar = new QHBoxLayout(top);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(newControl<QLabel>(top, QStringLiteral("Label5"), QStringLiteral("部门选择")));
    m_departmentBox = newControl<QLineEdit>(top, QStringLiteral("Text10"));
    m_departmentBox->setReadOnly(true);
    m_departmentBox->setMinimumWidth(220);
    bar->addWidget(m_departmentBox);
    m_departmentButton =
        newControl<QPushButton>(top, QStringLiteral("Command11"), QStringLiteral("▼"));
    m_departmentButton->setFixedWidth(28);
    bar->addWidget(m_departmentButton);
    m_allDepartments =
        newControl<QCheckBox>(top, QStringLiteral("Check1"), QStringLiteral("全部部门"));
    bar->addWidget(m_allDepartments);
    bar->addSpacing(16);
    bar->addWidget(newControl<QLabel>(top, QStringLiteral("Label6"), QStringLiteral("截止日期")));
    m_cutOff = newDateBox(top, QStringLiteral("DTPicker4"));
    bar->addWidget(m_cutOff);
    m_refresh = newControl<QPushButton>(top, QStringLiteral("Command12"), QStringLiteral("刷新"));
    bar->addWidget(m_refresh);
    bar->addStretch();
    m_exit = newControl<QPushButton>(top, QStringLiteral("Command13"), QStringLiteral("退出"));
    bar->addWidget(m_exit);
    root->addWidget(top);

    m_methodTabs = newControl<QTabWidget>(this, QStringLiteral("TabStrip1"));
    m_methodTabs->addTab(buildTab(0, QStringLiteral("现金支付"), QStringLiteral("生成支付清单")),
                         QStringLiteral("现金支付"));
    m_methodTabs->addTab(buildTab(1, QStringLiteral("支票支付"), QStringLiteral("打印支票开票单")),
                         QStringLiteral("支票支付"));
    m_methodTabs->addTab(buildTab(2, QStringLiteral("网上银行"), QStringLiteral("打印转帐清单")),
                         QStringLiteral("网上银行"));
    root->addWidget(m_methodTabs, 1);
    m_statusBar = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    root->addWidget(m_statusBar);

    // The tree is a child of the window but is not in any layout. It floats, hidden, until
    // toggleDepartmentTree places it under the department box.
    m_departmentTree = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"));
    m_departmentTree->setHeaderHidden(true);
    m_departmentTree->resize(300, 320);
    m_departmentTree->hide();

    // Both panels are created once and reused for every form. The return panel's returnAsked
    // signal finishes a return begun by startReturn.
    m_returnPanel = new ReturnPanel(this);
    m_detail = new FormDetailPanel(m_session, this);

    connect(m_refresh, &QPushButton::clicked, this, &PaymentWindow::refresh);
    connect(m_exit, &QPushButton::clicked, this, &PaymentWindow::exitWindow);
    connect(m_allDepartments, &QCheckBox::clicked, this, &PaymentWindow::allDepartmentsToggled);
    connect(m_departmentButton, &QPushButton::clicked, this, &PaymentWindow::toggleDepartmentTree);
    connect(m_departmentTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { chooseDepartment(node); });
    connect(m_departmentTree, &QTreeWidget::itemDoubleClicked, this,
            &PaymentWindow::chooseDepartmentAndRefresh);
    connect(m_returnPanel, &ReturnPanel::returnAsked, this, &PaymentWindow::confirmReturn);
}

// i picks the same entry from each static table below and also indexes m_tabs, so it must be 0, 1
// or 2. The order cash, cheque, online matches the captions the caller passes.
QWidget *PaymentWindow::buildTab(int i, const QString &caption, const QString &fileCaption)
{
    static const PayMethod methods[] = {PayMethod::Cash, PayMethod::Cheque, PayMethod::Online};
    static const char *grids[] = {"MSFlexGrid1", "MSFlexGrid2", "MSFlexGrid3"};
    static const char *voucher[] = {"Command7", "Command23", "Command8"};
    static const char *confirm[] = {"Command2", "Command4", "Command6"};
    static const char *file[] = {"Command1", "Command3", "Command5"};
    static const char *ret[] = {"Command14", "Command15", "Command16"};
    static const char *exp[] = {"Command20", "Command21", "Command22"};
    static const char *slip[] = {"Command9", "Command17", "Command10"};
    static const char *totals[] = {"Label2", "Label4", "Label3"};
    Tab &methodTab = m_tabs[i];
    methodTab.method = methods[i];
    methodTab.page = newControl<QWidget>(this, QStringLiteral("Picture3(%1)").arg(i));
    auto *pl = new QVBoxLayout(methodTab.page);
    auto *title = newControl<QWidget>(methodTab.page, QStringLiteral("Picture4(%1)").arg(i));
    auto *tl = new QHBoxLayout(title);
    tl->setContentsMargins(2, 0, 2, 0);
    auto *heading = newControl<QLabel>(title, QStringLiteral("Title%1").arg(i), caption);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    tl->addWidget(heading);
    tl->addStretch();
    methodTab.totalLabel = newControl<QLabel>(title, QString::fromLatin1(totals[i]),
                                              QStringLiteral("合计未支付金额：0.00"));
    tl->addWidget(methodTab.totalLabel);
    pl->addWidget(title);

    methodTab.grid =
        newPendingListGrid(methodTab.page, QString::fromLatin1(grids[i]), methodTab.method);
    // The column that opens a form's detail is the fourth from the right. fitColumns also stops
    // its width fitting there.
    methodTab.viewColumn = methodTab.grid->cols() - 4;
    pl->addWidget(methodTab.grid, 1);

    auto *frame = newControl<QWidget>(methodTab.page, QStringLiteral("Frame1(%1)").arg(i));
    auto *fl = new QHBoxLayout(frame);
    fl->setContentsMargins(2, 2, 2, 2);
    fl->addWidget(newControl<QLabel>(frame, QStringLiteral("PayDateLabel%1").arg(i),
                                     QStringLiteral("支付日期")));
    methodTab.payDate = newDateBox<QDateTimeEdit>(frame, QStringLiteral("DTPicker%1").arg(i + 1));
    fl->addWidget(methodTab.payDate);
    fl->addWidget(newControl<QLabel>(frame, QStringLiteral("SelectedLabel%1").arg(i),
                                     QStringLiteral("所选凭证金额合计")));
    methodTab.selected =
        newControl<QLineEdit>(frame, QStringLiteral("Text%1").arg(i + 1), QStringLiteral("0"));
    methodTab.selected->setReadOnly(true);
    methodTab.selected->setMaximumWidth(130);
    methodTab.selected->setAlignment(Qt::AlignRight);
    fl->addWidget(methodTab.selected);
    fl->addStretch();
    methodTab.voucherButton = newControl<QPushButton>(frame, QString::fromLatin1(voucher[i]),
                                                      QStringLiteral("财务凭证打印"));
    methodTab.confirmButton =
        newControl<QPushButton>(frame, QString::fromLatin1(confirm[i]), QStringLiteral("支付确认"));
    methodTab.fileButton =
        newControl<QPushButton>(frame, QString::fromLatin1(file[i]), fileCaption);
    // Stays off until a payment is posted on this tab, because writeBankFile needs the slip that
    // confirmPayment stores.
    methodTab.fileButton->setEnabled(false);
    methodTab.returnButton =
        newControl<QPushButton>(frame, QString::fromLatin1(ret[i]), QStringLiteral("出纳退单"));
    // The first click on a data row turns it on, so a return always has a selected row to start
    // from.
    methodTab.returnButton->setEnabled(false);
    methodTab.exportButton =
        newControl<QPushButton>(frame, QString::fromLatin1(exp[i]), QStringLiteral("输出EXCEL"));
    methodTab.slipButton =
        newControl<QPushButton>(frame, QString::fromLatin1(slip[i]), QStringLiteral("支付单"));
    methodTab.slipButton->setToolTip(QStringLiteral("报销支付确认单"));
    for (QPushButton *b : {methodTab.voucherButton, methodTab.confirmButton, methodTab.fileButton,
                           methodTab.returnButton, methodTab.exportButton, methodTab.slipButton}) {
        fl->addWidget(b);
    }
    pl->addWidget(frame);

    // Each handler captures the tab index, so one set of member functions serves all three tabs.
    connect(methodTab.grid, &FlexGrid::cellClicked, this,
            [this, i](int row, int col) { listCellClicked(i, row, col); });
    connect(methodTab.grid, &FlexGrid::cellDoubleClicked, this,
            [this, i](int row, int) { showFormDetail(i, row); });
    connect(methodTab.voucherButton, &QPushButton::clicked, this, [this, i] { printVouchers(i); });
    connect(methodTab.confirmButton, &QPushButton::clicked, this, [this, i] { confirmPayment(i); });
    connect(methodTab.fileButton, &QPushButton::clicked, this, [this, i] { writeBankFile(i); });
    connect(methodTab.returnButton, &QPushButton::clicked, this, [this, i] { startReturn(i); });
    connect(methodTab.exportButton, &QPushButton::clicked, this, [this, i] { exportList(i); });
    connect(methodTab.slipButton, &QPushButton::clicked, this, [this, i] { openSlipBrowser(i); });
    return methodTab.page;
}

QPlainTextEdit *PaymentWindow::reasonBox() const
{
    return m_returnPanel->reasonBox();
}

QWidget *PaymentWindow::returnPanel() const
{
    return m_returnPanel;
}

QWidget *PaymentWindow::detailPanel() const
{
    return m_detail;
}

FlexGrid *PaymentWindow::detailGrid() const
{
    return m_detail->grid();
}

// chooseDepartment drops the first character of a node's key, which matches the "$" passed here
// for the tree's keys.
void PaymentWindow::loadDepartments()
{
    m_departmentTree->clear();
    m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplayPosition);
    addDepartmentNodes(*m_departmentTree, m_departments, buildDepartmentTree(m_departments),
                       QStringLiteral("$"));
}

// Built from the session's login on each call, so every posting sees the post as it is logged in
// at that moment.
CashierContext PaymentWindow::cashier() const
{
    const LoginContext &l = m_session.login();
    return {l.UserName, l.PostCode, l.isMaintenanceUser()};
}

// Returns Yes when the new list is shown. It returns DatabaseFailed when the read failed because
// of the database, and ListFailed otherwise, including when no department is chosen.
PaymentWindow::Filled PaymentWindow::fillList(int i)
{
    Tab &methodTab = m_tabs[i];
    if (!m_allDepartments->isChecked() && m_department.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择部门"), {}, MsgIcon::Warning);
        return Filled::ListFailed;
    }
    BusyPointer busy;
    // An empty department string asks loadPendingForms for every department.
    const QString department = m_allDepartments->isChecked() ? QString() : m_department;
    const QDate cutOff = m_cutOff->date();
    // The list shown is let go of before the new one is read, or a long list
    // would be held twice. A read that fails puts it back: read again as it
    // was read, with its ticks.
    const std::optional<Tab::Shown> before = methodTab.shown;
    // Only ticked rows are kept, keyed by form id, so ticks can follow their forms into a list
    // read again, whose rows may come in a different order.
    std::vector<std::pair<qint64, std::pair<bool, bool>>> ticks;
    for (size_t r = 0; r < methodTab.forms.size(); ++r) {
        if (methodTab.pay[r] || methodTab.print[r]) {
            ticks.push_back({methodTab.forms.id(r), {methodTab.pay[r], methodTab.print[r]}});
        }
    }
    clearList(methodTab);
    // Stays ListFailed unless the failure proves to be the database's.
    Filled failed = Filled::ListFailed;
    const bool shown = guarded([&] {
        try {
            showList(methodTab,
                     loadPendingForms(m_session.db(), methodTab.method, department, cutOff));
            methodTab.shown = Tab::Shown{department, cutOff};
        } catch (...) {
            if (isDatabaseFailure(std::current_exception())) {
                failed = Filled::DatabaseFailed;
            }
            // before is set only when a list had been shown successfully. The list is read again
            // with the department and cut-off of that earlier read, not with the values now in the
            // controls.
            if (before) {
                try {
                    showList(methodTab, loadPendingForms(m_session.db(), methodTab.method,
                                                         before->department, before->cutOff));
                    // A form ticked on two rows stores the same id twice. The later entry wins,
                    // and that is harmless because both rows carried the same form.
                    const QHash<qint64, std::pair<bool, bool>> ticked(ticks.begin(), ticks.end());
                    for (size_t r = 0; r < methodTab.forms.size(); ++r) {
                        // A form not found among the saved ticks gets two false values, so a form
                        // that is new since the failed read comes back unticked.
                        const auto [pay, print] = ticked.value(methodTab.forms.id(r));
                        methodTab.pay[r] = pay;
                        methodTab.print[r] = print;
                    }
                    // The marks are drawn again because showList drew every row unticked.
                    showRows(methodTab);
                } catch (...) {
                    // The first failure is the one reported; the list stays empty.
                    clearList(methodTab);
                    methodTab.shown.reset();
                }
            }
            // Rethrows the first failure so that guarded reports it, and the method then returns
            // failed instead of Yes.
            throw;
        }
    });
    return shown ? Filled::Yes : failed;
}

void PaymentWindow::clearList(Tab &methodTab)
{
    // New empty ones, not "= {}": that empties a vector in place and keeps
    // its storage, a long list's worth held on through the next read.
    methodTab.forms = PendingList();
    methodTab.pay = std::vector<bool>();
    methodTab.print = std::vector<bool>();
    showRows(methodTab);
    // The total label shows a zero Money's text while the list is empty.
    methodTab.totalLabel->setText(QStringLiteral("合计未支付金额：") + Money().toText());
}

void PaymentWindow::showList(Tab &methodTab, PendingList forms)
{
    // The total first: a list whose total cannot be made is not shown. A form
    // listed under two departments of its code counts once.
    const Money total = forms.totalOfForms([](size_t) { return true; });
    methodTab.forms = std::move(forms);
    // The tick vectors are rebuilt at the list's length, all unticked, so their indexes line up
    // with the list's entries again.
    methodTab.pay.assign(methodTab.forms.size(), false);
    methodTab.print.assign(methodTab.forms.size(), false);
    showRows(methodTab);
    fitColumns(methodTab);
    // When there is at least one data row, the last row is selected. Row 0 is the header.
    if (methodTab.grid->rows() > 1) {
        methodTab.grid->setRow(methodTab.grid->rows() - 1);
    }
    methodTab.totalLabel->setText(QStringLiteral("合计未支付金额：") + total.toText());
}

void PaymentWindow::showListTotal(Tab &methodTab)
{
    methodTab.totalLabel->setText(
        QStringLiteral("合计未支付金额：") +
        methodTab.forms.totalOfForms([](size_t) { return true; }).toText());
}

void PaymentWindow::showRows(Tab &methodTab)
{
    // Grid row r+1 shows list entry r, and r+1 is also passed as the row's 序 number. The Pay and
    // Print cells are then replaced with marks taken from the tick vectors.
    methodTab.grid->setDataRows(static_cast<int>(methodTab.forms.size()), [&methodTab](int r) {
        const size_t i = static_cast<size_t>(r);
        QStringList cells = pendingRowCells(methodTab.method, r + 1, methodTab.forms[i]);
        cells[Pay] = payMarkText(methodTab.method, methodTab.pay[i]);
        cells[Print] = printMarkText(methodTab.print[i]);
        return cells;
    });
}

void PaymentWindow::fitColumns(Tab &methodTab)
{
    // Widths grow with the texts; a long list is measured on its first rows.
    FlexGrid::ColumnFit fit;
    fit.lastCol = methodTab.viewColumn;
    // Only rows 1 to 199 are measured. The fitRow calls below catch the texts that could be longer
    // beyond that range.
    fit.lastRow = 199;
    fit.marginTwips = 90;
    methodTab.grid->fitColumnsToTexts(fit);
    // The number columns grow further to their longest text on any row: the
    // last 序 and the largest amounts may lie beyond the rows measured. Each
    // is the first row of the longest text.
    const auto fitRow = [&](int col, int row) {
        // A row at or before 199 was already measured by the first fit, so nothing more is done
        // for it.
        if (row > fit.lastRow) {
            FlexGrid::ColumnFit one = fit;
            one.firstCol = one.lastCol = col;
            one.firstRow = one.lastRow = row;
            methodTab.grid->fitColumnsToTexts(one);
        }
    };
    // 序 runs 1 to the list's length: its longest text first shows on the
    // first row of as many digits as the last.
    int firstOfLongest = 1;
    // For 1234 forms, n runs 1234, 123 and 12, giving 1000, which is the first row whose 序 has
    // four digits. For 999 forms the result is 100, which the first fit already covered.
    for (size_t n = methodTab.forms.size(); n >= 10; n /= 10) {
        firstOfLongest *= 10;
    }
    fitRow(Number, firstOfLongest);
    // Gives, for each of the amount, tax and total columns, the row whose text is the longest, so
    // that single row is measured.
    const LongestAmountRows amounts = longestAmountRows(methodTab.method, methodTab.forms);
    fitRow(Amount, amounts.amount);
    fitRow(Tax, amounts.tax);
    fitRow(Total, amounts.total);
}

// Returns false when the ticked forms' sum cannot be made. listCellClicked uses that to take back
// the tick it just set.
bool PaymentWindow::updateSelectedTotal(int i)
{
    Tab &methodTab = m_tabs[i];
    return guarded([&] {
        // A form ticked on both of its rows is paid once, and counts once.
        const Money sum = methodTab.forms.totalOfForms([&](size_t r) { return methodTab.pay[r]; });
        // The box shows plain text for the sum, while the total label uses toText.
        methodTab.selected->setText(sum.toPlainText());
    });
}

void PaymentWindow::refresh()
{
    // Checked here once so the warning is not shown by fillList for each of the three tabs.
    if (!m_allDepartments->isChecked() && m_department.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择部门"), {}, MsgIcon::Warning);
        return;
    }
    for (int i = 0; i < static_cast<int>(m_tabs.size()); ++i) {
        const Filled filled = fillList(i);
        if (filled == Filled::Yes) {
            // A freshly filled list has no ticks, so its selected sum is zero.
            m_tabs[i].selected->setText(QStringLiteral("0.00"));
            continue;
        }
        // The list read before may be back with its ticks: the box tells what
        // 支付 would pay.
        updateSelectedTotal(i);
        if (filled == Filled::DatabaseFailed) {
            // Told once: the lists after it would fail alike, one message
            // each. They keep what they show, ticks and boxes as they stand.
            break;
        }
    }
}

// UnloadWindow closes the window, and WA_DeleteOnClose then deletes it.
void PaymentWindow::exitWindow()
{
    UnloadWindow(this);
}

void PaymentWindow::allDepartmentsToggled()
{
    // While every department is listed, the tree cannot be opened. Any tree already open is
    // hidden.
    m_departmentButton->setEnabled(!m_allDepartments->isChecked());
    m_departmentTree->hide();
}

void PaymentWindow::toggleDepartmentTree()
{
    if (m_departmentTree->isVisible()) {
        m_departmentTree->hide();
        return;
    }
    // The tree's position comes from the department box's lower-left corner, mapped into this
    // window's coordinates, since the tree is this window's child.
    const QPoint below = m_departmentBox->mapTo(this, QPoint(0, m_departmentBox->height()));
    m_departmentTree->move(below);
    m_departmentTree->show();
    m_departmentTree->raise();
}

void PaymentWindow::chooseDepartment(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    m_departmentBox->setText(node->text(0));
    // The box shows the node's text, while the key without its first character becomes the
    // department filter that fillList passes on.
    m_department = nodeKey(node).mid(1);
}

void PaymentWindow::chooseDepartmentAndRefresh()
{
    // Double-clicking selects the node, fills all tabs with the new department, and then closes
    // the tree.
    chooseDepartment(m_departmentTree->currentItem());
    refresh();
    m_departmentTree->hide();
}

void PaymentWindow::listCellClicked(int i, int row, int col)
{
    Tab &methodTab = m_tabs[i];
    // Row 0 is the header. A row number outside the data rows, or a click on no row, is ignored.
    if (row < 1 || row >= methodTab.grid->rows()) {
        return;
    }
    methodTab.returnButton->setEnabled(true);
    methodTab.grid->setRow(row);
    const size_t r = static_cast<size_t>(row - 1);
    if (col == Pay) {
        // A form that still needs a voucher number cannot be ticked for payment. The row's mark
        // stays as it is.
        if (methodTab.forms.needsVoucherBeforePayment(r, methodTab.method)) {
            m_session.prompter().message(QStringLiteral("凭证未打印，不能做支付处理"), {},
                                         MsgIcon::None);
            return;
        }
        // The tick flips first so that updateSelectedTotal can sum with it included. If the sum
        // fails, the next lines flip it back and the grid keeps its old mark.
        methodTab.pay[r] = !methodTab.pay[r];
        if (!updateSelectedTotal(i)) {
            methodTab.pay[r] =
                !methodTab.pay[r]; // the ticked total would not fit: the tick is refused
            return;
        }
        methodTab.grid->setTextMatrix(row, Pay, payMarkText(methodTab.method, methodTab.pay[r]));
    } else if (col == Print) {
        methodTab.print[r] = !methodTab.print[r];
        methodTab.grid->setTextMatrix(row, Print, printMarkText(methodTab.print[r]));
    } else if (col == methodTab.viewColumn) {
        showFormDetail(i, row);
    }
}

void PaymentWindow::showFormDetail(int i, int row)
{
    Tab &methodTab = m_tabs[i];
    if (row < 1 || row >= methodTab.grid->rows()) {
        return;
    }
    methodTab.grid->setRow(row);
    guarded([&] { m_detail->showForm(methodTab.forms[static_cast<size_t>(row - 1)]); });
}

// Collects the forms ticked for printing, numbers the ones without a voucher after the clerk
// agrees, writes the new numbers into the list and the grid, and then hands the ticked ids to the
// voucher print.
void PaymentWindow::printVouchers(int i)
{
    Tab &methodTab = m_tabs[i];
    QList<qint64> ticked, needNumber;
    for (size_t r = 0; r < methodTab.forms.size(); ++r) {
        // A form ticked on both of its rows is printed and numbered once.
        if (methodTab.print[r] &&
            !(methodTab.forms.listedTwice(r) && ticked.contains(methodTab.forms.id(r)))) {
            ticked << methodTab.forms.id(r);
            if (!methodTab.forms.hasVoucherNo(r)) {
                needNumber << methodTab.forms.id(r);
            }
        }
    }
    if (!needNumber.isEmpty()) {
        if (!m_session.prompter().ask(
                QStringLiteral("打印凭证之前必须先获得凭证编号\r\n是否要生成凭证编号？"
                               "\r\n\r\n*如果选择否，则退出打印*"),
                {}, MsgIcon::Warning)) {
            // Answering no stops everything: nothing is numbered and nothing is printed.
            return;
        }
        bool ok = guarded([&] {
            try {
                const auto numbered = numberVouchers(m_session.db(), cashier(), needNumber,
                                                     m_session.clock().today());
                for (const NumberedForm &n : numbered) {
                    // The inner loop does not stop at the first match, so a form shown on two rows
                    // gets its number on both.
                    for (size_t r = 0; r < methodTab.forms.size(); ++r) {
                        if (methodTab.forms.id(r) == n.id) {
                            methodTab.forms.setVoucherNo(r, n.voucherNo);
                            methodTab.grid->setTextMatrix(static_cast<int>(r) + 1, Voucher,
                                                          n.voucherNo);
                        }
                    }
                }
            } catch (const NoPaymentRight &) {
                // NoPaymentRight is replaced by an exception that carries the message the clerk
                // should see, and guarded reports it.
                throw std::runtime_error("当前岗位没有报销支付确认的权限");
            }
        });
        // When numbering fails, nothing is printed, so no voucher goes out without a number.
        if (!ok) {
            return;
        }
    }
    if (methodTab.grid->rows() > 1) {
        methodTab.grid->setRow(methodTab.grid->rows() - 1);
    }
    // The ids passed include forms that already had a number, each given once, and the voucher
    // mode of this tab's method.
    if (!openPaymentVoucher(
            m_session,
            {QStringLiteral("报销支付确认"), payMethodInfo(methodTab.method).voucherMode, ticked},
            this)) {
        m_session.prompter().message(QStringLiteral("凭证编号已生成；财务凭证打印功能尚未提供。"),
                                     {}, MsgIcon::Information);
    }
}

void PaymentWindow::confirmPayment(int i)
{
    Tab &methodTab = m_tabs[i];
    // Each form with the amount, tax and payee its row shows: it is paid at
    // these or not at all.
    std::vector<ListedForm> forms;
    QList<qint64> ids;
    for (size_t r = 0; r < methodTab.forms.size(); ++r) {
        // A form ticked on both of its rows is paid once.
        if (methodTab.pay[r] &&
            !(methodTab.forms.listedTwice(r) && ids.contains(methodTab.forms.id(r)))) {
            ids << methodTab.forms.id(r);
            // The amount and tax come from the row as the list was read. postPayment refuses the
            // form with FormChangedSinceListed if the stored values differ.
            const PendingList::Amounts shown = methodTab.forms.amounts(r);
            const PendingForm form = methodTab.forms[r];
            forms.push_back({methodTab.forms.id(r), shown.amount, shown.tax,
                             ListedForm::Payee{form.payee(), form.bank(), form.account()}});
        }
    }
    // Checked before posting, so the clerk gets a warning rather than a NoFormToPay exception.
    if (forms.empty()) {
        m_session.prompter().message(QStringLiteral("请先选择要支付的报销单"), {},
                                     MsgIcon::Warning);
        return;
    }
    BusyPointer busy;
    bool refill = false;
    guarded([&] {
        try {
            const PostedSlip slip =
                postPayment(m_session.db(), cashier(), methodTab.method, forms,
                            methodTab.payDate->dateTime(), m_session.clock().today());
            // Kept for writeBankFile. It is replaced at each posting on this tab and lasts only as
            // long as the window is open.
            methodTab.lastSlip = slip.number;
            methodTab.fileButton->setEnabled(true);
            refill = true;
            m_session.prompter().message(
                QStringLiteral("已支付 %1 张报销单，支付确认单编号：%2，金额：%3")
                    .arg(slip.lines)
                    .arg(slip.number, slip.total.toText()),
                {}, MsgIcon::Information);
        } catch (const FormNoLongerPending &e) {
            // Some form has been paid, returned or changed elsewhere since the list was read. The
            // list is read again so the clerk sees what is pending now.
            refill = true;
            m_session.prompter().message(
                QStringLiteral(
                    "报销单 %1 已被支付、退回或未取得凭证编号，本次支付没有保存。列表已刷新。")
                    .arg(e.formNumber()),
                {}, MsgIcon::Warning);
        } catch (const FormChangedSinceListed &e) {
            // The list is read again: the form shows as it now stands.
            refill = true;
            m_session.prompter().message(e.text(), {}, MsgIcon::Warning);
        } catch (const NoPaymentRight &) {
            m_session.prompter().message(QStringLiteral("当前岗位没有报销支付确认的权限"), {},
                                         MsgIcon::Warning);
        } catch (const UnsafeBankText &e) {
            m_session.prompter().message(e.text(), {}, MsgIcon::Warning);
        }
    });
    // The busy pointer is given back before the refill, which sets its own while it reads.
    busy.restore();
    if (refill) {
        // On a failed refill the earlier list may be back with its ticks, so the box is summed
        // again rather than reset.
        if (fillList(i) == Filled::Yes) {
            // The cash tab's box starts again from "0", as when the window opened.
            methodTab.selected->setText(
                methodTab.method == PayMethod::Cash ? QStringLiteral("0") : QStringLiteral("0.00"));
        } else {
            updateSelectedTotal(i);
        }
    }
}

void PaymentWindow::writeBankFile(int i)
{
    Tab &methodTab = m_tabs[i];
    // Does nothing until a payment has been posted on this tab.
    if (methodTab.lastSlip.isEmpty()) {
        return;
    }
    guarded([&] {
        // The date-time text passed is the first tab's pay date, formatted as yyyyMMddHHmmss.
        saveBankFile(m_session, methodTab.method,
                     m_tabs[0].payDate->dateTime().toString(QStringLiteral("yyyyMMddHHmmss")),
                     methodTab.lastSlip);
    });
}

void PaymentWindow::startReturn(int i)
{
    Tab &methodTab = m_tabs[i];
    const int row = methodTab.grid->row();
    if (methodTab.grid->rows() <= 1 || row < 1) {
        return;
    }
    // The tab is remembered because confirmReturn is reached through the panel's signal, which
    // carries no tab. The clerk may switch tabs in the meantime.
    m_returnTab = i;
    m_returnPanel->open(methodTab.forms[static_cast<size_t>(row - 1)]);
}

void PaymentWindow::confirmReturn()
{
    const QString reason = m_returnPanel->reason();
    // A reason made only of blanks is refused, just like an empty one.
    if (reason.trimmed().isEmpty()) {
        m_session.prompter().message(QStringLiteral("请输入退回原因"), {}, MsgIcon::None);
        return;
    }
    Tab &methodTab = m_tabs[m_returnTab];
    // The row of the form the panel names; clicks or a refill meanwhile may
    // have moved it or taken it off the list.
    const qint64 formId = m_returnPanel->formId();
    // The row is found by form id rather than by the grid's current row. If r ends at the list's
    // size, the form is no longer listed.
    size_t r = 0;
    while (r < methodTab.forms.size() && methodTab.forms.id(r) != formId) {
        ++r;
    }
    const bool listed = r < methodTab.forms.size();
    const int row = static_cast<int>(r) + 1;
    BusyPointer busy;
    guarded([&] {
        try {
            // A false result means the form is no longer pending. The tab is read again and the
            // panel closes.
            if (!returnForm(m_session.db(), cashier(), formId, reason, m_session.clock().today())) {
                m_session.prompter().message(
                    QStringLiteral("报销单 %1 已被支付或退回，列表已刷新。")
                        .arg(m_returnPanel->formNumber()),
                    {}, MsgIcon::Warning);
                fillList(m_returnTab);
                updateSelectedTotal(m_returnTab);
            } else if (listed) {
                // Every row of the form goes: one listed under two departments
                // of its code has two.
                for (size_t at = methodTab.forms.size(); at-- > r;) {
                    if (methodTab.forms.id(at) == formId) {
                        methodTab.forms.erase(at);
                        // The tick vectors must lose the same index as the list, or the ticks
                        // would shift onto other forms.
                        methodTab.pay.erase(methodTab.pay.begin() + static_cast<long>(at));
                        methodTab.print.erase(methodTab.print.begin() + static_cast<long>(at));
                    }
                }
                showRows(methodTab);
                if (methodTab.grid->rows() > 1) {
                    // The selection stays on the removed form's old row number, or moves to the
                    // last row when that number is now past the end.
                    methodTab.grid->setRow(std::min(row, methodTab.grid->rows() - 1));
                }
                // The returned form is no longer to pay: neither total counts it.
                showListTotal(methodTab);
                updateSelectedTotal(m_returnTab);
            }
            // The panel closes after a return or a refill. It stays open when the right was
            // refused.
            m_returnPanel->hide();
        } catch (const NoPaymentRight &) {
            m_session.prompter().message(QStringLiteral("当前岗位没有报销支付确认的权限"), {},
                                         MsgIcon::Warning);
        }
    });
}

void PaymentWindow::exportList(int i)
{
    // Indexed by tab, in the same cash, cheque, online order as buildTab.
    static const char *titles[] = {"现金支付明细列表", "支票支付明细列表", "网上银行支付明细列表"};
    const QString title = QString::fromUtf8(titles[i]);
    guarded([&] {
        ExportWindow *excel =
            showExportWindow(m_session.report(), *m_tabs[i].grid, title, title, this);
        // The tick columns are the clerk's marks, not data: offered unticked.
        for (int col : {Pay, Print}) {
            excel->leaveOutColumn(col);
        }
    });
}

void PaymentWindow::openSlipBrowser(int i)
{
    const QString entry = QStringLiteral("支付确认清单查询和打印");
    SlipBrowserWindow *browser = nullptr;
    guarded([&] {
        // Inside the main window the browser opens through its menu entry. Otherwise it opens as a
        // window of its own with no parent.
        if (auto *main = qobject_cast<MainWindow *>(window())) {
            main->openEntry(entry);
            browser = qobject_cast<SlipBrowserWindow *>(main->openEntry(entry));
        } else {
            browser = new SlipBrowserWindow(m_session, nullptr);
            browser->show();
        }
        if (browser) {
            // The browser starts on this tab's payment method.
            browser->presetMethod(m_tabs[i].method);
        }
    });
}

} // namespace fin
