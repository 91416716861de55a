#pragma once

#include "app/Session.h"
#include "receipts/stockin/ReceiptBookDetail.h"

#include <QDialog>

#include <optional>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QStatusBar;

namespace fin {

class FlexGrid;

// 票据详细: one receipt book with its receipts, their states and billing lines.
// The opener sets Text1 to the book number and shows the window modally; every
// activation loads the book. The window only reads.
// No Q_OBJECT: moc cannot read the Chinese class name; the handlers are
// connected through member pointers, which need no meta-object.
class frm票据详细 : public QDialog
{
public:
    explicit frm票据详细(Session &session, QWidget *parent = nullptr);

    QLineEdit *text1() const { return Text1; }
    // Which panel is in front: 1 issue detail, 2 face-value card, 3 detailed list.
    int panelInFront() const { return m_front; }
    // The column of the billing grid that takes the remaining width; -1 none.
    int summaryColumn() const { return m_summaryColumn; }

    void Form_Activate();
    void Command2_Click(); // 刷新: the load
    void Command3_Click(); // 显示票据明细
    void Command4_Click(); // 关闭 the detailed list
    void Command6_Click(); // 输出EXCEL
    void MSFlexGrid3_Click();
    void Command1_Click(); // 退出

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    // The chosen filter; none (after saying so) when the dates cannot be read.
    std::optional<ReceiptSelection> selection();
    void setUpBillingGrid(const QStringList &columns);
    void showPanel(int panel);
    void fillBillingGrid(const ReceiptIssue &issue);

    Session &m_session;
    ReceiptBookDetail m_detail;
    int m_summaryColumn = -1;
    int m_front = 1;
    QStringList m_billingColumns;     // the billing grid's columns, bare names
    std::vector<qint64> m_receiptIds; // receipt list data row -> 票据.ID

    QLineEdit *Text1 = nullptr;
    FlexGrid *MSFlexGrid3 = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *Label1[18] = {}; // 10, 12, 13 on the card; 15 .. 17 the legend
    QFrame *Picture1 = nullptr;
    QFrame *Picture2 = nullptr;
    QFrame *Picture3 = nullptr;
    QFrame *Card = nullptr;
    QLineEdit *Text3[5] = {};
    FlexGrid *MSFlexGrid1 = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
    QPushButton *Command6 = nullptr;
    QPushButton *Command4 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QRadioButton *Option1[6] = {};
    QLineEdit *Text2[2] = {};
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
};

} // namespace fin
