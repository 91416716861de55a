#include "BookSharingWindow.h"

#include "SettingsUi.h"
#include "app/WindowUtils.h"
#include "platform/TextRules.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace fin {

using settingsui::place;

frm票据簿共用设置::frm票据簿共用设置(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_sharing(session.db())
{
    setObjectName(QStringLiteral("frm票据簿共用设置"));
    setWindowTitle(QStringLiteral("票据簿共用设置"));
    setFixedSize(600, 444);
    settingsui::keepAtTopWhenMaximised(*this);

    place<QLabel>(this, QStringLiteral("Label1"), {12, 14, 70, 22}, QStringLiteral("领用部门"));
    Combo1 = place<QComboBox>(this, QStringLiteral("Combo1"), {86, 10, 250, 26});
    place<QLabel>(this, QStringLiteral("Label3"), {12, 48, 120, 22}, QStringLiteral("选择部门"));
    TreeView1 = place<QTreeWidget>(this, QStringLiteral("TreeView1"), {12, 72, 250, 316});
    TreeView1->setHeaderHidden(true);
    TreeView1->setExpandsOnDoubleClick(false);
    const QStringList captions = {QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("<<")};
    for (int i = 0; i < 3; ++i) {
        Command1[i] = place<QPushButton>(this, QStringLiteral("Command1(%1)").arg(i),
                                         {274, 160 + i * 44, 52, 32}, captions[i]);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    place<QLabel>(this, QStringLiteral("Label2"), {338, 48, 120, 22}, QStringLiteral("共用部门"));
    List1 = place<QListWidget>(this, QStringLiteral("List1"), {338, 72, 250, 316});
    Command2 = place<QPushButton>(this, QStringLiteral("Command2"), {400, 402, 90, 30},
                                  QStringLiteral("确定"));
    Command3 = place<QPushButton>(this, QStringLiteral("Command3"), {498, 402, 90, 30},
                                  QStringLiteral("退出"));

    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1_DblClick(); });
    connect(Command2, &QPushButton::clicked, this, &frm票据簿共用设置::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm票据簿共用设置::Command3_Click);

    Form_Load();
}

void frm票据簿共用设置::Form_Load()
{
    CenterFormInMdi(this);
    guarded(m_session.prompter(), [&] {
        RebuildDepartmentTree();
        DataToCombo();
    });
}

void frm票据簿共用设置::RebuildDepartmentTree()
{
    TreeView1->clear();
    LoadDepartments();
    if (TreeView1->topLevelItemCount() > 0) {
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    }
}

void frm票据簿共用设置::LoadDepartments()
{
    m_departments = loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplaySerial);
    addDepartmentNodes(*TreeView1, m_departments, buildDepartmentTree(m_departments),
                       QStringLiteral("$"));
}

void frm票据簿共用设置::DataToCombo()
{
    Combo1->clear();
    Combo1->addItems(m_sharing.requisitioningDepartments());
    Combo1->setCurrentIndex(-1);
}

void frm票据簿共用设置::Combo1_Click()
{
    if (Combo1->currentIndex() < 0) {
        return;
    }
    const QString code = codeOfEntry(Combo1->currentText());
    guarded(m_session.prompter(), [&] {
        const QStringList sharing = m_sharing.sharingDepartments(code);
        List1->clear();
        List1->addItems(sharing);
    });
}

void frm票据簿共用设置::addSelectedDepartment()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node) {
        return;
    }
    const QString text = node->text(0);
    if (!List1->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        return;
    }
    if (Combo1->currentText() == text) {
        return;
    }
    List1->addItem(text);
}

void frm票据簿共用设置::Command1_Click(int index)
{
    switch (index) {
    case 0:
        addSelectedDepartment();
        break;
    case 1:
        // Only a chosen (selected) entry; one that is merely current because the
        // list took the focus is left alone.
        if (const QList<QListWidgetItem *> chosen = List1->selectedItems(); !chosen.isEmpty()) {
            delete chosen.first();
        }
        break;
    case 2:
        List1->clear();
        break;
    default:
        break;
    }
}

void frm票据簿共用设置::TreeView1_DblClick()
{
    if (TreeView1->topLevelItemCount() == 0) {
        return;
    }
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node) {
        return;
    }
    if (node->childCount() > 0 && node->isExpanded()) {
        node->setExpanded(true);
        return;
    }
    addSelectedDepartment();
}

void frm票据簿共用设置::Command2_Click()
{
    if (Combo1->currentIndex() < 0) {
        m_session.prompter().message(QStringLiteral("请选择领用部门"));
        return;
    }
    const QString code = codeOfEntry(Combo1->currentText());
    QStringList sharing;
    for (int i = 0; i < List1->count(); ++i) {
        sharing << codeOfEntry(List1->item(i)->text());
    }
    guarded(m_session.prompter(), [&] { m_sharing.save(code, sharing); });
}

void frm票据簿共用设置::Command3_Click()
{
    UnloadWindow(this);
}

} // namespace fin
