#include "SealingWindow.h"

#include "app/WindowUtils.h"
#include "platform/Clock.h"
#include "platform/FlexGrid.h"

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

template<typename W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

void forEachDescendant(QTreeWidgetItem *node, const std::function<void(QTreeWidgetItem *)> &f)
{
    for (int i = 0; i < node->childCount(); ++i) {
        f(node->child(i));
        forEachDescendant(node->child(i), f);
    }
}

} // namespace

frm解封帐处理::frm解封帐处理(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_seals(session.db())
{
    setObjectName(QStringLiteral("frm解封帐处理"));
    setWindowTitle(QStringLiteral("解封帐处理"));
    resize(760, 520);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    TreeView1 = named(new QTreeWidget(this), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumWidth(260);
    body->addWidget(TreeView1);

    auto *right = new QVBoxLayout;
    auto *frame = named(new QGroupBox(QStringLiteral("封帐信息"), this), QStringLiteral("Frame1"));
    auto *frameLayout = new QVBoxLayout(frame);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("封帐日期"), frame));
    DTPicker1 = named(new QDateEdit(frame), QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateRow->addWidget(DTPicker1);
    dateRow->addStretch();
    frameLayout->addLayout(dateRow);
    Label2 = named(new QLabel(QStringLiteral("封帐部门："), frame), QStringLiteral("Label2"));
    Label3 = named(new QLabel(QStringLiteral("封帐人："), frame), QStringLiteral("Label3"));
    frameLayout->addWidget(Label2);
    frameLayout->addWidget(Label3);
    right->addWidget(frame);

    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setCols(5);
    MSFlexGrid1->setRows(2);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);
    MSFlexGrid1->setHeadings({QStringLiteral("序"), QStringLiteral("职能部门"),
                              QStringLiteral("封帐日期"), QStringLiteral("封帐人"), QString()});
    // Aligned columns fit their texts when a list is shown.
    for (int c = 0; c < 4; ++c) {
        const int alignment = c == 0 ? FlexGrid::CenterCenter : FlexGrid::LeftCenter;
        MSFlexGrid1->setColAlignment(c, alignment);
        MSFlexGrid1->setFixedAlignment(c, alignment);
    }
    right->addWidget(MSFlexGrid1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Command1 = named(new QPushButton(QStringLiteral("封帐"), this), QStringLiteral("Command1"));
    Command2 = named(new QPushButton(QStringLiteral("解帐"), this), QStringLiteral("Command2"));
    Command3 = named(new QPushButton(QStringLiteral("关闭"), this), QStringLiteral("Command3"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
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

    connect(TreeView1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node, int) { TreeView1_NodeCheck(node); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node, int) { TreeView1_NodeClick(node); });
    connect(Command1, &QPushButton::clicked, this, &frm解封帐处理::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm解封帐处理::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm解封帐处理::Command3_Click);

    Form_Load();
}

bool frm解封帐处理::trapped(const std::function<void()> &work)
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

void frm解封帐处理::Form_Load()
{
    CenterFormInMdi(this);
    Label3->setText(QStringLiteral("封帐人：") + m_session.login().UserName);
    trapped([&] { RebuildDepartmentTree(); });
    MSFlexGrid1->setColWidth(4, 0);
    DTPicker1->setDate(m_session.clock().today());
}

void frm解封帐处理::RebuildDepartmentTree()
{
    TreeView1->clear();
    m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::Code);
    m_cascading = true;
    addDepartmentNodes(*TreeView1, m_departments, buildDepartmentTree(m_departments),
                       QStringLiteral("$"));
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = TreeView1->topLevelItem(i);
        root->setCheckState(0, Qt::Unchecked);
        forEachDescendant(root, [](QTreeWidgetItem *n) { n->setCheckState(0, Qt::Unchecked); });
    }
    m_cascading = false;
    if (TreeView1->topLevelItemCount() > 0) {
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    }
}

void frm解封帐处理::TreeView1_NodeCheck(QTreeWidgetItem *node)
{
    if (m_cascading || !node) {
        return;
    }
    m_cascading = true;
    const Qt::CheckState state = node->checkState(0);
    forEachDescendant(node, [state](QTreeWidgetItem *n) { n->setCheckState(0, state); });
    m_cascading = false;
}

void frm解封帐处理::clearSealList()
{
    MSFlexGrid1->clearData();
}

void frm解封帐处理::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    Label2->setText(QStringLiteral("封帐部门：") + node->text(0));
    const QString code = nodeKey(node).mid(1);
    trapped([&] {
        m_listed = m_seals.list(code);
        const std::vector<AccountSealRow> &rows = m_listed;
        std::vector<QStringList> cells;
        for (const AccountSealRow &r : rows) {
            cells.push_back({QString::number(int(cells.size()) + 1),
                             r.departmentName.isEmpty() ? r.departmentCode : r.departmentName,
                             r.date, r.sealerName.isEmpty() ? r.sealer : r.sealerName,
                             QString::number(r.id)});
        }
        MSFlexGrid1->setDataRows(std::move(cells));
        fitGridColumns(*MSFlexGrid1, *this);
        MSFlexGrid1->setColWidth(4, 0);
    });
}

void frm解封帐处理::Command1_Click()
{
    QStringList codes;
    QTreeWidgetItemIterator it(TreeView1, QTreeWidgetItemIterator::Checked);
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
        m_seals.seal(codes, DTPicker1->date(), m_session.login().UserCode);
        clearSealList();
    });
}

void frm解封帐处理::Command2_Click()
{
    if (MSFlexGrid1->rows() < 2) {
        return;
    }
    int row = MSFlexGrid1->row();
    if (row < 1 || row >= MSFlexGrid1->rows()) {
        row = 1;
    }
    bool numeric = false;
    const qint64 id = MSFlexGrid1->textMatrix(row, 4).toLongLong(&numeric);
    if (!numeric) {
        return;
    }
    QString named = MSFlexGrid1->textMatrix(row, 1);
    for (const AccountSealRow &r : m_listed) {
        if (r.id == id) {
            named = (r.departmentCode + QLatin1Char(' ') + r.departmentName).trimmed();
        }
    }
    if (!m_session.prompter().ask(QStringLiteral("确定[%1]解帐吗？").arg(named), {},
                                  MsgIcon::Warning)) {
        return;
    }
    trapped([&] {
        if (!m_seals.unseal(id)) {
            m_session.prompter().message(QStringLiteral("该封帐记录已不存在，未删除任何记录"));
        }
        std::vector<QStringList> kept;
        for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
            if (r != row) {
                QStringList cells = MSFlexGrid1->rowTexts(r);
                cells[0] = QString::number(int(kept.size()) + 1);
                kept.push_back(cells);
            }
        }
        MSFlexGrid1->setDataRows(std::move(kept));
        MSFlexGrid1->setColWidth(4, 0);
    });
}

void frm解封帐处理::Command3_Click()
{
    UnloadWindow(this);
}

} // namespace fin
