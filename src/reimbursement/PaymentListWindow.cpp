/*
 * Builds a window with two tabs that list paid reimbursement forms. The cash tab lists forms for
 * one claimant of a department, and the online tab lists forms for a whole department. Each tab
 * has a department tree, a grid, a from/to date pair and four buttons. The constructor builds both
 * panels before it touches m_days or the trees. In the cash tab, clicking a department fills the
 * claimant list and m_claimants in step, so row r of the list is m_claimants[r]; refreshCashList
 * depends on that when it picks the claimant. A refresh writes numbered form rows and a 总计 row
 * into the grid, and print and export then work on whatever the grid holds. Database work runs
 * through guarded, which hands failures to the session's prompter.
 */
#include "PaymentListWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/GridDesign.h"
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

QString shownDay(const QDate &d)
{
    // A form without this date gets an empty cell rather than a formatted day.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The department the clerk clicked, or null. A tree makes its first node the
// current one when it takes the focus, without selecting it.
QTreeWidgetItem *selectedNode(const QTreeWidget &tree)
{
    const QList<QTreeWidgetItem *> selected = tree.selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Widens the columns to a filled list: the form rows up to lastCol, the total
// row (the last) with more room up to totalLastCol.
void fitListColumns(FlexGrid &grid, int lastCol, int totalLastCol)
{
    // Row 0 is the heading and the last row is the total. With 3 forms, rows() is 5, so totalRow
    // is 4 and the form rows are 1..3. With no forms totalRow is 0, and nothing is fitted.
    const int totalRow = grid.rows() - 1;
    if (totalRow < 1) {
        return;
    }
    FlexGrid::ColumnFit forms;
    forms.firstRow = 1;
    forms.lastRow = totalRow - 1;
    forms.lastCol = lastCol;
    forms.marginTwips = 90;
    grid.fitColumnsToTexts(forms);
    // The total row is fitted on its own, with a wider margin and its own last column, so a long
    // sum widens only the columns up to totalLastCol.
    FlexGrid::ColumnFit total;
    total.firstRow = totalRow;
    total.lastRow = totalRow;
    total.lastCol = totalLastCol;
    total.marginTwips = 120;
    grid.fitColumnsToTexts(total);
}

} // namespace

PaymentListWindow::PaymentListWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frm报销清单"));
    setWindowTitle(QStringLiteral("报销清单"));
    // Closing the window deletes it; the exit button on each tab also closes it through
    // UnloadWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 620);
    QFont font(QStringLiteral("微软雅黑"), 9);
    setFont(font);
    auto *root = new QVBoxLayout(this);
    m_tabs = newControl<QTabWidget>(this, QStringLiteral("TabStrip1"));
    m_tabs->addTab(buildPanel(0), QStringLiteral("现金报销确定"));
    m_tabs->addTab(buildPanel(1), QStringLiteral("银行报销确定"));
    root->addWidget(m_tabs, 1);
    auto *status = newControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    root->addWidget(status);
    // This must follow both buildPanel calls, because they are what fill all four m_days entries.
    const QDate today = m_session.clock().today();
    for (QDateEdit *d : m_days) {
        d->setDate(today);
    }
    // Both trees get the same department nodes. If the read fails, the prompter reports it and the
    // window still opens with empty trees.
    guarded([&] {
        m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplayPosition);
        const auto nodes = buildDepartmentTree(m_departments);
        addDepartmentNodes(*m_cashTree, m_departments, nodes, QStringLiteral("$"));
        addDepartmentNodes(*m_onlineTree, m_departments, nodes, QStringLiteral("$"));
    });
    CenterFormInMdi(this);
}

PaymentListWindow::~PaymentListWindow() = default;

bool PaymentListWindow::guarded(const std::function<void()> &work)
{
    // Callers in this file ignore the returned flag; they only rely on the work being skipped
    // after a failure.
    return fin::guarded(m_session.prompter(), work);
}

QWidget *PaymentListWindow::buildPanel(int i)
{
    // i is 0 for the cash tab and 1 for the online tab; it picks control names, the column format
    // and which members are set.
    auto *panel = newControl<QWidget>(this, QStringLiteral("Picture1(%1)").arg(i));
    auto *layout = new QHBoxLayout(panel);
    auto *left = new QVBoxLayout();
    QTreeWidget *tree = newControl<QTreeWidget>(panel, i == 0 ? QStringLiteral("TreeView1")
                                                              : QStringLiteral("TreeView2"));
    tree->setHeaderHidden(true);
    tree->setMaximumWidth(260);
    left->addWidget(tree, 2);
    if (i == 0) {
        m_cashTree = tree;
        m_claimantList = newControl<QListWidget>(panel, QStringLiteral("List1"));
        m_claimantList->setMaximumWidth(260);
        left->addWidget(m_claimantList, 1);
        connect(m_cashTree, &QTreeWidget::itemClicked, this, &PaymentListWindow::listClaimants);
    } else {
        m_onlineTree = tree;
    }
    layout->addLayout(left);
    auto *right = new QVBoxLayout();
    auto *grid = newControl<FlexGrid>(panel, i == 0 ? QStringLiteral("MSFlexGrid1")
                                                    : QStringLiteral("MSFlexGrid2"));
    // Each column starts as wide as its heading with the blanks behind it.
    const QString cash = QStringLiteral("序  |凭证编号|金额       |制单人   |报销日期     |"
                                        "摘要             |财务支付日期|受款人     |"
                                        "卡号                    |");
    const QString bank = QStringLiteral("序  |凭证编号     |对方单位名称          |金额         |"
                                        "制单人   |合同编号   |财务支付日期");
    std::vector<GridColumn> columns = gridDesignOfFormat(i == 0 ? cash : bank);
    // Counting from the 序 column, 金额 is column 2 in the cash format and column 3 in the online
    // format. Only that column is right-aligned.
    const int amountCol = i == 0 ? 2 : 3;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        columns[c].alignment = c == amountCol ? FlexGrid::RightCenter : FlexGrid::LeftCenter;
    }
    grid->setFixedCols(1);
    // Measured as a cell's text is, with no margin: both lists print whole on
    // portrait A4.
    applyGridDesign(*grid, columns, FlexGrid::ColumnFit{});
    // The grid starts with the heading row alone, until the first refresh.
    grid->setRows(1);
    if (i == 0) {
        // Cash rows carry a tenth, empty cell (column 9), which zero width keeps out of sight.
        grid->setColWidth(9, 0);
        m_cashGrid = grid;
    } else {
        m_onlineGrid = grid;
    }
    right->addWidget(grid, 1);
    auto *strip = newControl<QWidget>(panel, QStringLiteral("Picture2(%1)").arg(i));
    auto *sl = new QHBoxLayout(strip);
    sl->addWidget(newControl<QLabel>(strip, QStringLiteral("Label%1").arg(i + 1),
                                     QStringLiteral("日期范围")));
    for (int k = 0; k < 2; ++k) {
        // Tab 0 fills m_days[0] and m_days[1]; tab 1 fills m_days[2] and m_days[3]. The pickers
        // are named DTPicker1..4 in that order.
        m_days[2 * i + k] = newDateBox(strip, QStringLiteral("DTPicker%1").arg(2 * i + k + 1));
        sl->addWidget(m_days[2 * i + k]);
    }
    const char *names[2][4] = {{"Command1", "Command2", "Command7", "Command5"},
                               {"Command4", "Command3", "Command8", "Command6"}};
    const char *captions[] = {"刷新", "打印", "导出EXCEL", "退出"};
    QPushButton *buttons[4];
    for (int k = 0; k < 4; ++k) {
        buttons[k] = newControl<QPushButton>(strip, QString::fromLatin1(names[i][k]),
                                             QString::fromUtf8(captions[k]));
        sl->addWidget(buttons[k]);
    }
    sl->addStretch();
    right->addWidget(strip);
    layout->addLayout(right, 1);
    // The buttons are, in order: refresh, print, export and exit.
    connect(buttons[0], &QPushButton::clicked, this,
            i == 0 ? &PaymentListWindow::refreshCashList : &PaymentListWindow::refreshOnlineList);
    connect(buttons[1], &QPushButton::clicked, this,
            i == 0 ? &PaymentListWindow::printCashList : &PaymentListWindow::printOnlineList);
    connect(buttons[2], &QPushButton::clicked, this,
            i == 0 ? &PaymentListWindow::exportCashList : &PaymentListWindow::exportOnlineList);
    connect(buttons[3], &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    return panel;
}

void PaymentListWindow::listClaimants(QTreeWidgetItem *node)
{
    // The list and m_claimants are cleared together so their rows stay paired. A null node leaves
    // both empty.
    m_claimantList->clear();
    m_claimants.clear();
    if (!node) {
        return;
    }
    guarded([&] {
        // nodeKey(node).mid(1) drops the key's first character to get the department passed to the
        // read. m_claimants is assigned before any list item is added, and in the same order.
        m_claimants = departmentClaimants(m_session.db(), nodeKey(node).mid(1));
        for (const Claimant &c : m_claimants) {
            m_claimantList->addItem(c.text());
        }
    });
}

void PaymentListWindow::refreshCashList()
{
    QTreeWidgetItem *node = selectedNode(*m_cashTree);
    if (!node) {
        m_session.prompter().info(QStringLiteral("请选择部门！"));
        return;
    }
    const QList<QListWidgetItem *> chosen = m_claimantList->selectedItems();
    // The bounds check keeps a selected row from indexing past m_claimants if the two ever differ.
    const int entry = chosen.isEmpty() ? -1 : m_claimantList->row(chosen.first());
    if (entry < 0 || static_cast<size_t>(entry) >= m_claimants.size()) {
        m_session.prompter().info(QStringLiteral("请选择报销人！"));
        return;
    }
    // Cash forms are matched by the claimant's name, not by the code.
    const QString name = m_claimants[static_cast<size_t>(entry)].name;
    guarded([&] {
        const auto forms = paidCashForms(m_session.db(), nodeKey(node).mid(1), name,
                                         m_days[0]->date(), m_days[1]->date());
        std::vector<QStringList> rows;
        Money total;
        for (const PaidCashForm &f : forms) {
            // The sequence number is taken before the push, so the first row shows "1".
            rows.push_back({QString::number(rows.size() + 1), f.voucherNo, f.amount.text(), f.maker,
                            shownDay(f.formDate), f.summary, shownDay(f.paidDate), f.claimant,
                            f.card, QString()});
            // The rows as shown, each in cents; a form marked "有误：" is left out.
            total += f.amount.valueOrZero().roundedToCents();
        }
        // An empty read hands the grid no rows at all, so no 总计 row appears.
        if (!rows.empty()) {
            rows.push_back(
                {QString(), QStringLiteral("总计"), total.toText(), {}, {}, {}, {}, {}, {}, {}});
        }
        m_cashGrid->setDataRows(std::move(rows));
        // Form rows are fitted through column 8, which leaves the hidden column 9 at zero width;
        // the total row is fitted through column 6.
        fitListColumns(*m_cashGrid, 8, 6);
    });
}

void PaymentListWindow::refreshOnlineList()
{
    QTreeWidgetItem *node = selectedNode(*m_onlineTree);
    if (!node) {
        m_session.prompter().info(QStringLiteral("请选择部门！"));
        return;
    }
    guarded([&] {
        const auto forms = paidOnlineForms(m_session.db(), nodeKey(node).mid(1), m_days[2]->date(),
                                           m_days[3]->date());
        std::vector<QStringList> rows;
        Money total;
        for (const PaidOnlineForm &f : forms) {
            rows.push_back({QString::number(rows.size() + 1), f.voucherNo, f.payee,
                            f.amount.count() ? f.amount.text() : QString(), f.maker, f.contracts,
                            shownDay(f.paidDate)});
            // Each form is rounded to cents before it is added. For example, 10.004 + 10.004 gives
            // 20.00 here, where summing first and then rounding would give 20.01.
            total += f.amount.valueOrZero().roundedToCents();
        }
        if (!rows.empty()) {
            rows.push_back({QString(), QStringLiteral("总计"), {}, total.toText(), {}, {}, {}});
        }
        m_onlineGrid->setDataRows(std::move(rows));
        fitListColumns(*m_onlineGrid, 6, 6);
    });
}

QString PaymentListWindow::subtitle(int i) const
{
    // The dates are read from tab i's boxes when printing, as "日期范围：yyyy-MM-dd-yyyy-MM-dd".
    return QStringLiteral("日期范围：") +
           m_days[2 * i]->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') +
           m_days[2 * i + 1]->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void PaymentListWindow::printCashList()
{
    // This prints the cash grid as it currently stands, with the cash date range as the subtitle.
    printGridReport(m_session.report(), *m_cashGrid,
                    {.title = QStringLiteral("现金报销清单"), .subtitle = subtitle(0)});
}

void PaymentListWindow::printOnlineList()
{
    printGridReport(m_session.report(), *m_onlineGrid,
                    {.title = QStringLiteral("银行报销清单"), .subtitle = subtitle(1)});
}

void PaymentListWindow::exportCashList()
{
    const QString title = QStringLiteral("现金报销清单");
    // The same title is passed for both text arguments. Running the export through guarded means a
    // failure is reported by the prompter.
    guarded([&] { showExportWindow(m_session.report(), *m_cashGrid, title, title, this); });
}

void PaymentListWindow::exportOnlineList()
{
    const QString title = QStringLiteral("银行报销清单");
    guarded([&] { showExportWindow(m_session.report(), *m_onlineGrid, title, title, this); });
}

} // namespace fin
