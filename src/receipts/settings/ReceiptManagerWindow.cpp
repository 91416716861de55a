#include "ReceiptManagerWindow.h"

#include "SettingsUi.h"
#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"
#include "platform/TextRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace fin {

using settingsui::place;

namespace {

const QString kChooseGroup = QStringLiteral("请先选择票据管理组");
// After a group's name: it was deleted from another desk since the list was filled.
const QString kGroupGone = QStringLiteral(" 这个组已经不存在");

bool looksLikeDepartment(const QString &text)
{
    return text.indexOf(QLatin1Char(' ')) > 0;
}

bool looksLikePost(const QString &text)
{
    const int open = text.indexOf(QLatin1Char('['));
    return !postCodeOfText(text).isEmpty() && text.indexOf(QLatin1Char(' ')) > 0 && open > 0 &&
           text.indexOf(QLatin1Char(']'), open) > open;
}

} // namespace

frm票据管理人员设置::frm票据管理人员设置(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_logic(session.db())
{
    setObjectName(QStringLiteral("frm票据管理人员设置"));
    setWindowTitle(QStringLiteral("票据管理人员设置"));
    setFixedSize(900, 480);
    settingsui::keepAtTopWhenMaximised(*this);
    buildControls();
    Form_Load();
}

void frm票据管理人员设置::buildControls()
{
    place<QLabel>(this, QStringLiteral("Label1(5)"), {12, 14, 80, 20},
                  QStringLiteral("票据管理组"));
    Combo1 = place<QComboBox>(this, QStringLiteral("Combo1"), {96, 10, 200, 26});
    Command13 = place<QPushButton>(this, QStringLiteral("Command13"), {304, 9, 92, 28},
                                   QStringLiteral("管理组编辑"));

    place<QLabel>(this, QStringLiteral("Label1(0)"), {12, 46, 120, 20},
                  QStringLiteral("票据管理人列表"));
    List1 = place<QListWidget>(this, QStringLiteral("List1"), {12, 68, 384, 196});

    place<QLabel>(this, QStringLiteral("Label1(1)"), {12, 280, 80, 20},
                  QStringLiteral("管理人部门"));
    Text1 = place<QLineEdit>(this, QStringLiteral("Text1"), {96, 276, 274, 26});
    Text1->setReadOnly(true);
    Command1 = place<QPushButton>(this, QStringLiteral("Command1"), {370, 276, 26, 26},
                                  QStringLiteral("…"));
    place<QLabel>(this, QStringLiteral("Label1(3)"), {12, 314, 80, 20},
                  QStringLiteral("管理人岗位"));
    Text3 = place<QLineEdit>(this, QStringLiteral("Text3"), {96, 310, 274, 26});
    Text3->setReadOnly(true);
    Command9 = place<QPushButton>(this, QStringLiteral("Command9"), {370, 310, 26, 26},
                                  QStringLiteral("…"));
    const QStringList rightNames = {QStringLiteral("入库处理"), QStringLiteral("领用处理"),
                                    QStringLiteral("核销处理"), QStringLiteral("凭证审核")};
    for (int i = 0; i < 4; ++i) {
        Check1[i] = place<QCheckBox>(this, QStringLiteral("Check1(%1)").arg(i),
                                     {12 + i * 96, 350, 92, 24}, rightNames[i]);
    }
    Command3 = place<QPushButton>(this, QStringLiteral("Command3"), {12, 392, 90, 30},
                                  QStringLiteral("添加人员"));
    Command5 = place<QPushButton>(this, QStringLiteral("Command5"), {110, 392, 90, 30},
                                  QStringLiteral("保存"));
    Command6 = place<QPushButton>(this, QStringLiteral("Command6"), {208, 392, 90, 30},
                                  QStringLiteral("删除人员"));
    Command8 = place<QPushButton>(this, QStringLiteral("Command8"), {306, 392, 90, 30},
                                  QStringLiteral("退出"));

    // Right half: the group's departments and receipt types.
    place<QLabel>(this, QStringLiteral("Label1(2)"), {416, 14, 120, 20},
                  QStringLiteral("所管理部门"));
    m_deptGrid.grid = place<FlexGrid>(this, QStringLiteral("MSFlexGrid1"), {416, 36, 472, 170});
    m_deptGrid.add = place<QPushButton>(this, QStringLiteral("Command4"), {416, 212, 90, 30},
                                        QStringLiteral("添加部门"));
    m_deptGrid.remove = place<QPushButton>(this, QStringLiteral("Command7"), {514, 212, 90, 30},
                                           QStringLiteral("删除部门"));
    m_deptGrid.save = place<QPushButton>(this, QStringLiteral("Command18"), {612, 212, 90, 30},
                                         QStringLiteral("部门保存"));
    place<QLabel>(this, QStringLiteral("Label1(4)"), {416, 252, 120, 20},
                  QStringLiteral("所管理票据类型"));
    m_typeGrid.grid = place<FlexGrid>(this, QStringLiteral("MSFlexGrid2"), {416, 274, 472, 148});
    m_typeGrid.add = place<QPushButton>(this, QStringLiteral("Command10"), {416, 428, 90, 30},
                                        QStringLiteral("添加票据"));
    m_typeGrid.remove = place<QPushButton>(this, QStringLiteral("Command11"), {514, 428, 90, 30},
                                           QStringLiteral("删除票据"));
    m_typeGrid.save = place<QPushButton>(this, QStringLiteral("Command19"), {612, 428, 90, 30},
                                         QStringLiteral("票据保存"));

    // Cell editors in the highlight colours, with their drop buttons.
    QPalette highlight = palette();
    highlight.setColor(QPalette::Base, palette().color(QPalette::Highlight));
    highlight.setColor(QPalette::Text, palette().color(QPalette::HighlightedText));
    m_deptGrid.editor = place<QLineEdit>(this, QStringLiteral("Text2"), {0, 0, 10, 10});
    m_deptGrid.drop =
        place<QPushButton>(this, QStringLiteral("Command2"), {0, 0, 22, 22}, QStringLiteral("…"));
    m_typeGrid.editor = place<QLineEdit>(this, QStringLiteral("Text4"), {0, 0, 10, 10});
    m_typeGrid.drop =
        place<QPushButton>(this, QStringLiteral("Command12"), {0, 0, 22, 22}, QStringLiteral("…"));
    for (GridSet *set : {&m_deptGrid, &m_typeGrid}) {
        set->editor->setPalette(highlight);
        set->editor->setReadOnly(true);
        set->editor->hide();
        set->drop->hide();
    }

    // Pickers and the group panel float above the other controls.
    TreeView1 = place<QTreeWidget>(this, QStringLiteral("TreeView1"), {96, 302, 300, 170});
    TreeView1->setHeaderHidden(true);
    TreeView1->hide();
    List2 = place<QListWidget>(this, QStringLiteral("List2"), {96, 336, 300, 120});
    List2->hide();
    List3 = place<QListWidget>(this, QStringLiteral("List3"), {416, 274, 472, 148});
    List3->hide();
    Command1->hide();

    Picture1 = place<QFrame>(this, QStringLiteral("Picture1"), {60, 40, 340, 120});
    Picture1->setFrameShape(QFrame::Panel);
    Picture1->setFrameShadow(QFrame::Raised);
    Picture1->setAutoFillBackground(true);
    place<QLabel>(Picture1, QStringLiteral("Label1(6)"), {12, 18, 60, 20},
                  QStringLiteral("管理组"));
    Text5 = place<QLineEdit>(Picture1, QStringLiteral("Text5"), {72, 14, 252, 26});
    Command16 = place<QPushButton>(Picture1, QStringLiteral("Command16"), {12, 70, 72, 30},
                                   QStringLiteral("新增"));
    Command15 = place<QPushButton>(Picture1, QStringLiteral("Command15"), {92, 70, 72, 30},
                                   QStringLiteral("保存"));
    Command14 = place<QPushButton>(Picture1, QStringLiteral("Command14"), {172, 70, 72, 30},
                                   QStringLiteral("删除"));
    Command17 = place<QPushButton>(Picture1, QStringLiteral("Command17"), {252, 70, 72, 30},
                                   QStringLiteral("关闭"));
    Picture1->hide();

    for (QPushButton *b : {Command3, Command5, Command6, m_deptGrid.add, m_deptGrid.remove,
                           m_deptGrid.save, m_typeGrid.add, m_typeGrid.remove, m_typeGrid.save}) {
        b->setEnabled(false);
    }

    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Command13, &QPushButton::clicked, this, &frm票据管理人员设置::Command13_Click);
    connect(Command16, &QPushButton::clicked, this, &frm票据管理人员设置::Command16_Click);
    connect(Command15, &QPushButton::clicked, this, &frm票据管理人员设置::Command15_Click);
    connect(Command14, &QPushButton::clicked, this, &frm票据管理人员设置::Command14_Click);
    connect(Command17, &QPushButton::clicked, this, &frm票据管理人员设置::Command17_Click);
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    // A member chosen with the keys is loaded as a click loads it, so that the
    // editor always shows the member that 保存 and 删除人员 act on.
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!List1->selectedItems().isEmpty()) {
            List1_Click();
        }
    });
    connect(Command1, &QPushButton::clicked, this, &frm票据管理人员设置::Command1_Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1_NodeClick(item); });
    connect(Command9, &QPushButton::clicked, this, &frm票据管理人员设置::Command9_Click);
    connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
    connect(Command3, &QPushButton::clicked, this, &frm票据管理人员设置::Command3_Click);
    connect(Command5, &QPushButton::clicked, this, &frm票据管理人员设置::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &frm票据管理人员设置::Command6_Click);
    connect(Command8, &QPushButton::clicked, this, &frm票据管理人员设置::Command8_Click);
    connect(m_deptGrid.grid, &FlexGrid::cellClicked, this, [this] { MSFlexGrid1_Click(); });
    connect(m_deptGrid.drop, &QPushButton::clicked, this, &frm票据管理人员设置::Command2_Click);
    connect(m_deptGrid.add, &QPushButton::clicked, this, &frm票据管理人员设置::Command4_Click);
    connect(m_deptGrid.remove, &QPushButton::clicked, this, &frm票据管理人员设置::Command7_Click);
    connect(m_deptGrid.save, &QPushButton::clicked, this, &frm票据管理人员设置::Command18_Click);
    connect(m_typeGrid.grid, &FlexGrid::cellClicked, this, [this] { MSFlexGrid2_Click(); });
    connect(m_typeGrid.drop, &QPushButton::clicked, this, &frm票据管理人员设置::Command12_Click);
    connect(List3, &QListWidget::itemClicked, this, [this] { List3_Click(); });
    connect(m_typeGrid.add, &QPushButton::clicked, this, &frm票据管理人员设置::Command10_Click);
    connect(m_typeGrid.remove, &QPushButton::clicked, this, &frm票据管理人员设置::Command11_Click);
    connect(m_typeGrid.save, &QPushButton::clicked, this, &frm票据管理人员设置::Command19_Click);
}

void frm票据管理人员设置::Form_Load()
{
    guarded(m_session.prompter(), [&] {
        LoadDepartments();
        prepareGrid(m_deptGrid.grid, QStringLiteral("部门"));
        prepareGrid(m_typeGrid.grid, QStringLiteral("票据类型"));
        fillGroups();
        List3->clear();
        for (const ReceiptTypeItem &t : m_logic.receiptTypes()) {
            List3->addItem(t.listText());
        }
    });
}

void frm票据管理人员设置::LoadDepartments()
{
    m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::Code);
    addDepartmentNodes(*TreeView1, m_departments, buildDepartmentTree(m_departments),
                       QStringLiteral("$"));
}

void frm票据管理人员设置::prepareGrid(FlexGrid *grid, const QString &heading)
{
    grid->setCols(3);
    grid->setFixedRows(1);
    grid->setFixedCols(1);
    grid->setHeadings({QStringLiteral("序"), heading, QString()});
    grid->clearData();
    grid->setColWidth(0, 600);
    grid->setColWidth(1, 6300);
    grid->setColWidth(2, 0);
    grid->setFixedAlignment(0, FlexGrid::CenterCenter);
    grid->setFixedAlignment(1, FlexGrid::CenterCenter);
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void frm票据管理人员设置::fillGroups()
{
    Combo1->clear();
    for (const ManagerGroup &g : m_logic.groups()) {
        Combo1->addItem(g.name, g.id);
    }
    Combo1->setCurrentIndex(-1);
    m_group.reset();
}

void frm票据管理人员设置::Combo1_Click()
{
    if (Combo1->currentIndex() < 0) {
        return;
    }
    m_group = Combo1->currentData().toLongLong();
    guarded(m_session.prompter(), [&] {
        List1->clear();
        for (const MemberListItem &m : m_logic.members(*m_group)) {
            auto *item = new QListWidgetItem(m.text, List1);
            item->setData(Qt::UserRole, m.id);
        }
        loadGroupGrids();
    });
    for (QPushButton *b :
         {Command3, m_deptGrid.add, m_deptGrid.save, m_typeGrid.add, m_typeGrid.save}) {
        b->setEnabled(true);
    }
    m_deptGrid.remove->setEnabled(false);
    m_typeGrid.remove->setEnabled(false);
    // The editor may still show a member of the group chosen before; none of this
    // group is chosen, so there is nothing that 保存 or 删除人员 could act on.
    Command5->setEnabled(false);
    Command6->setEnabled(false);
    List2->hide();
    TreeView1->hide();
    Command1->hide();
    hideEditors();
    m_addMode = false;
}

void frm票据管理人员设置::loadGroupGrids()
{
    fillGrid(m_deptGrid.grid, m_logic.groupDepartments(*m_group));
    fillGrid(m_typeGrid.grid, m_logic.groupReceiptTypes(*m_group));
}

void frm票据管理人员设置::fillGrid(FlexGrid *grid, const std::vector<GroupGridRow> &rows)
{
    std::vector<QStringList> data;
    data.reserve(rows.size());
    for (const GroupGridRow &r : rows) {
        data.push_back({QString::number(data.size() + 1), r.text, r.id});
    }
    grid->setDataRows(std::move(data));
}

std::vector<GroupGridRow> frm票据管理人员设置::gridRows(FlexGrid *grid) const
{
    std::vector<GroupGridRow> rows;
    for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
        rows.push_back({grid->textMatrix(r, 2), grid->textMatrix(r, 1)});
    }
    return rows;
}

void frm票据管理人员设置::hideEditors()
{
    for (GridSet *set : {&m_deptGrid, &m_typeGrid}) {
        set->editor->hide();
        set->drop->hide();
    }
}

// The group panel.

QString frm票据管理人员设置::groupName(qint64 groupId) const
{
    return Combo1->itemText(Combo1->findData(groupId));
}

void frm票据管理人员设置::setPanelGroup(std::optional<qint64> groupId)
{
    m_panelGroup = groupId;
    Command16->setText(groupId ? QStringLiteral("新增") : QStringLiteral("取消"));
    Command14->setEnabled(groupId.has_value());
    if (groupId) {
        Text5->setText(groupName(*groupId));
    }
}

void frm票据管理人员设置::Command13_Click()
{
    // Opened with no group chosen, the panel enters a new group (the name box keeps
    // its text); otherwise it edits the chosen group.
    setPanelGroup(m_group);
    Picture1->show();
    Picture1->raise();
}

void frm票据管理人员设置::Command16_Click()
{
    if (!m_group) {
        return;
    }
    if (m_panelGroup) {
        setPanelGroup(std::nullopt);
        Text5->clear();
        Text5->setFocus();
    } else {
        // Back to the group chosen now, which may not be the one the panel was
        // opened on: the panel edits the group whose name it shows.
        setPanelGroup(m_group);
    }
}

void frm票据管理人员设置::Command15_Click()
{
    const QString name = Text5->text();
    const QString taken = name + QStringLiteral(" 组名称已经存在，请重新输入新的名称");
    if (name.isEmpty()) {
        m_session.prompter().message(QStringLiteral("请输入组名称"), {}, MsgIcon::None);
        return;
    }
    if (Combo1->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        m_session.prompter().message(taken, {}, MsgIcon::None);
        return;
    }
    try {
        if (!m_panelGroup) {
            const qint64 id = m_logic.createGroup(name);
            const int current = Combo1->currentIndex();
            Combo1->addItem(name, id);
            Combo1->setCurrentIndex(current); // the new group is not chosen
        } else if (m_logic.renameGroup(*m_panelGroup, name)) {
            // The entry of the group the panel edits, even if another one was chosen since.
            Combo1->setItemText(Combo1->findData(*m_panelGroup), name);
        } else {
            m_session.prompter().message(groupName(*m_panelGroup) + kGroupGone, {},
                                         MsgIcon::Information);
            guarded(m_session.prompter(), [&] { forgetGroups(); });
            return;
        }
    } catch (const DbError &e) {
        // A group of that name added from another desk since the list was filled.
        m_session.prompter().message(e.isUniqueViolation() ? taken : e.text(), {},
                                     e.isUniqueViolation() ? MsgIcon::None : MsgIcon::Critical);
        return;
    }
    Picture1->hide();
}

void frm票据管理人员设置::Command14_Click()
{
    if (!m_panelGroup) {
        return;
    }
    const qint64 group = *m_panelGroup;
    // The question names the group that is deleted, whatever was typed over its name.
    if (!m_session.prompter().ask(QStringLiteral("是否要删除 ") + groupName(group) +
                                  QStringLiteral(" 这个组？"))) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        switch (m_logic.deleteGroup(group)) {
        case ReceiptManagerSettings::GroupDeleteResult::HasBooks:
            m_session.prompter().message(QStringLiteral("这个组还有入库的票据簿，不能删除！"), {},
                                         MsgIcon::Information);
            return;
        case ReceiptManagerSettings::GroupDeleteResult::NotFound:
            m_session.prompter().message(groupName(group) + kGroupGone, {}, MsgIcon::Information);
            break;
        case ReceiptManagerSettings::GroupDeleteResult::Deleted:
            break;
        }
        forgetGroups();
    });
}

void frm票据管理人员设置::forgetGroups()
{
    fillGroups();
    // The group's members, departments and receipt types went with it.
    List1->clear();
    m_deptGrid.grid->clearData();
    m_typeGrid.grid->clearData();
    hideEditors();
    // No group is chosen now: nothing can be added or saved until one is.
    for (QPushButton *b : {Command3, Command5, Command6, m_deptGrid.add, m_deptGrid.remove,
                           m_deptGrid.save, m_typeGrid.add, m_typeGrid.remove, m_typeGrid.save}) {
        b->setEnabled(false);
    }
    Picture1->hide();
}

void frm票据管理人员设置::Command17_Click()
{
    Picture1->hide();
}

// Members.

// The member chosen in the list: the selected entry. An entry that is only current
// (the list took the focus) is not chosen and was never loaded into the editor.
QListWidgetItem *frm票据管理人员设置::chosenMember() const
{
    const QList<QListWidgetItem *> selected = List1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void frm票据管理人员设置::List1_Click()
{
    QListWidgetItem *item = chosenMember();
    if (!item) {
        return;
    }
    guarded(m_session.prompter(), [&] {
        const auto m = m_logic.member(item->data(Qt::UserRole).toLongLong());
        if (!m) {
            return;
        }
        Text1->setText(m->department);
        Text3->setText(m->postText());
        for (int i = 0; i < 4; ++i) {
            Check1[i]->setChecked(m->rights[i]);
        }
        岗位列表();
        Command5->setEnabled(true);
        Command6->setEnabled(true);
    });
}

void frm票据管理人员设置::Command1_Click()
{
    const QRect text = Text1->geometry();
    const int top = text.bottom() + 2;
    TreeView1->setGeometry(12, top, text.right() - 12 + 1, std::min(6105 / 15, height() - top - 4));
    TreeView1->setVisible(!TreeView1->isVisible());
    TreeView1->raise();
    m_treeTag = QStringLiteral("text1");
}

void frm票据管理人员设置::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node) {
        return;
    }
    if (m_treeTag == QLatin1String("text1")) {
        Text1->setText(node->text(0));
        TreeView1->hide();
        guarded(m_session.prompter(), [&] { 岗位列表(); });
        return;
    }
    m_deptGrid.editor->setText(node->text(0));
    TreeView1->hide();
    FlexGrid *grid = m_deptGrid.grid;
    if (grid->rows() <= grid->fixedRows()) {
        gridAdd(m_deptGrid, true);
    }
    grid->setTextMatrix(grid->row(), 1, node->text(0));
    Command4_Click();
}

void frm票据管理人员设置::Command9_Click()
{
    List2->setVisible(!List2->isVisible());
    List2->raise();
}

void frm票据管理人员设置::List2_Click()
{
    if (QListWidgetItem *item = List2->currentItem()) {
        Text3->setText(item->text());
    }
    List2->hide();
}

void frm票据管理人员设置::岗位列表()
{
    List2->clear();
    List2->addItems(m_logic.postsOfDepartment(codeOfEntry(Text1->text())));
}

void frm票据管理人员设置::Command3_Click()
{
    if (!m_group) {
        m_session.prompter().message(kChooseGroup, {}, MsgIcon::None);
        return;
    }
    Text1->clear();
    Text3->clear();
    List2->clear();
    Command1->show();
    Command1->raise();
    Command9->show();
    Command9->raise();
    TreeView1->hide();
    List2->hide();
    for (QCheckBox *c : Check1) {
        c->setChecked(false);
    }
    m_addMode = true;
    Text1->setFocus();
    Command5->setEnabled(true);
    Command6->setEnabled(false);
}

MemberRights frm票据管理人员设置::rights() const
{
    MemberRights r{};
    for (int i = 0; i < 4; ++i) {
        r[i] = Check1[i]->isChecked();
    }
    return r;
}

void frm票据管理人员设置::Command5_Click()
{
    if (Text1->text().isEmpty() || !looksLikeDepartment(Text1->text())) {
        m_session.prompter().message(QStringLiteral("请确定票据管理人所在部门"), {}, MsgIcon::None);
        return;
    }
    if (Text3->text().isEmpty() || !looksLikePost(Text3->text())) {
        m_session.prompter().message(QStringLiteral("请确定票据管理人的岗位"), {}, MsgIcon::None);
        return;
    }
    if (m_addMode) {
        if (!m_group) {
            m_session.prompter().message(kChooseGroup, {}, MsgIcon::None);
            return;
        }
        if (!guarded(m_session.prompter(), [&] { 新数据(); })) {
            return;
        }
        m_addMode = false;
        List2->hide();
        TreeView1->hide();
        Command1->hide();
        m_deptGrid.editor->hide();
        m_deptGrid.drop->hide();
        Command6->setEnabled(true);
        m_deptGrid.remove->setEnabled(false);
    } else {
        guarded(m_session.prompter(), [&] { 保存数据(); });
        hideEditors();
    }
}

void frm票据管理人员设置::新数据()
{
    const qint64 id = m_logic.addMember(*m_group, Text1->text(), Text3->text(), rights());
    auto *item = new QListWidgetItem(memberListText(Text1->text(), Text3->text()), List1);
    item->setData(Qt::UserRole, id);
    List1->setCurrentItem(item);
    List1_Click();
}

void frm票据管理人员设置::保存数据()
{
    QListWidgetItem *item = chosenMember();
    if (!item) {
        return;
    }
    m_logic.updateMember(item->data(Qt::UserRole).toLongLong(), Text3->text(), rights());
    item->setText(memberListText(Text1->text(), Text3->text()));
}

void frm票据管理人员设置::Command6_Click()
{
    QListWidgetItem *item = chosenMember();
    if (!item) {
        return;
    }
    if (!m_session.prompter().ask(QStringLiteral("确认要删除 ") + Text3->text() +
                                  QStringLiteral(" 这个票据管理人"))) {
        return;
    }
    if (!guarded(m_session.prompter(),
                 [&] { m_logic.deleteMember(item->data(Qt::UserRole).toLongLong()); })) {
        return;
    }
    {
        // The list then has no member chosen; none of the others is loaded.
        const QSignalBlocker block(List1);
        delete item;
        List1->setCurrentItem(nullptr);
        List1->clearSelection();
    }
    Text1->clear();
    Text3->clear();
    TreeView1->hide();
    List2->hide();
    List3->hide();
    Command1->hide();
    Command9->hide();
    hideEditors();
    Command6->setEnabled(false);
    m_deptGrid.remove->setEnabled(false);
    m_typeGrid.remove->setEnabled(false);
}

void frm票据管理人员设置::Command8_Click()
{
    UnloadWindow(this);
}

// The department and receipt-type grids.

QRect frm票据管理人员设置::cellRect(FlexGrid *grid, int row, int col) const
{
    const QRect r = grid->visualRect(grid->model()->index(row - grid->fixedRows(), col));
    return QRect(grid->viewport()->mapTo(this, r.topLeft()), r.size());
}

void frm票据管理人员设置::gridClick(GridSet &set, bool departments)
{
    FlexGrid *grid = set.grid;
    if (grid->rows() <= grid->fixedRows()) {
        return;
    }
    grid->setCol(1);
    const int row = grid->row();
    const QRect cell = cellRect(grid, row, 1);
    set.editor->setGeometry(cell);
    set.editor->setText(grid->textMatrix(row, 1));
    set.drop->move(cell.right() + 2, cell.top() + 2);
    TreeView1->hide();
    List2->hide();
    Q_UNUSED(departments);
    set.editor->show();
    set.editor->raise();
    set.drop->show();
    set.drop->raise();
    set.remove->setEnabled(!grid->textMatrix(row, 1).isEmpty());
}

void frm票据管理人员设置::MSFlexGrid1_Click()
{
    gridClick(m_deptGrid, true);
}

void frm票据管理人员设置::MSFlexGrid2_Click()
{
    gridClick(m_typeGrid, false);
}

void frm票据管理人员设置::Command2_Click()
{
    const QRect g = m_deptGrid.grid->geometry();
    TreeView1->setGeometry(
        g.left(), g.top(),
        std::max(g.width(), m_deptGrid.editor->geometry().right() - g.left() + 1), g.height());
    TreeView1->setVisible(!TreeView1->isVisible());
    TreeView1->raise();
    m_treeTag = QStringLiteral("text2");
}

void frm票据管理人员设置::Command12_Click()
{
    const QRect g = m_typeGrid.grid->geometry();
    List3->setGeometry(g.left(), g.top(),
                       std::max(g.width(), m_typeGrid.editor->geometry().right() - g.left() + 1),
                       g.height());
    List3->setVisible(!List3->isVisible());
    List3->raise();
}

void frm票据管理人员设置::List3_Click()
{
    List3->hide();
    QListWidgetItem *item = List3->currentItem();
    if (!item) {
        return;
    }
    m_typeGrid.editor->setText(item->text());
    FlexGrid *grid = m_typeGrid.grid;
    if (grid->rows() <= grid->fixedRows()) {
        gridAdd(m_typeGrid, false);
    }
    grid->setTextMatrix(grid->row(), 1, item->text());
    Command10_Click();
}

void frm票据管理人员设置::gridAdd(GridSet &set, bool departments)
{
    FlexGrid *grid = set.grid;
    if (grid->rows() <= grid->fixedRows() || !grid->textMatrix(grid->rows() - 1, 1).isEmpty()) {
        grid->addRow({QString(), QString(), QString()});
    }
    grid->setRow(grid->rows() - 1);
    grid->setCol(1);
    gridClick(set, departments);
    set.remove->setEnabled(false);
}

void frm票据管理人员设置::Command4_Click()
{
    gridAdd(m_deptGrid, true);
}

void frm票据管理人员设置::Command10_Click()
{
    gridAdd(m_typeGrid, false);
}

void frm票据管理人员设置::gridDelete(GridSet &set, bool departments)
{
    FlexGrid *grid = set.grid;
    const int row = grid->row();
    if (row < grid->fixedRows() || row >= grid->rows()) {
        return;
    }
    const QString text = grid->textMatrix(row, 1);
    const QString question =
        departments ? QStringLiteral("确认要删除 ") + text + QStringLiteral(" 这个部门")
                    : QStringLiteral("确认要删除") + text + QStringLiteral(" 这个票据类型");
    if (!m_session.prompter().ask(question)) {
        return;
    }
    const QString id = grid->textMatrix(row, 2);
    if (!id.isEmpty()) {
        const bool ok = guarded(m_session.prompter(), [&] {
            if (departments) {
                m_logic.deleteGroupDepartment(id.toLongLong());
            } else {
                m_logic.deleteGroupReceiptType(id.toLongLong());
            }
        });
        if (!ok) {
            return;
        }
    }
    if (grid->rows() < grid->fixedRows() + 2) {
        grid->clearData();
    } else {
        std::vector<QStringList> rows;
        for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
            if (r != row) {
                QStringList cells = grid->rowTexts(r);
                if (r > row) {
                    cells[0] = QString::number(r - grid->fixedRows());
                }
                rows.push_back(cells);
            }
        }
        grid->setDataRows(std::move(rows));
        grid->setRow(std::min(row, grid->rows() - 1));
    }
    gridAdd(set, departments);
}

void frm票据管理人员设置::Command7_Click()
{
    gridDelete(m_deptGrid, true);
}

void frm票据管理人员设置::Command11_Click()
{
    gridDelete(m_typeGrid, false);
}

void frm票据管理人员设置::gridSave(GridSet &set, bool departments)
{
    if (!m_group) {
        return;
    }
    const std::vector<GroupGridRow> rows = gridRows(set.grid);
    guarded(m_session.prompter(), [&] {
        const bool written = departments ? m_logic.saveGroupDepartments(*m_group, rows)
                                         : m_logic.saveGroupReceiptTypes(*m_group, rows);
        if (written) {
            fillGrid(set.grid, departments ? m_logic.groupDepartments(*m_group)
                                           : m_logic.groupReceiptTypes(*m_group));
            set.editor->hide();
            set.drop->hide();
        }
    });
}

void frm票据管理人员设置::Command18_Click()
{
    gridSave(m_deptGrid, true);
}

void frm票据管理人员设置::Command19_Click()
{
    gridSave(m_typeGrid, false);
}

} // namespace fin
