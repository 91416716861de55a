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
class QLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace fin {

class FlexGrid;

// 票据核销记录: a receipt-manager group's posted write-offs in a date range,
// of one department or all, with the books of the record clicked, its preview
// and its printout.
class WriteOffRecordsWindow : public QWidget
{
    Q_OBJECT

public:
    WriteOffRecordsWindow(Session &session, int groupId, QWidget *parent = nullptr);

    // The group whose records are listed, and the department the opener
    // preset (the record list's Tag; empty for none).
    int groupId() const { return m_groupId; }
    void setGroupId(int groupId);
    void setPresetDepartment(const QString &code) { m_presetDepartment = code; }
    void tickDepartmentSwitch();
    // The record whose books the detail shows; empty when none.
    const QString &shownRecord() const { return m_shownRecord; }

    void load();
    void activate();
    void toggleDepartmentFilter();
    void refreshList();
    void toggleCalendar(int index);
    void takeCalendarDate(const QDate &date);
    void showClickedRecord();
    void clickLine(int row, int col);
    void previewRecord();
    // Prints the record shown (the preview's 打印 does the same).
    void printRecord();
    void exitWindow();

    // Draws the printout of one record, read again by its number.
    static PageDrawing printoutOf(Session &session, const QString &number);

private:
    void buildControls();
    QWidget *buildRecordPane();
    QWidget *buildFilterPanel(QWidget *left);
    QLayout *buildLinePane();
    QWidget *buildButtonBar();
    void loadDepartments();
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    WriteOffRecords m_records;
    int m_groupId = 0;
    int m_departmentsOf = -1; // the group the department list was filled for
    QString m_presetDepartment;
    QStringList m_departmentCodes;
    QString m_shownRecord;
    // The records listed and the books of the record shown, in their grids' order.
    std::vector<WriteOffRecordRow> m_recordRows;
    std::vector<WriteOffRecordLine> m_lines;

    FlexGrid *m_recordGrid = nullptr;
    FlexGrid *m_lineGrid = nullptr;
    QWidget *m_filterPanel = nullptr;
    QLineEdit *m_dateBoxes[2] = {};
    QToolButton *m_calendarButtons[2] = {};
    QCheckBox *m_departmentFilter = nullptr;
    QComboBox *m_departmentBox = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    int m_calendarFor = -1; // the date box the calendar fills (its Tag)
    QPushButton *m_refresh = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_exit = nullptr;
};

// Opens the one records window for the group, with the department preset when
// one is given (and the switch 选择部门 ticked), beside the caller.
WriteOffRecordsWindow *showWriteOffRecords(Session &session, int groupId,
                                           const QString &departmentCode, QWidget *caller);

} // namespace fin
