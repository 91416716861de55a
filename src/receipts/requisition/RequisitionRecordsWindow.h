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
class Frm票据领用记录 : public QWidget
{
public:
    // The one window, created on first use.
    static Frm票据领用记录 *instance(Session &session, QWidget *caller);
    ~Frm票据领用记录() override;

    // The group whose records are listed; the department tree follows it.
    void set管理人ID(int groupId);
    int 管理人ID() const { return m_groupId; }
    // The preset department code (MSFlexGrid1's Tag); empty for none.
    void setPresetDepartment(const QString &code) { m_presetDepartment = code; }

    void Form_Activate();
    void Check1_Click();
    void Command5_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Command1_Click();
    void MSFlexGrid1_Click();
    void Command2_Click();
    void Command6_Click();
    void Command4_Click();
    void Command3_Click();

    // The record whose books the detail shows; empty before a click.
    const QString &clickedRecord() const { return m_clicked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Frm票据领用记录(Session &session, QWidget *parent);
    void buildControls();
    void LoadManagedDepartmentTree();
    void clearDetail();
    // The record's list read again by its number; false when the record is gone.
    bool recordValues(const QString &number, RequisitionListValues &values, Money &listed);
    void printRecord(PageSurface &surface, const QString &number);
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    RequisitionRecords m_records;
    int m_groupId = 0;
    int m_treeGroupId = -1;
    QString m_presetDepartment;
    QString m_clicked;
    std::vector<RequisitionRecordRow> m_rows;

    QWidget *Picture2 = nullptr;
    QCheckBox *Check1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command5 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QDateEdit *DTPicker1[2] = {};
    QPushButton *Command1 = nullptr;
    QLabel *ListLabel = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    QLabel *DetailLabel = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
    QWidget *Picture1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command6 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command3 = nullptr;
    QStatusBar *StatusBar2 = nullptr;
};

// What 领用记录查询 does: the records window for the group (and the department,
// when one is given), shown beside the caller and refreshed.
Frm票据领用记录 *openRequisitionRecords(Session &session, QWidget *caller, int groupId,
                                        const QString &departmentCode);

} // namespace fin
