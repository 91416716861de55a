#pragma once

#include "receipts/stockin/StockIn.h"

#include <QFrame>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fin {

// The stock-in window's query panel: the conditions of the book list (dates,
// machine, number range, receipt number, state) and its order. It floats over
// the window, hidden until shown; 查询确定 asks for the list and closes it, 关闭
// closes it.
class BookQueryPanel : public QFrame
{
    Q_OBJECT

public:
    BookQueryPanel(const QDate &today, QWidget *parent);

    // The conditions as chosen; the type is the window's to fill in.
    BookQuery conditions() const;
    // Names the receipt type (its tree node's text) the query lists.
    void showType(const QString &nodeText);
    // The machines the machine condition offers, none chosen.
    void setMachines(const std::vector<StockInMachine> &machines);

signals:
    // 查询确定 was clicked; the panel hides after the list is made.
    void queryRequested();

private:
    QLabel *m_typeCaption = nullptr;
    QCheckBox *m_byDate = nullptr;
    QCheckBox *m_byMachine = nullptr;
    QCheckBox *m_byRange = nullptr;
    QCheckBox *m_byReceipt = nullptr;
    QCheckBox *m_byState = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_machine = nullptr;
    QLineEdit *m_rangeStart = nullptr;
    QLineEdit *m_rangeEnd = nullptr;
    QLineEdit *m_receiptNumber = nullptr;
    QComboBox *m_state = nullptr;
    QRadioButton *m_orders[4] = {}; // by BookQuery::Order
    QPushButton *m_run = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace fin
