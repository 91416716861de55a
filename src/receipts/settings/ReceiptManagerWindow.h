#pragma once

#include "ReceiptManagerSettings.h"
#include "app/Session.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class GroupGridPanel;
class ManagerGroupPanel;
class ManagerMemberPanel;

// 票据管理人员设置: receipt-manager groups, their member posts with rights, and
// the departments and receipt types each group serves. The window holds the
// group box and the pickers that float over its panels: the department tree
// (for a member's department and for the department grid) and the receipt-type
// list.
class ReceiptManagerWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ReceiptManagerWindow(Session &session, QWidget *parent = nullptr);

    // The chosen group, if any.
    std::optional<qint64> chosenGroup() const { return m_group; }
    // 添加人员 was pressed: the member editor holds a member to add.
    bool addMode() const;

private:
    void connectMemberPanel();
    void connectGridPanels();
    void load();
    void loadDepartmentPicker();
    void fillGroups();
    void chooseGroup();
    void setGroup(std::optional<qint64> group);
    // Refills the group box with none chosen and empties what showed a group.
    void forgetGroups();
    void toggleMemberDepartmentPicker();
    void toggleGridDepartmentPicker();
    void pickDepartment(QTreeWidgetItem *node);
    void toggleReceiptTypePicker();
    void pickReceiptType();
    void closePickersForRowEdit();
    void hideRowEditors();

    Session &m_session;
    ReceiptManagerSettings m_logic;
    std::optional<qint64> m_group;
    // Whom the department tree picks for: the member editor or the department grid.
    enum class DepartmentPick { Member, Grid };
    DepartmentPick m_departmentPickFor = DepartmentPick::Grid;

    QComboBox *m_groupBox = nullptr;
    ManagerGroupPanel *m_groupPanel = nullptr;
    ManagerMemberPanel *m_memberPanel = nullptr;
    GroupGridPanel *m_departmentPanel = nullptr;
    GroupGridPanel *m_receiptTypePanel = nullptr;
    QTreeWidget *m_departmentPicker = nullptr;
    QListWidget *m_receiptTypePicker = nullptr;
};

} // namespace fin
