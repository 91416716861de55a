/*
 * Lets a user with the salary right tick approved unpaid sheets, build the card and cash lists
 * from them, post those lists as a payment and reopen this year's stored payments. The constructor
 * lays out the two trees and the list pane, wires the controls and calls load. load either fills
 * the trees or sets m_refused, and showEvent then closes the window. Three fields carry state
 * between the handlers: m_lists holds the rows on screen, m_builtFrom the sheets they were built
 * from, and m_tag the payment number once the lists are posted or reopened. Ticking a sheet clears
 * all three through emptyLists, and pay returns at once while m_tag is set.
 */
#include "payroll/SalaryPaymentWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "payroll/PayrollGrid.h"
#include "platform/paint/FlexGrid.h"
#include "report/ExportWindow.h"
#include "report/GridReport.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

// The amount column of the card and of the cash grid, counted from 0 with 序 first. The card grid
// has a card-number column that the cash grid lacks, so its amount sits one column further right.
const int CardTotalCol = 4;
const int CashTotalCol = 3;

FlexGrid *makeList(QWidget *parent, const char *name, const QStringList &headings,
                   const std::vector<int> &alignments)
{
    FlexGrid *grid = makePayrollGrid(parent, name, headings, alignments);
    // The last heading is the blank column that holds each stored row's ID. A width of 0 keeps the
    // ID in the grid, where pay writes it, without showing it.
    grid->setColWidth(int(headings.size()) - 1, 0);
    return grid;
}

// What a post without the salary right is told: the right it lacks, where it
// is kept and whom to ask.
QString noSalaryRightText(const LoginContext &login)
{
    // A code alone when the login has no name for it, otherwise the code and the name.
    const auto named = [](const QString &code, const QString &name) {
        return name.isEmpty() ? code : code + QLatin1Char(' ') + name;
    };
    return QStringLiteral("你没有处理工资支付的权限：本岗位（部门 %1，岗位 %2）在专项审核权限表中"
                          "没有“工资支付”权限。\n请与系统管理员联系，为本岗位加上这一权限。")
        .arg(named(login.DeptCode, login.DeptName), named(login.PostCode, login.PostName));
}

} // namespace

SalaryPaymentWindow::SalaryPaymentWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm工资财务处理"));
    setWindowTitle(QStringLiteral("工资财务处理（支付）"));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));

    QLayout *left = buildSheetTrees();
    QLayout *right = buildListPane();
    auto *body = new QHBoxLayout;
    // The trees go left at stretch 1 and the lists right at stretch 2, so the lists take two
    // thirds of the width.
    body->addLayout(left, 1);
    body->addLayout(right, 2);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    auto *status = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    fillStatusBar(*status, {QStringLiteral("部门"), QStringLiteral("岗位")}, m_session.clock());
    outer->addWidget(status);
    connectControls();
    // Maximised in the main window when it becomes its active child: on a
    // small screen the lists and the sheets' names need the whole frame.
    onBecomingActiveChild(this, [this] { maximiseInFrame(this); });

    // load runs last because it enables 工资单选择确定, which buildListPane created disabled. It may also
    // set m_refused before the window is first shown.
    load();
}

// The unpaid sheets and the stored payments, on the left.
QLayout *SalaryPaymentWindow::buildSheetTrees()
{
    auto *left = new QVBoxLayout;
    auto *label0 = new QLabel(QStringLiteral("尚未支付的工资单列表"), this);
    m_selectAll = newControl<QCheckBox>(this, QStringLiteral("Check1"), QStringLiteral("全部"));
    auto *head = new QHBoxLayout;
    head->addWidget(label0);
    head->addStretch();
    head->addWidget(m_selectAll);
    left->addLayout(head);
    m_sheetTree = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"));
    m_sheetTree->setHeaderHidden(true);
    left->addWidget(m_sheetTree, 3);
    left->addWidget(new QLabel(QStringLiteral("工资支付清单"), this));
    m_paymentTree = newControl<QTreeWidget>(this, QStringLiteral("TreeView2"));
    m_paymentTree->setHeaderHidden(true);
    left->addWidget(m_paymentTree, 2);
    for (QTreeWidget *tree : {m_sheetTree, m_paymentTree}) {
        showWholeNodeTexts(*tree);
    }
    return left;
}

// The card and cash lists with the buttons under them.
QLayout *SalaryPaymentWindow::buildListPane()
{
    auto *right = new QVBoxLayout;
    m_listName = new QLabel(QString(), this);
    right->addWidget(m_listName);
    m_cardGrid = makeList(this, "MSFlexGrid1",
                          {QStringLiteral("序   "), QStringLiteral("员工编号        "),
                           QStringLiteral("姓名         "),
                           QStringLiteral("卡号                                       "),
                           QStringLiteral("金额            "), QString()},
                          {FlexGrid::CenterCenter, FlexGrid::LeftCenter, FlexGrid::LeftCenter,
                           FlexGrid::LeftCenter, FlexGrid::RightCenter, FlexGrid::LeftCenter});
    m_cashGrid =
        makeList(this, "MSFlexGrid2",
                 {QStringLiteral("序   "), QStringLiteral("员工编号        "),
                  QStringLiteral("姓名         "), QStringLiteral("金额              "), QString()},
                 {FlexGrid::CenterCenter, FlexGrid::LeftCenter, FlexGrid::LeftCenter,
                  FlexGrid::RightCenter, FlexGrid::LeftCenter});
    // Two rows, the heading and one blank row, until lists are built. The cash grid starts hidden
    // behind the card list.
    m_cardGrid->setRows(2);
    right->addWidget(m_cardGrid, 1);
    right->addWidget(m_cashGrid, 1);
    m_cashGrid->hide();

    auto *buttons = new QHBoxLayout;
    auto button = [&](int index, const char *caption) {
        auto *b = newControl<QPushButton>(this, QStringLiteral("Command%1").arg(index),
                                          QString::fromUtf8(caption));
        // Every button starts disabled. load enables 工资单选择确定 when there are sheets, and building
        // or opening lists enables the rest; only 退出 is enabled here.
        b->setEnabled(false);
        buttons->addWidget(b);
        return b;
    };
    m_buildLists = button(1, "工资单选择确定");
    m_showCard = button(2, "入卡清单");
    m_showCash = button(3, "现金清单");
    m_printList = button(4, "清单打印");
    m_exportList = button(5, "清单导出");
    m_pay = button(6, "支付确定");
    m_exit = button(7, "退出");
    m_exit->setEnabled(true);
    right->addLayout(buttons);
    return right;
}

void SalaryPaymentWindow::connectControls()
{
    connect(m_selectAll, &QCheckBox::clicked, this, &SalaryPaymentWindow::tickAllSheets);
    // Any change to a sheet item, its tick included, empties the lists. The code that changes
    // items itself (load, tickAllSheets, pay) blocks the tree's signals first.
    connect(m_sheetTree, &QTreeWidget::itemChanged, this, &SalaryPaymentWindow::sheetTicked);
    connect(m_paymentTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { showStoredPayment(item); });
    connect(m_buildLists, &QPushButton::clicked, this, &SalaryPaymentWindow::buildLists);
    connect(m_showCard, &QPushButton::clicked, this, &SalaryPaymentWindow::showCardList);
    connect(m_showCash, &QPushButton::clicked, this, &SalaryPaymentWindow::showCashList);
    connect(m_printList, &QPushButton::clicked, this, &SalaryPaymentWindow::printList);
    connect(m_exportList, &QPushButton::clicked, this, &SalaryPaymentWindow::exportList);
    connect(m_pay, &QPushButton::clicked, this, &SalaryPaymentWindow::pay);
    connect(m_exit, &QPushButton::clicked, this, &SalaryPaymentWindow::closeWindow);
    connect(m_cardGrid, &FlexGrid::cellClicked, this, [this] { HookWheel(*m_cardGrid); });
    connect(m_cashGrid, &FlexGrid::cellClicked, this, [this] { HookWheel(*m_cashGrid); });
}

void SalaryPaymentWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // load runs inside the constructor, before the window is shown, so it cannot close the window
    // itself. The close is queued on a zero timer so that it happens after this show has returned.
    if (m_refused) {
        QTimer::singleShot(0, this, [this] { UnloadWindow(this); });
    }
}

void SalaryPaymentWindow::load()
{
    guarded(m_session.prompter(), [&] {
        SalaryPayments payments(m_session.db());
        const LoginContext &login = m_session.login();
        if (!payments.hasSpecialRight(login.DeptCode, login.PostCode)) {
            m_session.prompter().message(noSalaryRightText(login));
            // Closed once the menu's show has returned, as a refused window is.
            m_refused = true;
            return;
        }
        // Blocked so that adding checkable items does not call sheetTicked once for each item.
        const QSignalBlocker block(m_sheetTree);
        for (const PayrollNode &node : payments.unpaidSheets()) {
            auto *item = new QTreeWidgetItem(m_sheetTree, {node.text});
            // The key is stored with a leading G, which tickedSheets and pay strip with mid(1).
            item->setData(0, Qt::UserRole, QStringLiteral("G") + node.number);
            item->setCheckState(0, Qt::Unchecked);
        }
        // Enabled only when at least one unpaid sheet was loaded.
        m_buildLists->setEnabled(m_sheetTree->topLevelItemCount() > 0);
        for (const PayrollNode &node : payments.paymentsOfYear(m_session.clock().today())) {
            addPaymentNode(node);
        }
    });
}

void SalaryPaymentWindow::addPaymentNode(const PayrollNode &node)
{
    auto *item = new QTreeWidgetItem(m_paymentTree, {node.text});
    item->setData(0, Qt::UserRole, QStringLiteral("G") + node.number);
}

void SalaryPaymentWindow::setOutputButtons(bool enabled)
{
    for (QPushButton *b : {m_showCard, m_showCash, m_printList, m_exportList}) {
        b->setEnabled(enabled);
    }
}

void SalaryPaymentWindow::emptyLists()
{
    setOutputButtons(false);
    m_pay->setEnabled(false);
    m_cardGrid->setRows(1);
    m_cashGrid->setRows(1);
    // Clearing m_tag and m_builtFrom leaves pay nothing to post until buildLists runs again.
    m_tag.clear();
    m_lists = {};
    m_builtFrom.clear();
}

void SalaryPaymentWindow::tickAllSheets()
{
    {
        // Signals are blocked so the loop does not empty the lists once per item; they are emptied
        // once, after the loop.
        const QSignalBlocker block(m_sheetTree);
        for (int i = 0; i < m_sheetTree->topLevelItemCount(); ++i) {
            m_sheetTree->topLevelItem(i)->setCheckState(
                0, m_selectAll->isChecked() ? Qt::Checked : Qt::Unchecked);
        }
    }
    emptyLists();
}

void SalaryPaymentWindow::sheetTicked()
{
    emptyLists();
}

QStringList SalaryPaymentWindow::tickedSheets() const
{
    QStringList sheets;
    for (int i = 0; i < m_sheetTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_sheetTree->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            // Strips the G that the item's data carries, leaving the sheet number SalaryPayments
            // works with.
            sheets << item->data(0, Qt::UserRole).toString().mid(1);
        }
    }
    return sheets;
}

void SalaryPaymentWindow::showLists(const SalaryLists &lists)
{
    m_cardGrid->setRows(1);
    m_cashGrid->setRows(1);
    std::vector<QStringList> cardRows;
    int n = 0;
    for (const CardRow &r : lists.card) {
        // The last, zero-width column holds the stored ID, and it is blank for a row not yet
        // posted (id 0).
        cardRows.push_back({QString::number(++n), r.employee, r.name, r.card, r.amountText,
                            r.id ? QString::number(r.id) : QString()});
    }
    // The total row comes last. cardTotal leaves out rows that cannot be paid, so the total can be
    // less than the sum of the amounts shown above it.
    cardRows.push_back({QString(), QString(), QString(), QStringLiteral("合计"),
                        lists.cardTotal().text(), QString()});
    m_cardGrid->setDataRows(std::move(cardRows));
    m_cardGrid->fitColumnsToTexts(dataTextFit(*m_cardGrid, 1, CardTotalCol));
    std::vector<QStringList> cashRows;
    n = 0;
    for (const CashRow &r : lists.cash) {
        cashRows.push_back({QString::number(++n), r.employee, r.name, r.amountText,
                            r.id ? QString::number(r.id) : QString()});
    }
    cashRows.push_back(
        {QString(), QString(), QStringLiteral("合计"), lists.cashTotal().text(), QString()});
    m_cashGrid->setDataRows(std::move(cashRows));
    m_cashGrid->fitColumnsToTexts(dataTextFit(*m_cashGrid, 1, CashTotalCol));
}

void SalaryPaymentWindow::buildLists()
{
    // The old lists go first, so a failure below leaves the window with no lists and the pay
    // button disabled.
    emptyLists();
    const QStringList sheets = tickedSheets();
    if (sheets.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择工资单"));
        return;
    }
    BusyPointer busy;
    guarded(m_session.prompter(), [&] {
        m_session.db().ensureOpen();
        m_lists = SalaryPayments(m_session.db()).buildLists(sheets);
        // Set only after buildLists succeeds, because pay posts m_lists against exactly these
        // sheets.
        m_builtFrom = sheets;
        showLists(m_lists);
        showCardList();
        setOutputButtons(true);
        m_pay->setEnabled(true);
    });
}

void SalaryPaymentWindow::showCardList()
{
    m_cashGrid->hide();
    m_cardGrid->show();
    m_cardGrid->raise();
    m_listName->setText(QStringLiteral("入卡清单"));
}

void SalaryPaymentWindow::showCashList()
{
    m_cardGrid->hide();
    m_cashGrid->show();
    m_cashGrid->raise();
    m_listName->setText(QStringLiteral("现金清单"));
}

void SalaryPaymentWindow::printList()
{
    // Prints whichever grid is visible, with the list's name as its title.
    FlexGrid &grid = m_cardGrid->isVisible() ? *m_cardGrid : *m_cashGrid;
    printGridReport(m_session.report(), grid, {.title = m_listName->text(), .hiddenColumns = 1});
}

void SalaryPaymentWindow::exportList()
{
    const bool card = m_cardGrid->isVisible();
    // m_tag (the payment number, or empty before posting) goes to the export window with the grid.
    showExportWindow(m_session.report(), card ? *m_cardGrid : *m_cashGrid,
                     card ? QStringLiteral("入卡清单") : QStringLiteral("现金清单"), m_tag, this);
}

void SalaryPaymentWindow::pay()
{
    // Nothing is posted when the lists already belong to a payment, either posted here or a stored
    // one opened. Nothing is posted either when the lists were not built from ticked sheets.
    if (!m_tag.isEmpty() || m_builtFrom.isEmpty()) {
        return;
    }
    BusyPointer busy;
    guarded(m_session.prompter(), [&] {
        const LoginContext &login = m_session.login();
        const PostedSalaryPayment posted =
            SalaryPayments(m_session.db())
                .post(m_lists, m_builtFrom, login.UserName, login.DeptCode, login.PostCode,
                      m_session.clock().today());
        // Only a committed payment changes the window.
        m_tag = posted.number;
        // The IDs come back in list order. Each goes into its row's hidden ID column (5 on the
        // card grid, 4 on cash) at row i+1, since row 0 is the heading. Each loop stops at the
        // shorter of the two counts.
        for (size_t i = 0; i < posted.cardIds.size() && i < m_lists.card.size(); ++i) {
            m_lists.card[i].id = posted.cardIds[i];
            m_cardGrid->setTextMatrix(int(i) + 1, 5, QString::number(posted.cardIds[i]));
        }
        for (size_t i = 0; i < posted.cashIds.size() && i < m_lists.cash.size(); ++i) {
            m_lists.cash[i].id = posted.cashIds[i];
            m_cashGrid->setTextMatrix(int(i) + 1, 4, QString::number(posted.cashIds[i]));
        }
        // The new payment appears in the payment tree and its sheets leave the unpaid tree. The
        // pay button stays enabled, but pay now returns at once because m_tag is set.
        addPaymentNode(posted.node);
        const QSignalBlocker block(m_sheetTree);
        // Walked from the end so that taking an item does not shift the items still to be checked.
        // Signals stay blocked, as elsewhere, since sheetTicked would clear the lists just posted.
        for (int i = m_sheetTree->topLevelItemCount() - 1; i >= 0; --i) {
            if (m_builtFrom.contains(
                    m_sheetTree->topLevelItem(i)->data(0, Qt::UserRole).toString().mid(1))) {
                delete m_sheetTree->takeTopLevelItem(i);
            }
        }
    });
}

void SalaryPaymentWindow::showStoredPayment(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    // A stored payment can be shown, printed and exported but not paid again. m_tag is set to its
    // number and m_builtFrom is cleared, and either one makes pay return.
    setOutputButtons(true);
    m_pay->setEnabled(false);
    m_tag = node->data(0, Qt::UserRole).toString().mid(1);
    m_builtFrom.clear();
    BusyPointer busy;
    guarded(m_session.prompter(), [&] {
        m_lists = SalaryPayments(m_session.db()).storedPayment(m_tag);
        showLists(m_lists);
        m_cashGrid->hide();
        showCardList();
    });
}

void SalaryPaymentWindow::closeWindow()
{
    UnloadWindow(this);
}

} // namespace fin
