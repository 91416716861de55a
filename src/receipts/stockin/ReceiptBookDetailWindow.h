#pragma once

#include "app/Session.h"
#include "receipts/stockin/ReceiptBookDetail.h"

#include <QDialog>

#include <array>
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
// The opener puts the book number into its box and shows the window modally;
// every activation loads the book. The window only reads.
class ReceiptBookDetailWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiptBookDetailWindow(Session &session, QWidget *parent = nullptr);

    QLineEdit *bookNumberBox() const { return m_bookNumber; }
    // Which panel is in front: 1 issue detail, 2 face-value card, 3 detailed list.
    int panelInFront() const { return m_front; }
    // The column of the billing grid that takes the remaining width; -1 none.
    int summaryColumn() const { return m_summaryColumn; }

    // The handlers of the window's controls (connected in the constructor).
    void activate();           // loads the book as chosen
    void refresh();            // 刷新: the load
    void showDetailedList();   // 显示票据明细
    void closeDetailedList();  // 关闭 the detailed list
    void exportDetailedList(); // 输出EXCEL
    void showClickedReceipt(); // the issue (or the number on the card) of a receipt
    void exitWindow();         // 退出

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildReceiptList(); // the book number, its receipts and the legend
    void buildIssuePanel();
    void buildFaceValuePanel();
    void buildFilterFrame();
    void buildDetailedPanel();
    void buildExitAndStatusBar();
    void connectControls();
    // The chosen filter; none (after saying so) when the dates cannot be read.
    std::optional<ReceiptSelection> selection();
    void setUpBillingGrid(const QStringList &columns);
    void showPanel(int panel);
    void fillBillingGrid(const ReceiptIssue &issue);
    // Gives the description column the billing grid's width the other columns
    // leave; returns that width in twips.
    int stretchSummaryColumn();
    // The issue detail's boxes: payer, issue date, total, department, issuer.
    std::array<QLineEdit *, 5> issueBoxes() const;

    Session &m_session;
    ReceiptBookDetail m_detail;
    int m_summaryColumn = -1;
    int m_front = 1;
    QStringList m_billingColumns;          // the billing grid's columns, bare names
    std::vector<ListedReceipt> m_receipts; // by receipt list data row

    QLineEdit *m_bookNumber = nullptr;
    FlexGrid *m_receiptGrid = nullptr;
    QFrame *m_legend = nullptr;
    QLabel *m_writtenOffKey = nullptr; // the legend's colours
    QLabel *m_voucherTakenKey = nullptr;
    QLabel *m_voidedKey = nullptr;
    QFrame *m_issuePanel = nullptr;
    QFrame *m_faceValuePanel = nullptr;
    QFrame *m_detailedPanel = nullptr;
    QFrame *m_card = nullptr;
    QLabel *m_cardKind = nullptr;
    QLabel *m_cardFaceValue = nullptr;
    QLabel *m_cardReceipt = nullptr;
    QLineEdit *m_payer = nullptr;
    QLineEdit *m_issueDate = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_issuingDepartment = nullptr;
    QLineEdit *m_issuer = nullptr;
    FlexGrid *m_billingGrid = nullptr;
    FlexGrid *m_detailedGrid = nullptr;
    QPushButton *m_exportDetailed = nullptr;
    QPushButton *m_closeDetailed = nullptr;
    QGroupBox *m_filterFrame = nullptr;
    QRadioButton *m_filters[6] = {}; // by ReceiptFilter
    QLineEdit *m_fromDate = nullptr;
    QLineEdit *m_toDate = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_showDetailed = nullptr;
    QPushButton *m_exit = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

} // namespace fin
