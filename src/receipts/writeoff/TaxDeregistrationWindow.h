#pragma once

#include <vector>

#include "TaxDeregistration.h"
#include "WriteOffUi.h"
#include "app/Session.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace fin {

class FlexGrid;

// 票据注销处理: written-off, returned books are reported to the tax office
// under a numbered deregistration record.
class TaxDeregistrationWindow : public QWidget
{
    Q_OBJECT

public:
    enum Column {
        ColNumber = 0,
        ColTick = 1,
        ColBook = 2,
        ColType = 3,
        ColCopies = 6,
        ColRemark = 13,
        ColBookId = 14
    };

    explicit TaxDeregistrationWindow(Session &session, QWidget *parent = nullptr);

    qint64 proposedSerial() const { return m_serial; }

    void load();
    void chooseType();
    // Toggles the row's tick; with Shift, Ctrl or Alt held ticks the rows after
    // the current row down to row.
    void clickBook(int row, Qt::KeyboardModifiers modifiers = {});
    void postDeregistration();
    void showRecords();
    void exitWindow();
    void refreshBookList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitColumns();
    void shareFreeWidth();
    void buildControls();
    // Lists the books in the grid, as they stand, ticks included.
    void showCandidates();
    void setTicked(int row, bool ticked);
    void countTicks();
    // The book listed on a grid row.
    const DeregistrationCandidate &candidateAt(int row) const;
    bool guarded(const std::function<void()> &work);

    Session &m_session;
    TaxDeregistration m_deregistration;
    qint64 m_serial = 0; // the Tag of the number box
    int m_anchorRow = -1;
    // Widths (twips) that show the texts of columns 2 to Cols - 2 whole.
    std::vector<int> m_fitted;
    // The books listed, one per grid row in the grid's order, with their ticks.
    writeoffui::TickedRows<DeregistrationCandidate> m_candidates;

    QComboBox *m_typeBox = nullptr;
    FlexGrid *m_bookGrid = nullptr;
    QGroupBox *m_entryFrame = nullptr;
    QLineEdit *m_numberBox = nullptr;
    QDateEdit *m_datePicker = nullptr;
    QLineEdit *m_countBox = nullptr;
    QLineEdit *m_remarkBox = nullptr;
    QPushButton *m_post = nullptr;
    QPushButton *m_records = nullptr;
    QPushButton *m_exit = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

} // namespace fin
