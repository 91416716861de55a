#pragma once

#include "ReceiptManagerSettings.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace fin {

class Prompter;

// The members of the chosen receipt-manager group and the editor of one
// member: department, post and the four rights, with 添加人员, 保存 and 删除人员.
// The department is picked in the window's department tree: the panel asks
// for it (departmentPickerToggled) and is given the pick (setDepartment).
class ManagerMemberPanel : public QWidget
{
    Q_OBJECT

public:
    ManagerMemberPanel(ReceiptManagerSettings &logic, Prompter &prompter, QWidget *parent);

    // 添加人员 was pressed: the editor holds a member to add.
    bool addMode() const { return m_addMode; }

    // The group chosen in the window: its members can be added and edited; the
    // editor is for none of them yet. No group: the list empties and nothing can
    // be added or saved.
    void setGroup(std::optional<qint64> group);
    // Lists the members of the group.
    void loadMembers();

    // The department box, in the window's coordinates (the picker drops below it).
    QRect departmentBox() const;
    // A department picked for the member; its posts fill the post list.
    void setDepartment(const QString &text);
    void closePostPicker();

signals:
    void departmentPickerToggled();
    void memberAddStarted();
    void memberAdded();
    void memberSaved();
    void memberDeleted();

private:
    void showChosenMember();
    void togglePostPicker();
    void pickPost();
    void fillPostPicker();
    void startNewMember();
    void saveMember();
    void addMember();
    void updateMember();
    void deleteMember();
    MemberRights rights() const;
    QListWidgetItem *chosenMember() const;

    ReceiptManagerSettings &m_logic;
    Prompter &m_prompter;
    std::optional<qint64> m_group;
    bool m_addMode = false;

    QListWidget *m_members = nullptr;
    QLineEdit *m_department = nullptr;
    QPushButton *m_pickDepartment = nullptr;
    QLineEdit *m_post = nullptr;
    QPushButton *m_pickPost = nullptr;
    QCheckBox *m_rights[4] = {};
    QPushButton *m_newMember = nullptr;
    QPushButton *m_saveMember = nullptr;
    QPushButton *m_deleteMember = nullptr;
    QListWidget *m_postPicker = nullptr;
};

} // namespace fin
