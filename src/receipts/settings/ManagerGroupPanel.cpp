#include "ManagerGroupPanel.h"

#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace fin {

namespace {

// After a group's name: it was deleted from another desk since the list was filled.
const QString kGroupGone = QStringLiteral(" 这个组已经不存在");

} // namespace

ManagerGroupPanel::ManagerGroupPanel(ReceiptManagerSettings &logic, Prompter &prompter,
                                     QComboBox &groups, QWidget *parent)
    : QFrame(parent)
    , m_logic(logic)
    , m_prompter(prompter)
    , m_groups(groups)
{
    setObjectName(QStringLiteral("Picture1"));
    setGeometry(60, 40, 340, 120);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    newControl<QLabel>(this, QStringLiteral("Label1(6)"), {12, 18, 60, 20},
                       QStringLiteral("管理组"));
    m_name = newControl<QLineEdit>(this, QStringLiteral("Text5"), {72, 14, 252, 26});
    m_newOrCancel = newControl<QPushButton>(this, QStringLiteral("Command16"), {12, 70, 72, 30},
                                            QStringLiteral("新增"));
    auto *save = newControl<QPushButton>(this, QStringLiteral("Command15"), {92, 70, 72, 30},
                                         QStringLiteral("保存"));
    m_delete = newControl<QPushButton>(this, QStringLiteral("Command14"), {172, 70, 72, 30},
                                       QStringLiteral("删除"));
    auto *close = newControl<QPushButton>(this, QStringLiteral("Command17"), {252, 70, 72, 30},
                                          QStringLiteral("关闭"));
    hide();

    connect(m_newOrCancel, &QPushButton::clicked, this, &ManagerGroupPanel::toggleNewGroup);
    connect(save, &QPushButton::clicked, this, &ManagerGroupPanel::saveGroup);
    connect(m_delete, &QPushButton::clicked, this, &ManagerGroupPanel::deleteGroup);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

QString ManagerGroupPanel::groupName(qint64 group) const
{
    return m_groups.itemText(m_groups.findData(group));
}

void ManagerGroupPanel::setEditedGroup(std::optional<qint64> group)
{
    m_edited = group;
    m_newOrCancel->setText(group ? QStringLiteral("新增") : QStringLiteral("取消"));
    m_delete->setEnabled(group.has_value());
    if (group) {
        m_name->setText(groupName(*group));
    }
}

void ManagerGroupPanel::open()
{
    setEditedGroup(m_chosen);
    show();
    raise();
    m_name->setFocus();
}

void ManagerGroupPanel::toggleNewGroup()
{
    if (!m_chosen) {
        return;
    }
    if (m_edited) {
        setEditedGroup(std::nullopt);
        m_name->clear();
        m_name->setFocus();
    } else {
        // Back to the group chosen now, which may not be the one the panel was
        // opened on: the panel edits the group whose name it shows.
        setEditedGroup(m_chosen);
    }
}

void ManagerGroupPanel::saveGroup()
{
    const QString name = m_name->text();
    const QString taken = name + QStringLiteral(" 组名称已经存在，请重新输入新的名称");
    if (name.isEmpty()) {
        m_prompter.message(QStringLiteral("请输入组名称"), {}, MsgIcon::None);
        return;
    }
    if (m_groups.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        m_prompter.message(taken, {}, MsgIcon::None);
        return;
    }
    bool created = false;
    try {
        if (!m_edited) {
            const qint64 id = m_logic.createGroup(name);
            const int current = m_groups.currentIndex();
            m_groups.addItem(name, id);
            if (current < 0) {
                // With no group chosen yet (a new database), the group just made
                // is the one its members are added to next.
                m_groups.setCurrentIndex(m_groups.count() - 1);
                created = true;
            } else {
                m_groups.setCurrentIndex(current); // the chosen group stays chosen
            }
        } else if (m_logic.renameGroup(*m_edited, name)) {
            // The entry of the group the panel edits, even if another one was chosen since.
            m_groups.setItemText(m_groups.findData(*m_edited), name);
        } else {
            m_prompter.message(groupName(*m_edited) + kGroupGone, {}, MsgIcon::Information);
            emit groupGone();
            return;
        }
    } catch (const DbError &e) {
        // A group of that name added from another desk since the list was filled.
        m_prompter.message(e.isUniqueViolation() ? taken : e.text(), {},
                           e.isUniqueViolation() ? MsgIcon::None : MsgIcon::Critical);
        return;
    }
    hide();
    if (created) {
        emit groupCreated();
    }
}

void ManagerGroupPanel::deleteGroup()
{
    if (!m_edited) {
        return;
    }
    const qint64 group = *m_edited;
    // The question names the group that is deleted, whatever was typed over its name.
    if (!m_prompter.ask(QStringLiteral("是否要删除 ") + groupName(group) +
                        QStringLiteral(" 这个组？"))) {
        return;
    }
    bool gone = false;
    guarded(m_prompter, [&] {
        switch (m_logic.deleteGroup(group)) {
        case ReceiptManagerSettings::GroupDeleteResult::HasBooks:
            m_prompter.message(QStringLiteral("这个组还有入库的票据簿，不能删除！"), {},
                               MsgIcon::Information);
            return;
        case ReceiptManagerSettings::GroupDeleteResult::NotFound:
            m_prompter.message(groupName(group) + kGroupGone, {}, MsgIcon::Information);
            break;
        case ReceiptManagerSettings::GroupDeleteResult::Deleted:
            break;
        }
        gone = true;
    });
    if (gone) {
        emit groupGone();
    }
}

} // namespace fin
