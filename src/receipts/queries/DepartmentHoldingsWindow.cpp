/*
 * Tallies the receipt books held by the ticked departments across the ticked receipt types. The
 * constructor builds two check trees, a grid and a status bar, wires the buttons and then loads.
 * m_settingTicks marks tick changes made by code, so that the itemChanged handler cascades only
 * ticks set by hand. count gathers the ticked departments and type codes, queries the holdings,
 * and rebuilds the grid's columns to match. exportToExcel hands the grid to the export window.
 */
#include "DepartmentHoldingsWindow.h"

#include "QueryWindowParts.h"
#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"
#include "platform/paint/FlexGrid.h"
#include "report/ExportWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace fin {

namespace {

// The prefix of the department nodes' keys.
const QString DepartmentKey = QStringLiteral("$");

} // namespace

DepartmentHoldingsWindow::DepartmentHoldingsWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_queries(session.db())
{
    setObjectName(QStringLiteral("frm部门票据领用汇总"));
    setWindowTitle(QStringLiteral("部门票据领用汇总"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto *choices = newControl<QWidget>(this, QStringLiteral("Frame1"));
    choices->setFixedWidth(280);
    auto *left = new QVBoxLayout(choices);
    left->setContentsMargins(0, 0, 0, 0);
    auto *deptHead = new QHBoxLayout;
    deptHead->addWidget(new QLabel(QStringLiteral("选择部门"), choices));
    deptHead->addStretch(1);
    m_allDepartments =
        newControl<QCheckBox>(choices, QStringLiteral("Check1"), QStringLiteral("全选"));
    deptHead->addWidget(m_allDepartments);
    left->addLayout(deptHead);
    m_departmentTree = newControl<QTreeWidget>(choices, QStringLiteral("TreeView1"));
    m_departmentTree->setHeaderHidden(true);
    left->addWidget(m_departmentTree, 3);
    auto *typeHead = new QHBoxLayout;
    typeHead->addWidget(
        newControl<QLabel>(choices, QStringLiteral("Label4"), QStringLiteral("选择票据类型")));
    typeHead->addStretch(1);
    m_allReceiptTypes =
        newControl<QCheckBox>(choices, QStringLiteral("Check2"), QStringLiteral("全选"));
    typeHead->addWidget(m_allReceiptTypes);
    left->addLayout(typeHead);
    m_receiptTypeTree = newControl<QTreeWidget>(choices, QStringLiteral("TreeView2"));
    m_receiptTypeTree->setHeaderHidden(true);
    m_receiptTypeTree->setRootIsDecorated(false);
    left->addWidget(m_receiptTypeTree, 2);
    const StatisticsButtons buttons = addStatisticsButtons(choices);
    left->addWidget(buttons.panel);
    body->addWidget(choices);

    auto *right = new QVBoxLayout;
    addTitle(this, right, QStringLiteral("部门票据领用汇总表"));
    m_holdingsGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"));
    // The grid starts with only its two fixed columns; count adds one column per ticked type.
    setGridColumns(*m_holdingsGrid, {QStringLiteral("序"), QStringLiteral("部门名称")},
                   {FlexGrid::LeftCenter, FlexGrid::LeftCenter});
    m_holdingsGrid->setFixedCols(2);
    right->addWidget(m_holdingsGrid, 1);
    body->addLayout(right, 1);

    const LoginContext &login = m_session.login();
    // m_statusPanels is filled here, and count later writes its progress messages to panel 4.
    outer->addWidget(statusBarWithPanels(this, m_statusPanels, login.DeptName + QLatin1Char(' '),
                                         login.PostName + QLatin1Char(' '), QString(),
                                         m_session.clock()));

    connect(buttons.count, &QPushButton::clicked, this, &DepartmentHoldingsWindow::count);
    connect(buttons.exportToExcel, &QPushButton::clicked, this,
            &DepartmentHoldingsWindow::exportToExcel);
    connect(buttons.exit, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    connect(m_allDepartments, &QCheckBox::clicked, this,
            &DepartmentHoldingsWindow::tickAllDepartments);
    connect(m_allReceiptTypes, &QCheckBox::clicked, this,
            &DepartmentHoldingsWindow::tickAllReceiptTypes);
    connect(m_departmentTree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node, int column) {
                // Without the flag, each setCheckState made during a cascade would fire
                // itemChanged again and start another cascade.
                if (column == 0 && !m_settingTicks) {
                    passTickToDescendants(node);
                }
            });
    onBecomingActiveChild(this, [this] { maximiseInFrame(this); });
    load();
}

void DepartmentHoldingsWindow::load()
{
    // A failure while loading is reported through the prompter rather than escaping the
    // constructor.
    guarded(m_session.prompter(), [&] {
        loadDepartmentTree();
        if (m_departmentTree->topLevelItemCount() > 0) {
            m_departmentTree->topLevelItem(0)->setExpanded(true);
        }
        loadReceiptTypeTree();
    });
}

void DepartmentHoldingsWindow::loadDepartmentTree()
{
    // The flag is held while the tree is rebuilt, so that setting the initial ticks does not
    // cascade.
    m_settingTicks = true;
    m_departmentTree->clear();
    m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplayPosition);
    addDepartmentNodes(*m_departmentTree, m_departments, buildDepartmentTree(m_departments),
                       DepartmentKey);
    // Every node starts unchecked, which also gives each node its checkbox.
    for (QTreeWidgetItemIterator it(m_departmentTree); *it; ++it) {
        (*it)->setCheckState(0, Qt::Unchecked);
    }
    if (m_departmentTree->topLevelItemCount() > 0) {
        m_departmentTree->setCurrentItem(m_departmentTree->topLevelItem(0));
    }
    m_settingTicks = false;
}

void DepartmentHoldingsWindow::loadReceiptTypeTree()
{
    m_receiptTypeTree->clear();
    const QIcon plain = cachedStandardIcon(QStyle::SP_FileIcon);
    const QIcon taxed = cachedStandardIcon(QStyle::SP_DriveHDIcon);
    for (const ReceiptTypeColumn &t : m_queries.typesByCode()) {
        auto *item = new QTreeWidgetItem(m_receiptTypeTree);
        item->setText(0, t.heading());
        // The key is "P" and the type's code; count drops that one-character prefix with mid(1) to
        // get the code back.
        item->setData(0, Qt::UserRole, QStringLiteral("P") + t.code);
        item->setIcon(0, t.taxControlled ? taxed : plain);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void DepartmentHoldingsWindow::passTickToDescendants(QTreeWidgetItem *node)
{
    const Qt::CheckState state = node->checkState(0);
    m_settingTicks = true;
    // Recursion reaches every descendant, not just the direct children, and each one takes the
    // state the hand-ticked node had when the call began.
    std::function<void(QTreeWidgetItem *)> pass = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            parent->child(i)->setCheckState(0, state);
            pass(parent->child(i));
        }
    };
    pass(node);
    m_settingTicks = false;
}

void DepartmentHoldingsWindow::tickAllDepartments()
{
    // All nodes get the state directly, so cascading is switched off.
    m_settingTicks = true;
    const Qt::CheckState state = m_allDepartments->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (QTreeWidgetItemIterator it(m_departmentTree); *it; ++it) {
        (*it)->setCheckState(0, state);
    }
    m_settingTicks = false;
}

void DepartmentHoldingsWindow::tickAllReceiptTypes()
{
    // The type tree has no itemChanged handler, so no flag is needed here.
    const Qt::CheckState state = m_allReceiptTypes->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (QTreeWidgetItemIterator it(m_receiptTypeTree); *it; ++it) {
        (*it)->setCheckState(0, state);
    }
}

std::vector<DepartmentPick> DepartmentHoldingsWindow::tickedDepartments() const
{
    std::vector<DepartmentPick> departments;
    for (QTreeWidgetItemIterator it(m_departmentTree); *it; ++it) {
        const DepartmentTreeEntry d = departmentOfNode(*it, m_departments, DepartmentKey);
        // A ticked node whose entry has an empty code is left out.
        if ((*it)->checkState(0) == Qt::Checked && !d.code.isEmpty()) {
            departments.push_back({d.code, d.name});
        }
    }
    return departments;
}

void DepartmentHoldingsWindow::count()
{
    // The busy pointer stays up for the whole method, including the early returns.
    BusyPointer busy;
    QLabel *message = m_statusPanels[4];
    message->setText(QStringLiteral("正在进行统计，请稍候... "));
    const std::vector<DepartmentPick> departments = tickedDepartments();
    if (departments.empty()) {
        m_session.prompter().info(QStringLiteral("请选择要统计的部门！"), QStringLiteral("提示"));
        return;
    }
    QStringList codes;
    QStringList headings{QStringLiteral("序"), QStringLiteral("部门名称")};
    // Codes and headings are built together in tree order, so grid column i + 2 shows the type
    // with code i.
    for (QTreeWidgetItemIterator it(m_receiptTypeTree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) {
            codes << nodeKey(*it).mid(1);
            headings << (*it)->text(0);
        }
    }
    if (codes.isEmpty()) {
        m_session.prompter().info(QStringLiteral("请选择收费项目!"), QStringLiteral("提示！"));
        return;
    }
    // guarded returns whether the query and the grid update completed; the status text changes
    // only then.
    const bool done = guarded(m_session.prompter(), [&] {
        std::vector<QStringList> rows = m_queries.heldByDepartment(departments, codes);
        // The columns are rebuilt on each count: two fixed columns plus one per ticked type.
        setGridColumns(*m_holdingsGrid, headings, {FlexGrid::LeftCenter, FlexGrid::LeftCenter});
        m_holdingsGrid->setDataRows(std::move(rows));
        m_holdingsGrid->clearSelection();
        // Every column shows its whole texts; the type columns then share the
        // width left over.
        m_holdingsGrid->fitColumnsToTexts({.marginTwips = 90});
        // Columns from 2 to the last then share the width left over.
        StretchGridColumns(*m_holdingsGrid, 2, m_holdingsGrid->cols() - 1, 200);
    });
    if (done) {
        message->setText(QStringLiteral("统计完成！ "));
    }
}

void DepartmentHoldingsWindow::exportToExcel()
{
    showExportWindow(m_session.report(), *m_holdingsGrid, QStringLiteral("部门票据领用汇总表"),
                     QStringLiteral("部门票据领用汇总表"), this);
}

} // namespace fin
