/*
 * Edits which departments share one requisitioning department's receipt books. The combo lists the
 * requisitioning departments, and activating one fills the right-hand list with its stored sharing
 * departments. Departments move from the tree into that list with > or a double-click and leave it
 * with < or <<, changing only the list. 确定 turns each entry back into its code and hands the whole
 * list to BookSharing::save, which replaces what was stored.
 */
#include "BookSharingWindow.h"

#include "SettingsUi.h"
#include "app/Controls.h"
#include "app/DepartmentTree.h"
#include "app/WindowUtils.h"
#include "platform/rules/TextRules.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace fin {

BookSharingWindow::BookSharingWindow(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_sharing(session.db())
{
    setObjectName(QStringLiteral("frm票据簿共用设置"));
    setWindowTitle(QStringLiteral("票据簿共用设置"));
    setFixedSize(600, 444);
    settingsui::keepAtTopWhenMaximised(*this);

    newControl<QLabel>(this, QStringLiteral("Label1"), {12, 14, 70, 22},
                       QStringLiteral("领用部门"));
    m_requisitioningDepartment =
        newControl<QComboBox>(this, QStringLiteral("Combo1"), {86, 10, 250, 26});
    newControl<QLabel>(this, QStringLiteral("Label3"), {12, 48, 120, 22},
                       QStringLiteral("选择部门"));
    m_departmentTree =
        newControl<QTreeWidget>(this, QStringLiteral("TreeView1"), {12, 72, 250, 316});
    m_departmentTree->setHeaderHidden(true);
    // Double-clicks do not toggle nodes here; addDoubleClickedDepartment decides what a
    // double-click does.
    m_departmentTree->setExpandsOnDoubleClick(false);
    auto *addButton = newControl<QPushButton>(this, QStringLiteral("Command1(0)"),
                                              {274, 160, 52, 32}, QStringLiteral(">"));
    auto *removeButton = newControl<QPushButton>(this, QStringLiteral("Command1(1)"),
                                                 {274, 204, 52, 32}, QStringLiteral("<"));
    auto *clearButton = newControl<QPushButton>(this, QStringLiteral("Command1(2)"),
                                                {274, 248, 52, 32}, QStringLiteral("<<"));
    newControl<QLabel>(this, QStringLiteral("Label2"), {338, 48, 120, 22},
                       QStringLiteral("共用部门"));
    m_sharingDepartments =
        newControl<QListWidget>(this, QStringLiteral("List1"), {338, 72, 250, 316});
    auto *saveButton = newControl<QPushButton>(this, QStringLiteral("Command2"), {400, 402, 90, 30},
                                               QStringLiteral("确定"));
    auto *exitButton = newControl<QPushButton>(this, QStringLiteral("Command3"), {498, 402, 90, 30},
                                               QStringLiteral("退出"));

    connect(addButton, &QPushButton::clicked, this, &BookSharingWindow::addSelectedDepartment);
    connect(removeButton, &QPushButton::clicked, this, &BookSharingWindow::removeChosenDepartment);
    // << empties the list directly; nothing is stored until 确定.
    connect(clearButton, &QPushButton::clicked, m_sharingDepartments, &QListWidget::clear);
    connect(m_requisitioningDepartment, &QComboBox::activated, this,
            &BookSharingWindow::showSharingDepartments);
    connect(m_departmentTree, &QTreeWidget::itemDoubleClicked, this,
            &BookSharingWindow::addDoubleClickedDepartment);
    connect(saveButton, &QPushButton::clicked, this, &BookSharingWindow::save);
    connect(exitButton, &QPushButton::clicked, this, [this] { UnloadWindow(this); });

    load();
}

void BookSharingWindow::load()
{
    CenterFormInMdi(this);
    // Both loads run under guarded with the session's prompter.
    guarded(m_session.prompter(), [&] {
        loadDepartmentTree();
        fillRequisitioningDepartments();
    });
}

void BookSharingWindow::loadDepartmentTree()
{
    m_departmentTree->clear();
    const std::vector<DepartmentTreeEntry> departments =
        loadDepartmentEntries(m_session.db(), DepartmentOrder::DisplaySerial);
    addDepartmentNodes(*m_departmentTree, departments, buildDepartmentTree(departments),
                       QStringLiteral("$"));
    if (m_departmentTree->topLevelItemCount() > 0) {
        m_departmentTree->setCurrentItem(m_departmentTree->topLevelItem(0));
    }
}

void BookSharingWindow::fillRequisitioningDepartments()
{
    m_requisitioningDepartment->clear();
    m_requisitioningDepartment->addItems(m_sharing.requisitioningDepartments());
    // No department starts chosen, so the sharing list stays empty and 确定 refuses to save until
    // the user activates an entry.
    m_requisitioningDepartment->setCurrentIndex(-1);
}

void BookSharingWindow::showSharingDepartments()
{
    if (m_requisitioningDepartment->currentIndex() < 0) {
        return;
    }
    // The code is taken from the "code name" entry text, and the list is cleared only after the
    // query has returned.
    const QString code = codeOfEntry(m_requisitioningDepartment->currentText());
    guarded(m_session.prompter(), [&] {
        const QStringList sharing = m_sharing.sharingDepartments(code);
        m_sharingDepartments->clear();
        m_sharingDepartments->addItems(sharing);
    });
}

void BookSharingWindow::addSelectedDepartment()
{
    QTreeWidgetItem *node = m_departmentTree->currentItem();
    if (!node) {
        return;
    }
    const QString text = node->text(0);
    // An entry already in the list, matched on its exact text, is not added twice.
    if (!m_sharingDepartments->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive)
             .isEmpty()) {
        return;
    }
    // Nor is the requisitioning department itself, when the tree node's text equals the combo's
    // entry text.
    if (m_requisitioningDepartment->currentText() == text) {
        return;
    }
    m_sharingDepartments->addItem(text);
}

void BookSharingWindow::removeChosenDepartment()
{
    // Only a chosen (selected) entry; one that is merely current because the
    // list took the focus is left alone.
    if (const QList<QListWidgetItem *> chosen = m_sharingDepartments->selectedItems();
        !chosen.isEmpty()) {
        // Deleting the item removes it from the list widget; only the first selected entry is
        // removed.
        delete chosen.first();
    }
}

void BookSharingWindow::addDoubleClickedDepartment()
{
    // With an empty tree there is no node to add.
    if (m_departmentTree->topLevelItemCount() == 0) {
        return;
    }
    QTreeWidgetItem *node = m_departmentTree->currentItem();
    if (!node) {
        return;
    }
    // An expanded parent is kept open and nothing is added; a collapsed parent or a leaf goes to
    // addSelectedDepartment, which works on the current item.
    if (node->childCount() > 0 && node->isExpanded()) {
        node->setExpanded(true);
        return;
    }
    addSelectedDepartment();
}

void BookSharingWindow::save()
{
    // Without a chosen requisitioning department there is nothing to save under, so the user is
    // asked to pick one.
    if (m_requisitioningDepartment->currentIndex() < 0) {
        m_session.prompter().message(QStringLiteral("请选择领用部门"));
        return;
    }
    const QString code = codeOfEntry(m_requisitioningDepartment->currentText());
    QStringList sharing;
    // Every list entry, in its shown order, is reduced to its code; an empty list clears the
    // department's sharing rows.
    for (int i = 0; i < m_sharingDepartments->count(); ++i) {
        sharing << codeOfEntry(m_sharingDepartments->item(i)->text());
    }
    guarded(m_session.prompter(), [&] { m_sharing.save(code, sharing); });
}

} // namespace fin
