/*
 * A framed list of departments that starts hidden, is filled by the caller and placed under a box
 * with dropUnder. It emits taken on a double click or on 确定, and the receiver then reads the
 * choice through currentDepartment; 关闭 only hides the frame. Each entry shows the department's
 * entry text and keeps "$" plus its code as item data, from which currentDepartment rebuilds the
 * department.
 */
#include "DepartmentDropDown.h"

#include "app/Controls.h"
#include "platform/rules/TextRules.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace fin {

DepartmentDropDown::DepartmentDropDown(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture3"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    resize(280, 300);
    auto *panel = new QVBoxLayout(this);
    m_list = newControl<QTreeWidget>(this, QStringLiteral("TreeView1"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    panel->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    m_take = newControl<QPushButton>(this, QStringLiteral("Command8"), QStringLiteral("确定"));
    m_close = newControl<QPushButton>(this, QStringLiteral("Command9"), QStringLiteral("关闭"));
    buttons->addStretch(1);
    buttons->addWidget(m_take);
    buttons->addWidget(m_close);
    panel->addLayout(buttons);
    // Starts hidden; nothing here shows it, and 关闭 hides it again.
    hide();

    // Both ways of taking emit the same signal with no payload, so the receiver must ask
    // currentDepartment which entry is current.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &DepartmentDropDown::taken);
    connect(m_take, &QPushButton::clicked, this, &DepartmentDropDown::taken);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
}

void DepartmentDropDown::fill(const std::vector<ManagedDepartment> &departments)
{
    m_list->clear();
    for (const ManagedDepartment &d : departments) {
        auto *node = new QTreeWidgetItem(m_list, {entryText(d.code, d.name)});
        // The key is "$" plus the code; currentDepartment drops that first character to get the
        // code back.
        node->setData(0, Qt::UserRole, QLatin1Char('$') + d.code);
    }
}

void DepartmentDropDown::clear()
{
    m_list->clear();
}

bool DepartmentDropDown::isEmpty() const
{
    return m_list->topLevelItemCount() == 0;
}

std::optional<ManagedDepartment> DepartmentDropDown::currentDepartment() const
{
    const QTreeWidgetItem *node = m_list->currentItem();
    if (!node) {
        return std::nullopt;
    }
    // The node's text is the entry "code name"; its key is "$code".
    const QString code = node->data(0, Qt::UserRole).toString().mid(1);
    const QString entry = node->text(0);
    // The name is whatever follows the code and one separator in the text: key "$0102" and text
    // "0102 财务处" give code "0102" (4 characters) and the name from index 5, "财务处".
    return ManagedDepartment{code, entry.mid(code.size() + 1)};
}

void DepartmentDropDown::dropUnder(QWidget *box)
{
    // Takes the point one pixel below the box's bottom-left corner in the parent's coordinates,
    // because this frame is positioned within its parent; raise puts it above sibling controls.
    move(box->mapTo(parentWidget(), QPoint(0, box->height() + 1)));
    raise();
}

} // namespace fin
