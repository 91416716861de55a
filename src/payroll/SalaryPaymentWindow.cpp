#include "payroll/SalaryPaymentWindow.h"

#include "app/WindowUtils.h"
#include "payroll/PayrollGrid.h"
#include "platform/FlexGrid.h"
#include "report/ExportWindow.h"
#include "report/GridReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

const int CardTotalCol = 4;
const int CashTotalCol = 3;

// BusyPointer for the scope of a handler.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

FlexGrid *makeList(QWidget *parent, const char *name, const QStringList &headings,
                   const std::vector<int> &alignments)
{
    FlexGrid *grid = makePayrollGrid(parent, name, headings, alignments);
    grid->setColWidth(int(headings.size()) - 1, 0);
    return grid;
}

} // namespace

frm工资财务处理::frm工资财务处理(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm工资财务处理"));
    setWindowTitle(QStringLiteral("工资财务处理（支付）"));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));

    auto *left = new QVBoxLayout;
    auto *label0 = new QLabel(QStringLiteral("尚未支付的工资单列表"), this);
    m_all = new QCheckBox(QStringLiteral("全部"), this);
    m_all->setObjectName(QStringLiteral("Check1"));
    auto *head = new QHBoxLayout;
    head->addWidget(label0);
    head->addStretch();
    head->addWidget(m_all);
    left->addLayout(head);
    m_sheets = new QTreeWidget(this);
    m_sheets->setObjectName(QStringLiteral("TreeView1"));
    m_sheets->setHeaderHidden(true);
    left->addWidget(m_sheets, 3);
    left->addWidget(new QLabel(QStringLiteral("工资支付清单"), this));
    m_payments = new QTreeWidget(this);
    m_payments->setObjectName(QStringLiteral("TreeView2"));
    m_payments->setHeaderHidden(true);
    left->addWidget(m_payments, 2);
    for (QTreeWidget *tree : {m_sheets, m_payments}) {
        showWholeNodeTexts(*tree);
    }

    auto *right = new QVBoxLayout;
    m_listName = new QLabel(QString(), this);
    right->addWidget(m_listName);
    m_card = makeList(this, "MSFlexGrid1",
                      {QStringLiteral("序   "), QStringLiteral("员工编号        "),
                       QStringLiteral("姓名         "),
                       QStringLiteral("卡号                                       "),
                       QStringLiteral("金额            "), QString()},
                      {FlexGrid::CenterCenter, FlexGrid::LeftCenter, FlexGrid::LeftCenter,
                       FlexGrid::LeftCenter, FlexGrid::RightCenter, FlexGrid::LeftCenter});
    m_cash =
        makeList(this, "MSFlexGrid2",
                 {QStringLiteral("序   "), QStringLiteral("员工编号        "),
                  QStringLiteral("姓名         "), QStringLiteral("金额              "), QString()},
                 {FlexGrid::CenterCenter, FlexGrid::LeftCenter, FlexGrid::LeftCenter,
                  FlexGrid::RightCenter, FlexGrid::LeftCenter});
    m_card->setRows(2);
    right->addWidget(m_card, 1);
    right->addWidget(m_cash, 1);
    m_cash->hide();

    const char *captions[] = {nullptr,    "工资单选择确定", "入卡清单", "现金清单",
                              "清单打印", "清单导出",       "支付确定", "退出"};
    auto *buttons = new QHBoxLayout;
    for (int i = 1; i <= 7; ++i) {
        m_cmd[i] = new QPushButton(QString::fromUtf8(captions[i]), this);
        m_cmd[i]->setObjectName(QStringLiteral("Command%1").arg(i));
        m_cmd[i]->setEnabled(i == 7);
        buttons->addWidget(m_cmd[i]);
    }
    right->addLayout(buttons);

    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 2);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    for (const QString &text : {QStringLiteral("部门"), QStringLiteral("岗位")}) {
        status->addWidget(new QLabel(text, status));
    }
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm")}) {
        auto *panel = new QLabel(status);
        keepOnClock(panel, m_session.clock(), format);
        status->addWidget(panel);
    }
    outer->addWidget(status);

    connect(m_all, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    connect(m_sheets, &QTreeWidget::itemChanged, this, [this] { TreeView1_NodeCheck(); });
    connect(m_payments, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView2_NodeClick(item); });
    connect(m_cmd[1], &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(m_cmd[2], &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(m_cmd[3], &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(m_cmd[4], &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(m_cmd[5], &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(m_cmd[6], &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(m_cmd[7], &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(m_card, &FlexGrid::cellClicked, this, [this] { HookWheel(*m_card); });
    connect(m_cash, &FlexGrid::cellClicked, this, [this] { HookWheel(*m_cash); });

    Form_Load();
}

void frm工资财务处理::Form_Load()
{
    guarded(m_session.prompter(), [&] {
        SalaryPayments payments(m_session.db());
        const LoginContext &login = m_session.login();
        if (!payments.hasSpecialRight(login.DeptCode, login.PostCode)) {
            m_session.prompter().message(QStringLiteral("你没有处理工资支付的权限"));
            return;
        }
        const QSignalBlocker block(m_sheets);
        for (const PayrollNode &node : payments.unpaidSheets()) {
            auto *item = new QTreeWidgetItem(m_sheets, {node.text});
            item->setData(0, Qt::UserRole, QStringLiteral("G") + node.number);
            item->setCheckState(0, Qt::Unchecked);
        }
        m_cmd[1]->setEnabled(m_sheets->topLevelItemCount() > 0);
        for (const PayrollNode &node : payments.paymentsOfYear(m_session.clock().today())) {
            addPaymentNode(node);
        }
    });
}

void frm工资财务处理::addPaymentNode(const PayrollNode &node)
{
    auto *item = new QTreeWidgetItem(m_payments, {node.text});
    item->setData(0, Qt::UserRole, QStringLiteral("G") + node.number);
}

void frm工资财务处理::setListButtons(bool enabled)
{
    for (int i = 2; i <= 6; ++i) {
        m_cmd[i]->setEnabled(enabled);
    }
}

void frm工资财务处理::emptyLists()
{
    setListButtons(false);
    m_card->setRows(1);
    m_cash->setRows(1);
    m_tag.clear();
    m_lists = {};
    m_builtFrom.clear();
}

void frm工资财务处理::Check1_Click()
{
    {
        const QSignalBlocker block(m_sheets);
        for (int i = 0; i < m_sheets->topLevelItemCount(); ++i) {
            m_sheets->topLevelItem(i)->setCheckState(0, m_all->isChecked() ? Qt::Checked
                                                                           : Qt::Unchecked);
        }
    }
    emptyLists();
}

void frm工资财务处理::TreeView1_NodeCheck()
{
    emptyLists();
}

QStringList frm工资财务处理::tickedSheets() const
{
    QStringList sheets;
    for (int i = 0; i < m_sheets->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_sheets->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            sheets << item->data(0, Qt::UserRole).toString().mid(1);
        }
    }
    return sheets;
}

void frm工资财务处理::showLists(const SalaryLists &lists)
{
    m_card->setRows(1);
    m_cash->setRows(1);
    std::vector<QStringList> cardRows;
    int n = 0;
    for (const CardRow &r : lists.card) {
        cardRows.push_back({QString::number(++n), r.employee, r.name, r.card, r.amountText,
                            r.id ? QString::number(r.id) : QString()});
    }
    cardRows.push_back({QString(), QString(), QString(), QStringLiteral("合计"),
                        lists.cardTotal().toText(), QString()});
    m_card->setDataRows(std::move(cardRows));
    for (int c = 1; c <= CardTotalCol; ++c) {
        widenToTexts(*m_card, c);
    }
    std::vector<QStringList> cashRows;
    n = 0;
    for (const CashRow &r : lists.cash) {
        cashRows.push_back({QString::number(++n), r.employee, r.name, r.amountText,
                            r.id ? QString::number(r.id) : QString()});
    }
    cashRows.push_back(
        {QString(), QString(), QStringLiteral("合计"), lists.cashTotal().toText(), QString()});
    m_cash->setDataRows(std::move(cashRows));
    for (int c = 1; c <= CashTotalCol; ++c) {
        widenToTexts(*m_cash, c);
    }
}

void frm工资财务处理::Command1_Click()
{
    emptyLists();
    const QStringList sheets = tickedSheets();
    if (sheets.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择工资单"));
        return;
    }
    WaitCursor wait;
    guarded(m_session.prompter(), [&] {
        m_session.db().ensureOpen();
        m_lists = SalaryPayments(m_session.db()).buildLists(sheets);
        m_builtFrom = sheets;
        showLists(m_lists);
        Command2_Click();
        setListButtons(true);
    });
}

void frm工资财务处理::Command2_Click()
{
    m_cash->hide();
    m_card->show();
    m_card->raise();
    m_listName->setText(QStringLiteral("入卡清单"));
}

void frm工资财务处理::Command3_Click()
{
    m_card->hide();
    m_cash->show();
    m_cash->raise();
    m_listName->setText(QStringLiteral("现金清单"));
}

void frm工资财务处理::Command4_Click()
{
    FlexGrid &grid = m_card->isVisible() ? *m_card : *m_cash;
    printGridReport(m_session.report(), grid, 1, m_listName->text(), QString(), true, 1);
}

void frm工资财务处理::Command5_Click()
{
    const bool card = m_card->isVisible();
    showExportWindow(m_session.report(), card ? *m_card : *m_cash,
                     card ? QStringLiteral("入卡清单") : QStringLiteral("现金清单"), m_tag, this);
}

void frm工资财务处理::Command6_Click()
{
    if (!m_tag.isEmpty() || m_builtFrom.isEmpty()) {
        return;
    }
    WaitCursor wait;
    guarded(m_session.prompter(), [&] {
        const LoginContext &login = m_session.login();
        const PostedSalaryPayment posted =
            SalaryPayments(m_session.db())
                .post(m_lists, m_builtFrom, login.UserName, login.DeptCode, login.PostCode,
                      m_session.clock().today());
        // Only a committed payment changes the window.
        m_tag = posted.number;
        for (size_t i = 0; i < posted.cardIds.size() && i < m_lists.card.size(); ++i) {
            m_lists.card[i].id = posted.cardIds[i];
            m_card->setTextMatrix(int(i) + 1, 5, QString::number(posted.cardIds[i]));
        }
        for (size_t i = 0; i < posted.cashIds.size() && i < m_lists.cash.size(); ++i) {
            m_lists.cash[i].id = posted.cashIds[i];
            m_cash->setTextMatrix(int(i) + 1, 4, QString::number(posted.cashIds[i]));
        }
        addPaymentNode(posted.node);
        const QSignalBlocker block(m_sheets);
        for (int i = m_sheets->topLevelItemCount() - 1; i >= 0; --i) {
            if (m_builtFrom.contains(
                    m_sheets->topLevelItem(i)->data(0, Qt::UserRole).toString().mid(1))) {
                delete m_sheets->takeTopLevelItem(i);
            }
        }
    });
}

void frm工资财务处理::TreeView2_NodeClick(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    for (int i = 2; i <= 5; ++i) {
        m_cmd[i]->setEnabled(true);
    }
    m_cmd[6]->setEnabled(false);
    m_tag = node->data(0, Qt::UserRole).toString().mid(1);
    m_builtFrom.clear();
    WaitCursor wait;
    guarded(m_session.prompter(), [&] {
        m_lists = SalaryPayments(m_session.db()).storedPayment(m_tag);
        showLists(m_lists);
        m_cash->hide();
        Command2_Click();
    });
}

void frm工资财务处理::Command7_Click()
{
    UnloadWindow(this);
}

void registerPayrollWindows(WindowRegistry &registry)
{
    registry.add(
        QStringLiteral("薪资支付确认"),
        {[](Session &s, QWidget *parent) { return new frm工资财务处理(s, parent); }, true});
}

} // namespace fin
