#pragma once

#include "BonusPayment.h"
#include "app/Session.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTreeWidget;

namespace fin {

class BonusHistoryView;
class FlexGrid;

// The bonus payment window: approved unpaid bonus sheets to tick, the payment
// list per employee with the cards to pay to (typed cards may be stored for
// the next payout), the payout under a JF- number, and the payout history by
// payment date down to a sheet's names and a payout's roster.
class BonusPaymentWindow : public QWidget
{
    Q_OBJECT

public:
    BonusPaymentWindow(Session &session, QWidget *parent);

    // Today's payment date and the user as handler, the unpaid sheets.
    void load();
    // Maximised within the main window.
    void maximise();
    void loadUnpaidSheets();
    // True, after its message, when a row of the list has no card number.
    bool reportMissingCard();
    // True when a row's bank and card are not a stored card unchanged.
    bool hasUnsavedCards() const;

    void tickAllSheets();
    void sheetTicked();
    void listPayments(); // 支付清单列表
    void showHistory();  // 已支付情况
    void hideHistory();  // 返回 of the history
    void pay();          // 支付确认
    void closeWindow();  // 退出
    void editCell();
    void cellEdited();
    // Return in the cell editor: on from the bank to the card, or done.
    void nextCell();

    QTreeWidget *sheetTree() const { return m_sheetTree; }
    FlexGrid *paymentGrid() const { return m_paymentGrid; }
    BonusHistoryView *historyView() const { return m_history; }
    QLineEdit *cellEditor() const { return m_cellEditor; }
    const std::vector<BonusRow> &paymentRows() const { return m_rows; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // The controls, bar by bar and panel by panel, and the layout that holds
    // them.
    void buildControls();
    void createButtonsAndCaptions();
    QFrame *buildTopBar();
    QFrame *buildSheetPanel();
    QWidget *buildListPanel();
    QFrame *buildBottomBar();

    void printList();  // 打印清单
    void exportList(); // 导出清单
    // The save dialog of both exports: it offers the file chosen last and gives
    // an empty name when cancelled.
    QString chooseWorkbook(const QString &filter);

    void setNoList(bool withOutputButtons);
    void setListControls(bool enabled);
    QStringList tickedSheets() const;
    void openEditor();
    void setHistoryPanels(bool shown);

    Session &m_session;
    QTreeWidget *m_sheetTree = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QLabel *m_sheetsHeading = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_handlerLabel = nullptr;
    QLabel *m_methodLabel = nullptr;
    QLabel *m_payDateLabel = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_listPayments = nullptr;
    QPushButton *m_showHistory = nullptr;
    QPushButton *m_pay = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_printList = nullptr;
    QPushButton *m_exportList = nullptr;
    QDateEdit *m_payDate = nullptr;
    QComboBox *m_method = nullptr;
    QLineEdit *m_handler = nullptr;
    QLineEdit *m_cellEditor = nullptr;
    FlexGrid *m_paymentGrid = nullptr;
    BonusHistoryView *m_history = nullptr;
    QWidget *m_treePage = nullptr;
    QWidget *m_listButtons = nullptr;
    QStackedLayout *m_leftStack = nullptr;
    QStackedLayout *m_rightStack = nullptr;
    QStackedLayout *m_barStack = nullptr;

    // The payment list: one row per grid data row, in grid order, with the
    // bank and card as typed; the sheets it was built from.
    std::vector<BonusRow> m_rows;
    Money m_listTotal; // the total of m_rows, as 支付合计 shows it
    QStringList m_builtFrom;
    // The save dialog's file name, offered again by either export.
    QString m_lastWorkbook;
};

} // namespace fin
