#pragma once

#include "WriteOffPrinting.h"
#include "WriteOffRecords.h"
#include "app/Session.h"
#include "report/PrintJob.h"

#include <QStringList>
#include <QWidget>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace fin {

class FlexGrid;

// 票据核销记录: a receipt-manager group's posted write-offs in a date range,
// of one department or all, with the books of the record clicked, its preview
// and its printout.
// No Q_OBJECT: moc cannot read the Chinese class name.
class frm票据核销记录 : public QWidget
{
public:
    frm票据核销记录(Session &session, int groupId, QWidget *parent = nullptr);

    // The group whose records are listed, and the department the opener
    // preset (the Tag of MSFlexGrid1; empty for none).
    int 管理人ID() const { return m_groupId; }
    void set管理人ID(int groupId);
    void setPresetDepartment(const QString &code) { m_presetDepartment = code; }
    void tickDepartmentSwitch();
    // The record whose books the detail shows; empty when none.
    const QString &shownRecord() const { return m_shownRecord; }

    void Form_Load();
    void Form_Activate();
    void Check1_Click();
    void Command1_Click();
    void Command5_Click(int index);
    void MonthView1_DateClick(const QDate &date);
    void MSFlexGrid1_Click();
    void MSFlexGrid2_Click(int row, int col);
    void Command2_Click();
    // Prints the record shown (the preview's 打印 does the same).
    void Command4_Click();
    void Command3_Click();

    // Draws the printout of one record, read again by its number.
    static PageDrawing printoutOf(Session &session, const QString &number);

private:
    void buildControls();
    void loadDepartments();
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    WriteOffRecords m_records;
    int m_groupId = 0;
    int m_departmentsOf = -1; // the group the department list was filled for
    QString m_presetDepartment;
    QStringList m_departmentCodes;
    QString m_shownRecord;

    FlexGrid *MSFlexGrid1 = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
    QWidget *Picture2 = nullptr;
    QLineEdit *Text1[2] = {};
    QToolButton *Command5[2] = {};
    QCheckBox *Check1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QCalendarWidget *MonthView1 = nullptr;
    int m_calendarFor = -1; // the Tag of MonthView1
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command3 = nullptr;
};

// Opens the one records window for the group, with the department preset when
// one is given (and the switch 选择部门 ticked), beside the caller.
frm票据核销记录 *showWriteOffRecords(Session &session, int groupId, const QString &departmentCode,
                                     QWidget *caller);

} // namespace fin
