#pragma once

#include "BonusHistory.h"
#include "app/Session.h"

#include <QFrame>

#include <functional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fin {

class FlexGrid;

// The payout history of the bonus payment window: the payouts of a payment
// date range, a payout's sheets, a sheet's names and the roster of all the
// payout's sheets, each in its own list. The view itself is the sheet list
// (with the names and roster panels over it); the payout list and the date
// strip are panels it makes for the window to place beside it.
class BonusHistoryView : public QFrame
{
    Q_OBJECT

public:
    // window holds the calendar of the range boxes; chooseWorkbook asks for the
    // workbook the roster is exported into (empty when cancelled).
    BonusHistoryView(Session &session, QWidget *window,
                     std::function<QString(const QString &filter)> chooseWorkbook);

    // The payout list (Picture2) and the date strip (Picture3), for the window's
    // left panel and bottom bar.
    QWidget *payoutPanel() const { return m_payoutPanel; }
    QWidget *dateStrip() const { return m_dateStrip; }
    // Both range boxes show the date.
    void setRange(const QDate &day);

    FlexGrid *payoutGrid() const { return m_payoutGrid; }
    FlexGrid *sheetGrid() const { return m_sheetGrid; }
    FlexGrid *namesGrid() const { return m_namesGrid; }
    FlexGrid *rosterGrid() const { return m_rosterGrid; }

signals:
    // 返回: the user leaves the history.
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeGrids();
    void buildDateStrip(QLabel *rangeLabel);
    void toggleCalendar(int box);
    void datePicked(const QDate &date);
    void findPayouts();
    void showPayoutSheets();
    void sheetClicked();
    void showSheetNames();
    void showRoster();
    void exportRoster();
    void placeNamesPanels();
    // Fills the grid and fits its columns to their texts.
    void fillGrid(FlexGrid &grid, std::vector<QStringList> rows);

    Session &m_session;
    QWidget *m_window;
    std::function<QString(const QString &)> m_chooseWorkbook;

    QWidget *m_payoutPanel = nullptr;
    QWidget *m_dateStrip = nullptr;
    QWidget *m_namesPanel = nullptr;
    QWidget *m_rosterPanel = nullptr;
    FlexGrid *m_payoutGrid = nullptr;
    FlexGrid *m_sheetGrid = nullptr;
    FlexGrid *m_namesGrid = nullptr;
    FlexGrid *m_rosterGrid = nullptr;
    QLineEdit *m_rangeBox[2] = {};
    QPushButton *m_calendarButton[2] = {};
    QCalendarWidget *m_calendar = nullptr;
    int m_calendarFor = 0; // the range box the calendar fills
    QPushButton *m_find = nullptr;
    QPushButton *m_back = nullptr;
    // The rows the lists show, in grid order.
    std::vector<BonusPayoutRow> m_payouts;
    std::vector<BonusPaidSheetRow> m_sheets;
    std::vector<BonusSheetLineRow> m_roster;
};

} // namespace fin
