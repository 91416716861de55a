#include "PendingRows.h"
#include "report/GridTick.h"

namespace fin {

namespace {

const QString kUntick = QStringLiteral("□");
const QString kView = QStringLiteral("…");

// Column 9's text: the cash list with two decimals, the others as a plain number.
QString totalText(PayMethod m, Money total)
{
    return m == PayMethod::Cash ? total.toText() : total.roundedToCents().toPlainText();
}

// "2024-06-15", written directly (long lists hold many).
QString dayText(const QDate &day)
{
    if (!day.isValid() || day.year() < 1000 || day.year() > 9999) {
        return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    char text[10];
    const int y = day.year(), m = day.month(), d = day.day();
    text[0] = char('0' + y / 1000);
    text[1] = char('0' + y / 100 % 10);
    text[2] = char('0' + y / 10 % 10);
    text[3] = char('0' + y % 10);
    text[4] = '-';
    text[5] = char('0' + m / 10);
    text[6] = char('0' + m % 10);
    text[7] = '-';
    text[8] = char('0' + d / 10);
    text[9] = char('0' + d % 10);
    return QString::fromLatin1(text, 10);
}

} // namespace

QString payMarkText(PayMethod method, bool ticked)
{
    return ticked ? TickMark : (method == PayMethod::Cheque ? QString() : kUntick);
}

QString printMarkText(bool ticked)
{
    return ticked ? TickMark : kUntick;
}

QStringList pendingRowCells(PayMethod m, int row, const PendingForm &f)
{
    QStringList cells;
    cells.reserve(19);
    cells << QString::number(row) << payMarkText(m, false) << printMarkText(false) << f.voucherNo
          << f.summary << dayText(f.formDate) << dayText(f.approvalDate);
    if (f.marked) {
        cells << f.marked->amount << f.marked->tax << f.marked->total;
    } else {
        cells << f.amount.toText() << f.tax.toText() << totalText(m, f.total());
    }
    cells << f.department() << f.payee();
    if (m == PayMethod::Cash) {
        cells << f.bank() << f.cardKind() << f.account();
    } else if (m == PayMethod::Online) {
        cells << f.bank() << f.account();
    }
    cells << kView << f.number << f.type() << QString::number(f.id);
    return cells;
}

namespace {

// The length of amount.toText(): its whole units' digits, the point and two
// decimals, and a minus sign below zero, all as rounded to cents.
qsizetype centsTextSize(Money amount)
{
    const qint64 units = amount.roundedToCents().units();
    qsizetype size = units < 0 ? 5 : 4; // "0.00", "-0.00"
    for (quint64 whole = (units < 0 ? 0 - quint64(units) : quint64(units)) / 10000; whole >= 10;
         whole /= 10) {
        ++size;
    }
    return size;
}

} // namespace

LongestAmountRows longestAmountRows(PayMethod m, const PendingList &forms)
{
    LongestAmountRows rows;
    qsizetype amount = 0, tax = 0, total = 0;
    const auto offer = [](qsizetype size, int row, qsizetype &longest, int &longestRow) {
        if (size > longest) {
            longest = size;
            longestRow = row;
        }
    };
    for (size_t i = 0; i < forms.size(); ++i) {
        const PendingList::Amounts f = forms.amounts(i);
        const int row = static_cast<int>(i) + 1;
        if (f.marked) {
            offer(f.marked->amount.size(), row, amount, rows.amount);
            offer(f.marked->tax.size(), row, tax, rows.tax);
            offer(f.marked->total.size(), row, total, rows.total);
            continue;
        }
        offer(centsTextSize(f.amount), row, amount, rows.amount);
        offer(centsTextSize(f.tax), row, tax, rows.tax);
        const Money sum = forms.total(i);
        // The cash list shows two decimals; the others a plain number, never
        // longer than with two: written only where it may be the longest.
        const qsizetype most = centsTextSize(sum);
        if (m == PayMethod::Cash) {
            offer(most, row, total, rows.total);
        } else if (most > total) {
            offer(totalText(m, sum).size(), row, total, rows.total);
        }
    }
    return rows;
}

namespace {

// 合计金额 beside a 金额 and a 税额: the two as shown, each in cents, added, as
// the list shows a form's total and the payment pays it; "有误：" where either
// cannot be read or the sum leaves the range.
QString shownTotal(const MoneySum &amount, const MoneySum &tax)
{
    MoneySum total;
    if (amount.isReadable() && tax.isReadable() && total.addRead(amount.value().roundedToCents()) &&
        total.addRead(tax.value().roundedToCents())) {
        return total.text();
    }
    total = amount;
    total.add(tax);
    return total.text();
}

} // namespace

std::vector<QStringList> formDetailRows(const PendingForm &form, const std::vector<FormLine> &lines)
{
    std::vector<QStringList> rows;
    rows.reserve(lines.size() + 1);
    const QString day = dayText(form.formDate);
    // Blank for a NULL amount; a line or total that cannot be read shows "有误：".
    // The total row adds the cents its rows show.
    const auto shown = [](const MoneySum &sum) { return sum.count() ? sum.text() : QString(); };
    MoneySum amount, tax;
    int n = 0;
    for (const FormLine &l : lines) {
        amount.add(l.amount.inCents());
        tax.add(l.tax.inCents());
        rows.push_back({QString::number(++n), form.department(), form.payee(), day, l.summary,
                        shown(l.amount), shown(l.tax), shownTotal(l.amount, l.tax),
                        QStringLiteral("附件"), QString::number(l.id)});
    }
    rows.push_back({QString(), QStringLiteral("合计"), QString(), QString(), QString(),
                    amount.text(), tax.text(), shownTotal(amount, tax), QString(), QString()});
    return rows;
}

} // namespace fin
