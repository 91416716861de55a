#pragma once

#include "WriteOff.h"
#include "WriteOffPrinting.h"
#include "WriteOffUi.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QVBoxLayout;

namespace fin {

class DepartmentDropDown;
class FlexGrid;
class WriteOffForm;

// 票据核销: a receipt-manager group writes off the books a department holds,
// with the counts of their receipts, voiding and return as chosen, and prints
// the write-off list.
class WriteOffWindow : public QWidget
{
    Q_OBJECT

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

    explicit WriteOffWindow(Session &session, QWidget *parent = nullptr);

    int groupId() const { return m_groupId; }
    const QString &departmentCode() const { return m_departmentCode; }
    // The serial the record number was built from (the Tag of Text8).
    qint64 proposedSerial() const { return m_serial; }

    void loadGroups();
    void chooseGroup();
    void chooseType();
    void toggleDepartmentList();
    void filterDepartments();
    void takeDepartment();
    void editPrefix();
    void applyPrefix();
    void showRecords();
    void exitWindow();
    void tickAll();
    // A click on a cell: toggles the row's tick, opens the book from 查看; with
    // Shift, Ctrl or Alt held ticks the rows after the current row down to row.
    void clickBook(int row, int col, Qt::KeyboardModifiers modifiers = {});
    void printList();
    void postWriteOff();
    void showBookDetail();
    void refreshBookList();

    // The write-off list as 打印核销处理单 prints it now.
    WriteOffListSheet listSheet() const;

private:
    void buildControls();
    QLayout *buildChoiceRow();
    void buildBookList(QVBoxLayout *outer);
    void buildPrefixPanel();
    void connectControls();
    void load();
    void loadDepartments(const QString &filter);
    void proposeNumber();
    void showNumber();
    // Lists the books in the grid, as they stand, ticks included.
    void showBooks();
    bool isTicked(int row) const;
    void setTicked(int row, bool ticked);
    void showTotals();
    std::vector<int> tickedRows() const;
    // The book listed on a grid row.
    const WriteOffBookRow &bookAt(int row) const;
    std::vector<WriteOffBookRow> tickedBooks() const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    ReceiptWriteOff m_writeOff;
    int m_groupId = 0;
    QString m_departmentCode;
    QString m_departmentEntry; // the Tag of Text10: the entry last taken
    qint64 m_serial = 0;       // the Tag of Text8; 0 before the first proposal
    int m_anchorRow = -1;
    // The books listed, one per grid row in the grid's order, with their ticks.
    writeoffui::TickedRows<WriteOffBookRow> m_books;

    QComboBox *m_groupBox = nullptr;
    QLineEdit *m_departmentBox = nullptr;
    QToolButton *m_dropDepartments = nullptr;
    QComboBox *m_typeBox = nullptr;
    QCheckBox *m_usedUpOnly = nullptr;
    QCheckBox *m_tickAll = nullptr;
    QPushButton *m_editPrefix = nullptr;
    FlexGrid *m_bookGrid = nullptr;
    WriteOffForm *m_form = nullptr;
    QPushButton *m_printList = nullptr;
    QPushButton *m_post = nullptr;
    QPushButton *m_records = nullptr;
    QPushButton *m_exit = nullptr;
    DepartmentDropDown *m_departmentList = nullptr;
    QFrame *m_prefixPanel = nullptr;
    QLineEdit *m_prefixBox = nullptr;
    QPushButton *m_applyPrefix = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

} // namespace fin
