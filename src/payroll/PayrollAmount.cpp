#include "payroll/PayrollAmount.h"

namespace fin {

Money paidAmount(const MoneySum &sum, const QString &refusal, const QString &what)
{
    return paidAmount(sum, refusal, [&what] { return what; });
}

Money paidAmount(const MoneySum &sum, const QString &refusal, const std::function<QString()> &what)
{
    // Made only for a refusal: a payout asks this of every row.
    const auto notSaved = [] { return QStringLiteral("，本次支付没有保存"); };
    if (!sum.isReadable()) {
        throw AmountError((refusal.isEmpty() ? what() + sum.refusal() : refusal) + notSaved());
    }
    const Money paid = sum.value().roundedToCents();
    if (paid < Money()) {
        throw AmountError(QStringLiteral("%1 %2 小于零，不能支付").arg(what(), paid.toText()) +
                          notSaved());
    }
    if (!paid.fitsColumn()) {
        throw AmountError(QStringLiteral("%1 %2 超过了数据库能准确保存的 %3 位有效数字")
                              .arg(what(), paid.toText())
                              .arg(Money::StoredDigits) +
                          notSaved());
    }
    return paid;
}

std::optional<Money> payableAmount(const MoneySum &sum)
{
    if (!sum.isReadable()) {
        return std::nullopt;
    }
    const Money paid = sum.value().roundedToCents();
    return paid < Money() ? std::nullopt : std::optional<Money>(paid);
}

QString listedPayAmount(const MoneySum &sum)
{
    return sum.isReadable() && sum.value().roundedToCents() < Money()
               ? QStringLiteral("有误：") + sum.text()
               : sum.text();
}

QString unreadableRowText(const QString &sheetKind, const QString &sheet, const QString &employee,
                          const QString &name, const MoneySum &sum)
{
    return QStringLiteral("%1 %2 中员工 %3 %4 的%5")
        .arg(sheetKind, sheet, employee, name, sum.refusal());
}

QString ListFigures::text() const
{
    QStringList parts;
    for (const auto &[kind, count] : counts) {
        parts << (kind.isEmpty() ? QString() : kind + QLatin1Char(' ')) +
                     QStringLiteral("%1 行").arg(count);
    }
    return parts.join(QStringLiteral("、")) + QStringLiteral("，共 %1 元").arg(total.text());
}

void requireWholeSheets(const QString &sheetKind, const QStringList &sheets,
                        const ListFigures &stored, const ListFigures &paid)
{
    const bool sameSum = stored.total.isReadable() && paid.total.isReadable() &&
                         stored.total.value() == paid.total.value();
    if (sameSum && stored.counts == paid.counts) {
        return;
    }
    throw ListNotWholeSheets(
        QStringLiteral("%1 %2 现有%3；本次支付清单是%4，与%1不符（读取%1时与数据库的连接可能"
                       "断开了，或%1已被改动）。本次支付没有保存，请重新选择%1后再支付。")
            .arg(sheetKind, sheets.join(QStringLiteral("、")), stored.text(), paid.text()));
}

void requireEveryLineRead(const QString &sheetKind, const QStringList &sheets,
                          const QVariant &counted, qsizetype read)
{
    const bool known = counted.isValid() && !counted.isNull();
    if (known && counted.toLongLong() == qint64(read)) {
        return;
    }
    throw ListNotWholeSheets(
        QStringLiteral("%1 %2 存有明细%3；本次读到的是 %4 行，与%1不符（读取%1时与数据库的连接"
                       "可能断开了，或%1正被改动）。本次支付没有保存，请重新选择%1后再支付。")
            .arg(sheetKind, sheets.join(QStringLiteral("、")),
                 known ? QStringLiteral(" %1 行").arg(counted.toLongLong())
                       : QStringLiteral("行数不明"))
            .arg(read));
}

} // namespace fin
