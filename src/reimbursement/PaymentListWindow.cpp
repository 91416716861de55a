#include "PaymentListWindow.h"

#include "GridText.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "report/ExportWindow.h"
#include "report/GridReport.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

QString dayText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The department the clerk clicked, or null. A tree makes its first node the
// current one when it takes the focus, without selecting it.
QTreeWidgetItem *selectedNode(const QTreeWidget &tree)
{
    const QList<QTreeWidgetItem *> selected = tree.selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

} // namespace

frm报销清单::frm报销清单(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm报销清单"));
    setWindowTitle(QStringLiteral("报销清单"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 620);
    QFont font(QStringLiteral("微软雅黑"), 9);
    setFont(font);
    auto *root = new QVBoxLayout(this);
    TabStrip1 = control<QTabWidget>(this, QStringLiteral("TabStrip1"));
    TabStrip1->addTab(buildPanel(0), QStringLiteral("现金报销确定"));
    TabStrip1->addTab(buildPanel(1), QStringLiteral("银行报销确定"));
    root->addWidget(TabStrip1, 1);
    auto *status = control<QStatusBar>(this, QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    root->addWidget(status);
    const QDate today = m_session.clock().today();
    for (QDateEdit *d : DTPicker) {
        d->setDate(today);
    }
    guarded([&] {
        m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplayPosition);
        const auto nodes = buildDepartmentTree(m_departments);
        addDepartmentNodes(*TreeView1, m_departments, nodes, QStringLiteral("$"));
        addDepartmentNodes(*TreeView2, m_departments, nodes, QStringLiteral("$"));
    });
    CenterFormInMdi(this);
}

frm报销清单::~frm报销清单() = default;

bool frm报销清单::guarded(const std::function<void()> &work)
{
    return fin::guarded(m_session.prompter(), work);
}

QWidget *frm报销清单::buildPanel(int i)
{
    auto *panel = control<QWidget>(this, QStringLiteral("Picture1(%1)").arg(i));
    auto *layout = new QHBoxLayout(panel);
    auto *left = new QVBoxLayout();
    QTreeWidget *tree = control<QTreeWidget>(panel, i == 0 ? QStringLiteral("TreeView1")
                                                           : QStringLiteral("TreeView2"));
    tree->setHeaderHidden(true);
    tree->setMaximumWidth(260);
    left->addWidget(tree, 2);
    if (i == 0) {
        TreeView1 = tree;
        List1 = control<QListWidget>(panel, QStringLiteral("List1"));
        List1->setMaximumWidth(260);
        left->addWidget(List1, 1);
        connect(TreeView1, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem *node) { TreeView1_NodeClick(node); });
    } else {
        TreeView2 = tree;
    }
    layout->addLayout(left);
    auto *right = new QVBoxLayout();
    auto *grid = control<FlexGrid>(panel, i == 0 ? QStringLiteral("MSFlexGrid1")
                                                 : QStringLiteral("MSFlexGrid2"));
    // Each column starts as wide as its heading with the blanks behind it.
    const QString cash = QStringLiteral("序  |凭证编号|金额       |制单人   |报销日期     |"
                                        "摘要             |财务支付日期|受款人     |"
                                        "卡号                    |");
    const QString bank = QStringLiteral("序  |凭证编号     |对方单位名称          |金额         |"
                                        "制单人   |合同编号   |财务支付日期");
    const QStringList headings = (i == 0 ? cash : bank).split(QLatin1Char('|'));
    grid->setCols(static_cast<int>(headings.size()));
    grid->setFixedCols(1);
    grid->setHeadings(headings);
    grid->setRows(1);
    const int amountCol = i == 0 ? 2 : 3;
    for (int c = 0; c < grid->cols(); ++c) {
        grid->setColWidth(c, 0);
        grid->setFixedAlignment(c, FlexGrid::CenterCenter);
        grid->setColAlignment(c, c == amountCol ? FlexGrid::RightCenter : FlexGrid::LeftCenter);
    }
    growColumnsToRow(*grid, 0, 0, grid->cols() - 1, 0);
    QStringList trimmed;
    for (const QString &h : headings) {
        trimmed << h.trimmed();
    }
    grid->setHeadings(trimmed);
    if (i == 0) {
        grid->setColWidth(9, 0);
        MSFlexGrid1 = grid;
    } else {
        MSFlexGrid2 = grid;
    }
    right->addWidget(grid, 1);
    auto *strip = control<QWidget>(panel, QStringLiteral("Picture2(%1)").arg(i));
    auto *sl = new QHBoxLayout(strip);
    sl->addWidget(
        control<QLabel>(strip, QStringLiteral("Label%1").arg(i + 1), QStringLiteral("日期范围")));
    for (int k = 0; k < 2; ++k) {
        DTPicker[2 * i + k] =
            control<QDateEdit>(strip, QStringLiteral("DTPicker%1").arg(2 * i + k + 1));
        DTPicker[2 * i + k]->setCalendarPopup(true);
        DTPicker[2 * i + k]->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        sl->addWidget(DTPicker[2 * i + k]);
    }
    const char *names[2][4] = {{"Command1", "Command2", "Command7", "Command5"},
                               {"Command4", "Command3", "Command8", "Command6"}};
    const char *captions[] = {"刷新", "打印", "导出EXCEL", "退出"};
    QPushButton *buttons[4];
    for (int k = 0; k < 4; ++k) {
        buttons[k] = control<QPushButton>(strip, QString::fromLatin1(names[i][k]),
                                          QString::fromUtf8(captions[k]));
        sl->addWidget(buttons[k]);
    }
    sl->addStretch();
    right->addWidget(strip);
    layout->addLayout(right, 1);
    connect(buttons[0], &QPushButton::clicked, this,
            [this, i] { i == 0 ? Command1_Click() : Command4_Click(); });
    connect(buttons[1], &QPushButton::clicked, this,
            [this, i] { i == 0 ? Command2_Click() : Command3_Click(); });
    connect(buttons[2], &QPushButton::clicked, this,
            [this, i] { i == 0 ? Command7_Click() : Command8_Click(); });
    connect(buttons[3], &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    return panel;
}

void frm报销清单::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    List1->clear();
    if (!node) {
        return;
    }
    guarded([&] {
        for (const Claimant &c : departmentClaimants(m_session.db(), nodeKey(node).mid(1))) {
            List1->addItem(c.text());
        }
    });
}

void frm报销清单::Command1_Click()
{
    QTreeWidgetItem *node = selectedNode(*TreeView1);
    if (!node) {
        m_session.prompter().info(QStringLiteral("请选择部门！"));
        return;
    }
    const QList<QListWidgetItem *> claimants = List1->selectedItems();
    if (claimants.isEmpty()) {
        m_session.prompter().info(QStringLiteral("请选择报销人！"));
        return;
    }
    const QString name = claimants.first()->text().section(QLatin1Char(' '), 1);
    guarded([&] {
        const auto forms = paidCashForms(m_session.db(), nodeKey(node).mid(1), name,
                                         DTPicker[0]->date(), DTPicker[1]->date());
        std::vector<QStringList> rows;
        Money total;
        for (const PaidCashForm &f : forms) {
            rows.push_back({QString::number(rows.size() + 1), f.voucherNo, f.amount.toText(),
                            f.maker, dayText(f.formDate), f.summary, dayText(f.paidDate),
                            f.claimant, f.card, QString()});
            total += f.amount;
        }
        if (!rows.empty()) {
            rows.push_back(
                {QString(), QStringLiteral("总计"), total.toText(), {}, {}, {}, {}, {}, {}, {}});
        }
        MSFlexGrid1->setDataRows(std::move(rows));
        for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
            growColumnsToRow(*MSFlexGrid1, r, 0, r == MSFlexGrid1->rows() - 1 ? 6 : 8,
                             r == MSFlexGrid1->rows() - 1 ? 120 : 90);
        }
    });
}

void frm报销清单::Command4_Click()
{
    QTreeWidgetItem *node = selectedNode(*TreeView2);
    if (!node) {
        m_session.prompter().info(QStringLiteral("请选择部门！"));
        return;
    }
    guarded([&] {
        const auto forms = paidOnlineForms(m_session.db(), nodeKey(node).mid(1),
                                           DTPicker[2]->date(), DTPicker[3]->date());
        std::vector<QStringList> rows;
        Money total;
        for (const PaidOnlineForm &f : forms) {
            rows.push_back({QString::number(rows.size() + 1), f.voucherNo, f.payee,
                            f.amount ? f.amount->toText() : QString(), f.maker, f.contracts,
                            dayText(f.paidDate)});
            total += f.amount.value_or(Money());
        }
        if (!rows.empty()) {
            rows.push_back({QString(), QStringLiteral("总计"), {}, total.toText(), {}, {}, {}});
        }
        MSFlexGrid2->setDataRows(std::move(rows));
        for (int r = 1; r < MSFlexGrid2->rows(); ++r) {
            growColumnsToRow(*MSFlexGrid2, r, 0, 6, r == MSFlexGrid2->rows() - 1 ? 120 : 90);
        }
    });
}

QString frm报销清单::subtitle(int i) const
{
    return QStringLiteral("日期范围：") +
           DTPicker[2 * i]->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') +
           DTPicker[2 * i + 1]->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void frm报销清单::Command2_Click()
{
    printGridReport(m_session.report(), *MSFlexGrid1, 1, QStringLiteral("现金报销清单"),
                    subtitle(0), true, 0);
}

void frm报销清单::Command3_Click()
{
    printGridReport(m_session.report(), *MSFlexGrid2, 1, QStringLiteral("银行报销清单"),
                    subtitle(1), true, 0);
}

void frm报销清单::Command7_Click()
{
    const QString title = QStringLiteral("现金报销清单");
    guarded([&] { showExportWindow(m_session.report(), *MSFlexGrid1, title, title, this); });
}

void frm报销清单::Command8_Click()
{
    const QString title = QStringLiteral("银行报销清单");
    guarded([&] { showExportWindow(m_session.report(), *MSFlexGrid2, title, title, this); });
}

} // namespace fin
