#pragma once

#include "BookSharing.h"
#include "app/DepartmentTree.h"
#include "app/Session.h"

#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;
class QShowEvent;
class QTreeWidget;

namespace fin {

// 票据簿共用设置: which departments share a requisitioning department's books.
// No Q_OBJECT: moc cannot read the Chinese class name; the handlers are
// connected through member pointers, which need no meta-object.
class frm票据簿共用设置 : public QWidget
{
public:
    explicit frm票据簿共用设置(Session &session, QWidget *parent = nullptr);

    // Handlers of the controls' events (connected in the constructor).
    void Form_Load();
    void DataToCombo();
    void Combo1_Click();
    void Command1_Click(int index);
    void TreeView1_DblClick();
    void Command2_Click();
    void Command3_Click();
    void RebuildDepartmentTree();
    void LoadDepartments();

private:
    void addSelectedDepartment();

    Session &m_session;
    BookSharing m_sharing;
    std::vector<DepartmentTreeEntry> m_departments;

    QComboBox *Combo1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QPushButton *Command1[3] = {};
    QListWidget *List1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
};

} // namespace fin
