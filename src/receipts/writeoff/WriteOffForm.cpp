#include "WriteOffForm.h"

#include "app/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace fin {

WriteOffForm::WriteOffForm(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame1"));

    auto *form = new QGridLayout(this);
    auto addBox = [&](int row, int col, const QString &label, QWidget *box) {
        form->addWidget(new QLabel(label, this), row, col * 2, Qt::AlignRight);
        form->addWidget(box, row, col * 2 + 1);
    };
    m_datePicker = newDateBox(this, QStringLiteral("DTPicker1"));
    addBox(0, 0, QStringLiteral("核销日期"), m_datePicker);
    // The totals follow the ticked books and the number is built from the
    // prefix and the serial; neither is typed.
    auto readOnlyBox = [&](int number) {
        auto *box = newControl<QLineEdit>(this, QStringLiteral("Text%1").arg(number));
        box->setReadOnly(true);
        box->setMinimumWidth(90);
        return box;
    };
    for (int i = 0; i < 7; ++i) {
        m_totalBoxes[i] = readOnlyBox(i + 1);
        m_totalBoxes[i]->setAlignment(Qt::AlignRight);
    }
    m_numberBox = readOnlyBox(8);
    const QString labels[] = {QStringLiteral("核销数量"),       QStringLiteral("开票数量合计"),
                              QStringLiteral("作废数量合计"),   QStringLiteral("未用数量合计"),
                              QStringLiteral("未收款数量合计"), QStringLiteral("开票金额合计"),
                              QStringLiteral("未收款金额合计")};
    for (int i = 0; i < 7; ++i) {
        addBox(i < 4 ? 0 : 1, i < 4 ? i + 1 : i - 4, labels[i], m_totalBoxes[i]);
    }
    m_reasonBox = newControl<QComboBox>(this, QStringLiteral("Combo2"));
    m_reasonBox->setEditable(true);
    m_reasonBox->addItems({QStringLiteral("已用完"), QStringLiteral("不再使用归还"),
                           QStringLiteral("审计"), QStringLiteral("部门撤销")});
    addBox(1, 3, QStringLiteral("核销原因"), m_reasonBox);
    addBox(1, 4, QStringLiteral("核销记录编号"), m_numberBox);
    m_voidBlanks =
        newControl<QCheckBox>(this, QStringLiteral("Check1"), QStringLiteral("剩余票据做作废处理"));
    m_voidUnpaid = newControl<QCheckBox>(this, QStringLiteral("Check2"),
                                         QStringLiteral("未收款票据做作废处理"));
    m_returnBooks =
        newControl<QCheckBox>(this, QStringLiteral("Check3"), QStringLiteral("做归还处理"));
    form->addWidget(m_voidBlanks, 2, 1, 1, 2);
    form->addWidget(m_voidUnpaid, 2, 3, 1, 2);
    form->addWidget(m_returnBooks, 2, 5, 1, 2);
}

QDate WriteOffForm::date() const
{
    return m_datePicker->date();
}

void WriteOffForm::setDate(const QDate &date)
{
    m_datePicker->setDate(date);
}

QString WriteOffForm::reason() const
{
    return m_reasonBox->currentText();
}

void WriteOffForm::setReason(const QString &reason)
{
    m_reasonBox->setCurrentText(reason);
}

WriteOffOptions WriteOffForm::options() const
{
    return {m_voidBlanks->isChecked(), m_voidUnpaid->isChecked(), m_returnBooks->isChecked()};
}

QString WriteOffForm::number() const
{
    return m_numberBox->text();
}

void WriteOffForm::setNumber(const QString &number)
{
    m_numberBox->setText(number);
}

void WriteOffForm::showTotals(int books, const BookCounts &sum)
{
    const QString texts[] = {QString::number(books),      QString::number(sum.issued),
                             QString::number(sum.voided), QString::number(sum.unused),
                             QString::number(sum.unpaid), sum.issuedAmount.text(),
                             sum.unpaidAmount.text()};
    for (size_t i = 0; i < m_totalBoxes.size(); ++i) {
        m_totalBoxes[i]->setText(texts[i]);
    }
}

void WriteOffForm::clearTotals()
{
    for (QLineEdit *box : m_totalBoxes) {
        box->clear();
    }
}

std::array<QString, 6> WriteOffForm::printedTotals() const
{
    return {m_totalBoxes[1]->text(), m_totalBoxes[2]->text(), m_totalBoxes[3]->text(),
            m_totalBoxes[5]->text(), m_totalBoxes[4]->text(), m_totalBoxes[6]->text()};
}

} // namespace fin
