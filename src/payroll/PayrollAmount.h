#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QVariant>

#include <QString>

#include <QStringList>

#include <array>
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

// What a payment pays one employee (and, on the bonus list, one name), per
// kind of its rows (the bonus list has one kind, the salary lists 入卡 and
// 现金): how many sheet lines its rows add up and their sum in whole cents,
// each line in cents as its sheet shows it.
struct PaidFigures
{
    static constexpr std::size_t MaxKinds = 2;
    // The first kind's figures for one card (the salary card parts).
    struct Card
    {
        QString card;
        qint64 lines = 0;
        qint64 cents = 0;
    };
    QString employee;
    QString name;
    std::array<qint64, MaxKinds> lines{};
    std::array<qint64, MaxKinds> cents{};
    // Lines whose stored amount the desk cannot read (the server's side only).
    qint64 unreadable = 0;
    // Where the first kind goes by card (SheetFigures::byCard): its lines and
    // cents per card, ordered by card, one entry a card; the kind's own
    // figures are their sums.
    std::vector<Card> cards;

    // Adds lines and cents of the first kind paid to card.
    void addCard(const QString &card, qint64 cardLines, qint64 cardCents);
};

// The server's own figures of the sheets a payment pays, for
// requireSameFigures: one grouped statement over the sheets' lines, one row per
// employee (and name, when byName), ordered as the list's rows are, with the
// columns: employee, name (anything when not byName), the group's lines, its
// lines whose amount cannot be read, the lines of the whole statement (the
// same on every row: SUM(COUNT(*)) OVER ()), then for each kind its lines and
// its sum of SqlDialect::wholeCents.
struct SheetFigures
{
    QString sheetKind;   // "奖金单" or "工资单"
    QStringList sheets;  // the sheets paid
    QStringList kinds;   // each kind's name: "奖金明细", or "入卡" and "现金"
    bool byName = false; // groups are employee and name, else employee
    // Column 1 is a card: the statement gives a row per employee and card (an
    // employee's rows one after another), the first kind's lines and sum
    // being that card's, the other kinds' summed over the employee's rows.
    bool byCard = false;
    QString sql;
    QVariantList params;
    // For a refusal only: the ticked sheets holding the employee's lines now
    // (sheetsHolding).
    std::function<QStringList(const QString &employee)> sheetsOf;
    // For a refusal only: the name shown for an employee the list has no row of.
    std::function<QString(const QString &employee)> nameOf;
};

// For SheetFigures::sheetsOf: the sheets among sheets whose lines in table
// (sheet number in sheetColumn) belong to an employee (a NULL number as an
// empty one), in their order.
std::function<QStringList(const QString &employee)> sheetsHolding(Database &db,
                                                                  const QString &table,
                                                                  const QString &sheetColumn,
                                                                  const QStringList &sheets);

// Throws ListNotWholeSheets unless paid, what a payment pays per employee,
// is what the server counts and sums per employee and kind inside the posting
// (the order of paid need not be the statement's; it is fastest when it is).
// The refusal names the first employee that differs, the sheets holding the
// employee's lines and both figures, and asks to refresh the list. A grouped
// read whose groups hold fewer lines than the statement counted is told as
// requireEveryLineRead tells it.
void requireSameFigures(Database &db, const SheetFigures &stored,
                        const std::vector<PaidFigures> &paid);

// Throws ListNotWholeSheets unless read, the number of lines just read from
// the sheets, is counted, the server's own count of them (a single value: an
// answer cut off reads as no value, never as a smaller one). A read ended
// short without an error (the link broke, a lock wait ran out while its rows
// arrived) is told so, even when an earlier read of the list ended at the
// same line.
void requireEveryLineRead(const QString &sheetKind, const QStringList &sheets,
                          const QVariant &counted, qsizetype read);

} // namespace fin
