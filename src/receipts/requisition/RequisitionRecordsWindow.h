#pragma once

#include "RequisitionList.h"
#include "RequisitionRecords.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace fin {

class FlexGrid;
class PageSurface;

// 票据领用记录: the requisitions of one receipt-manager group in a date range,
// for all or one department, with the books of the record clicked; prints,
// previews and exports that record.
class RequisitionRecordsWindow : public QWidget
{
    Q_OBJECT

public:
    // The one window, created on first use.
    static RequisitionRecordsWindow *instance(Session &session, QWidget *caller);
    ~RequisitionRecordsWindow() override;

    // The group whose records are listed; the department tree follows it.
    void setGroupId(int groupId);
    int groupId() const { return m_groupId; }
    // The preset department code (the record list's Tag); empty for none.
    void setPresetDepartment(const QString &code) { m_presetDepartment = code; }

    // Each opening: takes the preset department, when there is one, and lists
    // the records again.
    void activate();
    void toggleDepartmentFilter();
    void toggleDepartmentTree();
    void pickDepartment(QTreeWidgetItem *node);
    void refreshList();
    void showClickedRecord();
    void printClickedRecord();
    void previewClickedRecord();
    void exportDetail();
    void exitWindow();

    // The record whose books the detail shows; empty before a click.
    const QString &clickedRecord() const { return m_clicked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RequisitionRecordsWindow(Session &session, QWidget *parent);
    void buildControls();
    void buildRecordGrid();
    void buildDetailGrid();
    void buildFilterStrip();
    void connectControls();
    void loadDepartmentTree();
    void clearDetail();
    // The record's list read again by its number; false when the record is gone.
    bool recordValues(const QString &number, RequisitionListValues &values, Money &listed);
    void drawRecordPrintout(PageSurface &surface, const QString &number);
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    RequisitionRecords m_records;
    int m_groupId = 0;
    int m_treeGroupId = -1;
    QString m_presetDepartment;
    QString m_clicked;
    std::vector<RequisitionRecordRow> m_rows;

    QWidget *m_filterStrip = nullptr;
    QCheckBox *m_departmentFilter = nullptr;
    QLineEdit *m_departmentBox = nullptr;
    QPushButton *m_pickDepartment = nullptr;
    QTreeWidget *m_departmentTree = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_listLabel = nullptr;
    FlexGrid *m_recordGrid = nullptr;
    QLabel *m_detailLabel = nullptr;
    FlexGrid *m_detailGrid = nullptr;
    QWidget *m_buttonStrip = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_exit = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

// What 领用记录查询 does: the records window for the group (and the department,
// when one is given), shown beside the caller and refreshed.
RequisitionRecordsWindow *openRequisitionRecords(Session &session, QWidget *caller, int groupId,
                                                 const QString &departmentCode);

} // namespace fin
