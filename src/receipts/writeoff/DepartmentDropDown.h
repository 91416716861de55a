#pragma once

#include "WriteOff.h"

#include <QFrame>

#include <optional>

class QPushButton;
class QTreeWidget;

namespace fin {

// The department list that drops down under the write-off window's department
// box: one "code name" entry per department; a double click or 确定 takes the
// current one, 关闭 closes the list.
class DepartmentDropDown : public QFrame
{
    Q_OBJECT

public:
    explicit DepartmentDropDown(QWidget *parent);

    void fill(const std::vector<ManagedDepartment> &departments);
    void clear();
    bool isEmpty() const;
    // The department of the current entry; nullopt when none is current.
    std::optional<ManagedDepartment> currentDepartment() const;
    // Shows the list under the box, above the window's other controls.
    void dropUnder(QWidget *box);

signals:
    void taken();

private:
    QTreeWidget *m_list = nullptr;
    QPushButton *m_take = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace fin
