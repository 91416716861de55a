#pragma once

#include "WriteOff.h"
#include "WriteOffPrinting.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QTreeWidget;

namespace fin {

class FlexGrid;

// 票据核销: a receipt-manager group writes off the books a department holds,
// with the counts of their receipts, voiding and return as chosen, and prints
// the write-off list.
// No Q_OBJECT: moc cannot read the Chinese class name.
class frm票据核销 : public QWidget
{
public:
    // Grid columns.
    enum Column {
        ColNumber = 0,
        ColTick = 1,
        ColBook = 2,
        ColType = 3,
        ColRequisitionDate = 4,
        ColFirst = 5,
        ColLast = 6,
        ColCopies = 7,
        ColIssued = 8,
        ColVoided = 9,
        ColUnused = 10,
        ColIssuedAmount = 11,
        ColUnpaid = 12,
        ColUnpaidAmount = 13,
        ColWrittenOff = 14,
        ColApproved = 15,
        ColView = 16,
        ColLineId = 17
    };

    explicit frm票据核销(Session &session, QWidget *parent = nullptr);

    int WriteOffManagerId() const { return m_groupId; }
    const QString &WriteOffDeptCode() const { return m_departmentCode; }
    // The serial the record number was built from (the Tag of Text8).
    qint64 proposedSerial() const { return m_serial; }

    void Form_Load();
    void 获取管理人ID();
    void Combo3_Click();
    void Combo1_Click();
    void Check4_Click();
    void Command6_Click();
    void Text10_Change();
    void TreeView1_DblClick();
    void Command8_Click();
    void Command9_Click();
    void Command5_Click();
    void Command7_Click();
    void Command3_Click();
    void Command4_Click();
    void Check5_Click();
    // A click on a cell: toggles the row's tick, opens the book from 查看; with
    // Shift, Ctrl or Alt held ticks the rows after the current row down to row.
    void MSFlexGrid1_Click(int row, int col, Qt::KeyboardModifiers modifiers = {});
    void Command1_Click();
    void Command2_Click();
    void 查询();
    void RefreshWriteOffBookList();

    // The write-off list as Command1 prints it now.
    WriteOffListSheet listSheet() const;

private:
    void buildControls();
    void loadDepartments(const QString &filter);
    void placeDepartmentPanel();
    void proposeNumber();
    void showNumber();
    void setTicked(int row, bool ticked);
    void setTotals(const BookCounts &counts, int books, Money issued, Money unpaid);
    void recomputeTotals();
    std::vector<int> tickedRows() const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    ReceiptWriteOff m_writeOff;
    int m_groupId = 0;
    QString m_departmentCode;
    QString m_departmentEntry; // the Tag of Text10: the entry last taken
    qint64 m_serial = 0;       // the Tag of Text8; 0 before the first proposal
    int m_anchorRow = -1;

    QComboBox *Combo3 = nullptr;
    QLineEdit *Text10 = nullptr;
    QToolButton *Command6 = nullptr;
    QComboBox *Combo1 = nullptr;
    QCheckBox *Check4 = nullptr;
    QCheckBox *Check5 = nullptr;
    QPushButton *Command5 = nullptr;
    QLineEdit *Text11 = nullptr;
    QLineEdit *Text12 = nullptr;
    FlexGrid *MSFlexGrid1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    QLineEdit *Text[9] = {}; // Text1 .. Text8 at their numbers
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QCheckBox *Check3 = nullptr;
    QComboBox *Combo2 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QFrame *Picture3 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QPushButton *Command8 = nullptr;
    QPushButton *Command9 = nullptr;
    QFrame *Picture1 = nullptr;
    QLineEdit *Text9 = nullptr;
    QPushButton *Command7 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
};

} // namespace fin
