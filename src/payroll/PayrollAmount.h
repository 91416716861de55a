#pragma once

#include "platform/rules/Money.h"

#include <QVariant>

#include <QString>

#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fin {

// The amount a payment line stores for a row of a payroll list: the row's sum
// in cents. Throws AmountError, ending in "本次支付没有保存", when the sum cannot
// be read (with refusal, the row's own text naming sheet and employee; empty
// for what followed by the sum's refusal), when the amount is below zero or
// when a money column cannot hold it exactly (naming what, say "员工 1001 张三
// 的奖金合计"). An amount of zero is paid.
Money paidAmount(const MoneySum &sum, const QString &refusal, const QString &what);
// The same with what made only for a refusal (a long list pays many rows).
Money paidAmount(const MoneySum &sum, const QString &refusal, const std::function<QString()> &what);

// What a row of a payroll list pays, as the list shows it and its line stores
// it: the row's sum in cents; nullopt when the sum cannot be read or the
// amount is below zero (the row is shown marked, left out of the list's
// total, and its payment refused by paidAmount).
std::optional<Money> payableAmount(const MoneySum &sum);

// What a list shows for a row's sum: the amount in cents as "#0.00"; "有误："
// and the value as stored when it cannot be read, or "有误：" and the amount
// when it is below zero.
QString listedPayAmount(const MoneySum &sum);

// A row's refusal: the sheet holding the value that cannot be read, the
// employee, and what the sum says of that value.
QString unreadableRowText(const QString &sheetKind, const QString &sheet, const QString &employee,
                          const QString &name, const MoneySum &sum);

// What a payment list holds, or what the sheets it pays hold: its rows (or
// lines) counted by kind ("入卡", "现金"; an empty kind for one count), and the
// sum of their amounts each in cents, as the list shows and the payment stores
// them (a row whose amount cannot be read marks the sum).
struct ListFigures
{
    std::vector<std::pair<QString, qsizetype>> counts;
    MoneySum total;

    // Adds a row's amount in cents.
    void addRow(const MoneySum &amount) { total.add(amount.inCents()); }
    // "入卡 3 行、现金 2 行，共 2300.00 元".
    QString text() const;
};

// A payment whose list is not every line of the sheets it marks paid: the list
// was read short (the link to the database broke while its rows arrived) or a
// sheet changed since. Nothing was paid or marked.
class ListNotWholeSheets : public std::runtime_error
{
public:
    explicit ListNotWholeSheets(const QString &text)
        : std::runtime_error(text.toStdString())
    {}
};

// Throws ListNotWholeSheets unless paid, the list a payment pays, counts as
// many rows of each kind as stored, the same list made again from the sheets
// inside the posting, and sums the same in cents (a sum that cannot be read is
// never the same). The text names the sheets (sheetKind "工资单" or "奖金单")
// and both figures.
void requireWholeSheets(const QString &sheetKind, const QStringList &sheets,
                        const ListFigures &stored, const ListFigures &paid);

// Throws ListNotWholeSheets unless read, the number of lines just read from
// the sheets, is counted, the server's own count of them (a single value: an
// answer cut off reads as no value, never as a smaller one). A read ended
// short without an error (the link broke, a lock wait ran out while its rows
// arrived) is told so, even when an earlier read of the list ended at the
// same line.
void requireEveryLineRead(const QString &sheetKind, const QStringList &sheets,
                          const QVariant &counted, qsizetype read);

} // namespace fin
