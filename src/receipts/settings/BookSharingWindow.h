#pragma once

#include "BookSharing.h"
#include "app/Session.h"

#include <QWidget>

class QComboBox;
class QListWidget;
class QTreeWidget;

namespace fin {

// 票据簿共用设置: which departments share a requisitioning department's books.
class BookSharingWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BookSharingWindow(Session &session, QWidget *parent = nullptr);

    // A double-click in the department tree: an open department with children
    // stays open, any other one is added to the sharing departments.
    void addDoubleClickedDepartment();

private:
    void load();
    void loadDepartmentTree();
    void fillRequisitioningDepartments();
    void showSharingDepartments();
    void addSelectedDepartment();
    void removeChosenDepartment();
    void save();

    Session &m_session;
    BookSharing m_sharing;

    QComboBox *m_requisitioningDepartment = nullptr;
    QTreeWidget *m_departmentTree = nullptr;
    QListWidget *m_sharingDepartments = nullptr;
};

} // namespace fin
