#pragma once

#include "ReceiptManagerSettings.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;

// 票据管理人员设置: receipt-manager groups, their member posts with rights, and
// the departments and receipt types each group serves.
// No Q_OBJECT: moc cannot read the Chinese class name; the handlers are
// connected through member pointers, which need no meta-object.
class frm票据管理人员设置 : public QWidget
{
public:
    explicit frm票据管理人员设置(Session &session, QWidget *parent = nullptr);

    // The chosen group, if any.
    std::optional<qint64> chosenGroup() const { return m_group; }
    bool addMode() const { return m_addMode; }

    // Handlers of the controls' events (connected in the constructor).
    void Form_Load();
    void Combo1_Click();
    void Command13_Click();
    void Command16_Click();
    void Command15_Click();
    void Command14_Click();
    void Command17_Click();
    void List1_Click();
    void Command1_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Command9_Click();
    void List2_Click();
    void Command3_Click();
    void Command5_Click();
    void Command6_Click();
    void Command8_Click();
    void MSFlexGrid1_Click();
    void Command2_Click();
    void Command4_Click();
    void Command7_Click();
    void Command18_Click();
    void MSFlexGrid2_Click();
    void Command12_Click();
    void List3_Click();
    void Command10_Click();
    void Command11_Click();
    void Command19_Click();

    void 新数据();
    void 保存数据();
    void 岗位列表();
    void LoadDepartments();

private:
    struct GridSet
    {
        FlexGrid *grid = nullptr;
        QLineEdit *editor = nullptr;
        QPushButton *drop = nullptr;
        QPushButton *add = nullptr;
        QPushButton *remove = nullptr;
        QPushButton *save = nullptr;
    };

    void buildControls();
    void prepareGrid(FlexGrid *grid, const QString &heading);
    void fillGroups();
    void loadGroupGrids();
    void fillGrid(FlexGrid *grid, const std::vector<GroupGridRow> &rows);
    std::vector<GroupGridRow> gridRows(FlexGrid *grid) const;
    void gridClick(GridSet &set, bool departments);
    void gridAdd(GridSet &set, bool departments);
    void gridDelete(GridSet &set, bool departments);
    void gridSave(GridSet &set, bool departments);
    void hideEditors();
    void setPanelGroup(std::optional<qint64> groupId);
    // Refills the group list with none chosen and empties what showed a group.
    void forgetGroups();
    QString groupName(qint64 groupId) const;
    QRect cellRect(FlexGrid *grid, int row, int col) const;
    MemberRights rights() const;
    QListWidgetItem *chosenMember() const;

    Session &m_session;
    ReceiptManagerSettings m_logic;
    std::optional<qint64> m_group;
    bool m_addMode = false; // the Tag "ADD" of 添加人员
    // The group the group panel edits; none while it enters a new group.
    std::optional<qint64> m_panelGroup;
    QString m_treeTag; // "text1" or "text2": who the tree picks for
    std::vector<DepartmentTreeEntry> m_departments;

    QComboBox *Combo1 = nullptr;
    QPushButton *Command13 = nullptr;
    QFrame *Picture1 = nullptr;
    QLineEdit *Text5 = nullptr;
    QPushButton *Command14 = nullptr;
    QPushButton *Command15 = nullptr;
    QPushButton *Command16 = nullptr;
    QPushButton *Command17 = nullptr;
    QListWidget *List1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command9 = nullptr;
    QListWidget *List2 = nullptr;
    QCheckBox *Check1[4] = {};
    QPushButton *Command3 = nullptr;
    QPushButton *Command5 = nullptr;
    QPushButton *Command6 = nullptr;
    QPushButton *Command8 = nullptr;
    QListWidget *List3 = nullptr;
    GridSet m_deptGrid;
    GridSet m_typeGrid;
};

} // namespace fin
