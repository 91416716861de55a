#pragma once

#include "WriteOff.h"

#include <QGroupBox>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace fin {

// The posting form of the write-off window: the date, the totals of the books
// ticked, the reason, the record number and the voiding and return switches.
// The totals and the number are shown, never typed.
class WriteOffForm : public QGroupBox
{
    Q_OBJECT

public:
    explicit WriteOffForm(QWidget *parent);

    QDate date() const;
    void setDate(const QDate &date);
    QString reason() const;
    void setReason(const QString &reason);
    WriteOffOptions options() const;
    QString number() const;
    void setNumber(const QString &number);

    // The totals of the books ticked: their number and their counts summed.
    void showTotals(int books, const BookCounts &sum);
    void clearTotals();
    // The totals as the printed list closes with them: issued, voided, unused,
    // issued amount, unpaid, unpaid amount.
    std::array<QString, 6> printedTotals() const;

private:
    QDateEdit *m_datePicker = nullptr;
    // 核销数量, 开票数量, 作废数量, 未用数量, 未收款数量, 开票金额, 未收款金额.
    std::array<QLineEdit *, 7> m_totalBoxes = {};
    QLineEdit *m_numberBox = nullptr;
    QComboBox *m_reasonBox = nullptr;
    QCheckBox *m_voidBlanks = nullptr;
    QCheckBox *m_voidUnpaid = nullptr;
    QCheckBox *m_returnBooks = nullptr;
};

} // namespace fin
