/*
 * Seals the ticked departments at a chosen date, lists the seals under a clicked department and
 * lifts one of them. The constructor builds the widgets and wires their signals, and then prepare
 * fills the department tree and sets the date to today. Ticking a node cascades to its subtree;
 * m_cascading keeps the check changes made in code from re-entering. Clicking a node loads
 * m_listed from AccountSeals and redraws the grid from it, so grid row r (below the one heading
 * row) is m_listed[r - 1], and the hidden fifth column holds the seal ID. A DbError in any step is
 * caught by trapped and shown as a message.
 */
#include "SealingWindow.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Clock.h"
#include "platform/paint/FlexGrid.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

namespace {

// Visits every descendant of node depth first, each child before its own children; node itself is
// never passed to f, and a leaf visits nothing.
void forEachDescendant(QTreeWidgetItem *node, const std::function<void(QTreeWidgetItem *)> &f)
{
    for (int i = 0; i < node->childCount(); ++i) {
        f(node->child(i));
        forEachDescendant(node->child(i), f);
    }
}

} // namespace

SealingWindow::SealingWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_seals(session.db())
{
    setObjectName(QStringLiteral("frm解封帐处理"));
    setWindowTitle(QStringLiteral("解封帐处理"));
    resize(760, 520);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    m_departmentTree = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"));
    m_departmentTree->setHeaderHidden(true);
    m_departmentTree->setMinimumWidth(260);
    body->addWidget(m_departmentTree);

    auto *right = new QVBoxLayout;
    auto *frame = named(new QGroupBox(QStringLiteral("封帐信息"), this), QStringLiteral("Frame1"));
    auto *frameLayout = new QVBoxLayout(frame);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("封帐日期"), frame));
    m_sealDate = newDateBox(frame, QStringLiteral("DTPicker1"));
    dateRow->addWidget(m_sealDate);
    dateRow->addStretch();
    frameLayout->addLayout(dateRow);
    m_department =
        newControl<QLabel>(frame, QStringLiteral("Label2"), QStringLiteral("封帐部门："));
    m_sealer = newControl<QLabel>(frame, QStringLiteral("Label3"), QStringLiteral("封帐人："));
    frameLayout->addWidget(m_department);
    frameLayout->addWidget(m_sealer);
    right->addWidget(frame);

    m_sealGrid = newControl<FlexGrid>(this, QStringLiteral("MSFlexGrid1"));
    // Five columns: the fixed sequence column, three shown values, and a fifth with no heading
    // that holds the seal ID and is hidden by giving it width 0; the one fixed row carries the
    // headings.
    m_sealGrid->setCols(5);
    m_sealGrid->setRows(2);
    m_sealGrid->setFixedRows(1);
    m_sealGrid->setFixedCols(1);
    m_sealGrid->setHeadings({QStringLiteral("序"), QStringLiteral("职能部门"),
                             QStringLiteral("封帐日期"), QStringLiteral("封帐人"), QString()});
    // Aligned columns fit their texts when a list is shown.
    for (int c = 0; c < 4; ++c) {
        const int alignment = c == 0 ? FlexGrid::CenterCenter : FlexGrid::LeftCenter;
        m_sealGrid->setColAlignment(c, alignment);
        m_sealGrid->setFixedAlignment(c, alignment);
    }
    right->addWidget(m_sealGrid, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_seal = newControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("封帐"));
    m_unseal = newControl<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("解帐"));
    m_close = newControl<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("关闭"));
    buttons->addWidget(m_seal);
    buttons->addWidget(m_unseal);
    buttons->addWidget(m_close);
    right->addLayout(buttons);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);

    auto *status = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    const LoginContext &login = m_session.login();
    fillStatusBar(*status,
                  {QStringLiteral("部门"), QLatin1Char(' ') + login.DeptName,
                   QStringLiteral("岗位"), QLatin1Char(' ') + login.PostName, QString()},
                  m_session.clock(), 5);
    outer->addWidget(status);

    // Setting a check state in code also emits itemChanged, which is why cascadeCheck and
    // rebuildDepartmentTree raise m_cascading around their own changes.
    connect(m_departmentTree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node, int) { cascadeCheck(node); });
    connect(m_departmentTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node, int) { listSealsOf(node); });
    connect(m_seal, &QPushButton::clicked, this, &SealingWindow::sealTickedDepartments);
    connect(m_unseal, &QPushButton::clicked, this, &SealingWindow::unsealChosenSeal);
    connect(m_close, &QPushButton::clicked, this, [this] { UnloadWindow(this); });

    // Runs after every connection is made; making the first root current does not emit
    // itemClicked, so the seal list stays empty until a department is clicked.
    prepare();
}

// Returns true when work completes; only DbError is caught and shown with its native code and
// text, and any other exception passes to the caller.
bool SealingWindow::trapped(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        m_session.prompter().message(
            QStringLiteral("错误号：%1\n错误描述：%2").arg(e.nativeCode(), e.text()),
            QStringLiteral("提示"), MsgIcon::Information);
    }
    return false;
}

void SealingWindow::prepare()
{
    CenterFormInMdi(this);
    m_sealer->setText(QStringLiteral("封帐人：") + m_session.login().UserName);
    // A failed tree load is reported, but the rest of prepare still runs.
    trapped([&] { rebuildDepartmentTree(); });
    m_sealGrid->setColWidth(4, 0);
    m_sealDate->setDate(m_session.clock().today());
}

void SealingWindow::rebuildDepartmentTree()
{
    m_departmentTree->clear();
    m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::Code);
    // Raised while the nodes are created and unticked, so the itemChanged signals this produces do
    // not cascade; every node is unticked explicitly instead.
    m_cascading = true;
    addDepartmentNodes(*m_departmentTree, m_departments, buildDepartmentTree(m_departments),
                       QStringLiteral("$"));
    for (int i = 0; i < m_departmentTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = m_departmentTree->topLevelItem(i);
        root->setCheckState(0, Qt::Unchecked);
        forEachDescendant(root, [](QTreeWidgetItem *n) { n->setCheckState(0, Qt::Unchecked); });
    }
    m_cascading = false;
    if (m_departmentTree->topLevelItemCount() > 0) {
        m_departmentTree->setCurrentItem(m_departmentTree->topLevelItem(0));
    }
}

void SealingWindow::cascadeCheck(QTreeWidgetItem *node)
{
    // The flag stops the nested itemChanged signals from the loop below from re-entering once for
    // every descendant.
    if (m_cascading || !node) {
        return;
    }
    m_cascading = true;
    const Qt::CheckState state = node->checkState(0);
    forEachDescendant(node, [state](QTreeWidgetItem *n) { n->setCheckState(0, state); });
    m_cascading = false;
}

void SealingWindow::clearSealList()
{
    m_listed.clear();
    m_sealGrid->clearData();
}

void SealingWindow::showSeals()
{
    std::vector<QStringList> cells;
    for (const AccountSealRow &r : m_listed) {
        // Sequence numbers count from 1 as rows are added, so the third seal gets "3"; the ID goes
        // into the hidden fifth column.
        cells.push_back({QString::number(int(cells.size()) + 1), r.departmentText(), r.date,
                         r.sealerText(), QString::number(r.id)});
    }
    m_sealGrid->setDataRows(std::move(cells));
}

void SealingWindow::listSealsOf(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    m_department->setText(QStringLiteral("封帐部门：") + node->text(0));
    // Drops the key's first character to get the department code that AccountSeals::list is given.
    const QString code = nodeKey(node).mid(1);
    trapped([&] {
        m_listed = m_seals.list(code);
        showSeals();
        fitGridColumns(*m_sealGrid, *this);
        // Set back to 0 after fitting so that the ID column stays hidden.
        m_sealGrid->setColWidth(4, 0);
    });
}

void SealingWindow::sealTickedDepartments()
{
    QStringList codes;
    // The Checked filter visits every ticked item in the whole tree, so a ticked parent and each
    // child that cascadeCheck ticked all add their own code.
    QTreeWidgetItemIterator it(m_departmentTree, QTreeWidgetItemIterator::Checked);
    for (; *it; ++it) {
        codes << nodeKey(*it).mid(1).trimmed();
    }
    if (codes.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请选择封账部门"));
        return;
    }
    if (!m_session.prompter().ask(QStringLiteral("您确定要封帐吗？"), {}, MsgIcon::Warning)) {
        return;
    }
    trapped([&] {
        m_seals.seal(codes, m_sealDate->date(), m_session.login().UserCode);
        // The listed seals may no longer match the database, so the list is emptied rather than
        // kept.
        clearSealList();
    });
}

void SealingWindow::unsealChosenSeal()
{
    if (m_listed.empty()) {
        return;
    }
    int row = m_sealGrid->row();
    // Row 0 is the heading row, so grid row 2 maps to m_listed[1]; a row outside the list falls
    // back to the first seal.
    if (row < 1 || row > int(m_listed.size())) {
        row = 1;
    }
    const AccountSealRow chosen = m_listed[std::size_t(row - 1)];
    if (!m_session.prompter().ask(QStringLiteral("确定[%1]解帐吗？").arg(chosen.departmentTitle()),
                                  {}, MsgIcon::Warning)) {
        return;
    }
    trapped([&] {
        if (!m_seals.unseal(chosen.id)) {
            m_session.prompter().message(QStringLiteral("该封帐记录已不存在，未删除任何记录"));
        }
        // The row is removed even when unseal found no record, since either way the seal is gone;
        // showSeals then renumbers the remaining rows from 1.
        m_listed.erase(m_listed.begin() + (row - 1));
        showSeals();
        m_sealGrid->setColWidth(4, 0);
    });
}

} // namespace fin
