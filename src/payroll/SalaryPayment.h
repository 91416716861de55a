#pragma once

#include "payroll/PayrollAmount.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace fin {

// One employee's line on a salary sheet, as the payment lists read it. The
// amounts are as stored: a value that cannot be read marks what it pays.
struct SalaryLine
{
    QString employee;
    QString name;
    MoneySum netPay;
    MoneySum cardAmount;             // 入卡金额; no value when Null
    std::optional<bool> wholeToCard; // 全部入卡; none when Null
    QString card;
    QString sheet; // the sheet the line stands on
};

// What a line pays to the card and in cash, each in whole cents as the sheet
// shows the line's amounts. A line with no card part (none shown) adds no card
// row; a cash part of 0 adds nothing to the cash list. A card amount that
// cannot be read marks both parts (the split is unknown).
struct LineSplit
{
    std::optional<MoneySum> card;
    MoneySum cash;
};
LineSplit splitLine(const SalaryLine &line);

struct CardRow
{
    QString employee;
    QString name;
    QString card;
    MoneySum amount;
    // As shown: "0.00" ("有误：" and the amount when below zero), or a stored
    // payment's amount as stored.
    QString amountText;
    qint64 id = 0; // the stored line's ID, 0 before posting
    // Why the row cannot be paid, naming the sheet and the employee: an amount
    // that cannot be read, or a line whose card part exceeds its net pay (the
    // row is then marked and left out of the total); empty when it can be paid.
    QString refusal;
};

struct CashRow
{
    QString employee;
    QString name;
    MoneySum amount;
    QString amountText;
    qint64 id = 0;
    QString refusal;
};

// The card list and the cash list of a payment, without their total rows.
struct SalaryLists
{
    std::vector<CardRow> card;
    std::vector<CashRow> cash;

    // The rows' amounts in cents, as paid; rows that cannot be paid (an amount
    // that cannot be read or is below zero) are left out.
    MoneySum cardTotal() const;
    MoneySum cashTotal() const;
};

// Merges lines that come grouped by employee: a card part joins the last card
// row when employee and card are the same, else starts a row; cash parts are
// summed per run of one employee. Each part is a line's amount in whole cents
// as its sheet shows it (splitLine): a row pays the sum of what its sheets
// show, and the card and cash rows together the net pay shown on them.
SalaryLists mergeLines(const std::vector<SalaryLine> &lines);

// "YYYYMM-" and the serial with at least eight digits.
QString salaryPaymentNumber(const QDate &day, qint64 serial);

// A node of the sheet tree or the payment tree: key without its "G", and text.
struct PayrollNode
{
    QString number;
    QString text;
};

// A posted salary payment: its number, the payment tree's node and the IDs the
// database gave the card and cash lines, in list order.
struct PostedSalaryPayment
{
    QString number;
    PayrollNode node;
    std::vector<qint64> cardIds;
    std::vector<qint64> cashIds;
};

// A sheet that another desk paid, or that is no longer approved, between the
// loading of the tree and the posting.
class SheetNotPayable : public std::runtime_error
{
public:
    explicit SheetNotPayable(const QString &sheet);
    QString sheet() const { return m_sheet; }

private:
    QString m_sheet;
};

// A line of a sheet whose employee has no staff record: the lists leave it out,
// so paying the sheet would mark a salary paid that nobody paid.
class SheetLineWithoutStaff : public std::runtime_error
{
public:
    SheetLineWithoutStaff(const QString &sheet, const QString &employee);
};

// The user's post lacks the special right 工资支付.
class NoSalaryRight : public std::runtime_error
{
public:
    NoSalaryRight();
};

// Reads and posts salary payments.
class SalaryPayments
{
public:
    explicit SalaryPayments(Database &db)
        : m_db(db)
    {}

    bool hasSpecialRight(const QString &deptCode, const QString &postCode);
    // Approved sheets finance has not paid, in the database's order.
    std::vector<PayrollNode> unpaidSheets();
    // Payments created in today's year.
    std::vector<PayrollNode> paymentsOfYear(const QDate &today);
    // The lines of the sheets, grouped by employee (sheet number order within);
    // a stored amount that cannot be read marks its line only.
    std::vector<SalaryLine> sheetLines(const QStringList &sheets);
    SalaryLists buildLists(const QStringList &sheets) { return mergeLines(sheetLines(sheets)); }

    // Stores the payment of lists built from sheets and marks the sheets paid,
    // all in one transaction. A row whose amount cannot be read, or whose
    // amount a money column cannot hold exactly, throws AmountError naming it
    // before anything is written. Throws NoSalaryRight, SheetLineWithoutStaff,
    // SheetNotPayable, ListNotWholeSheets (an employee whose card or cash rows
    // are not the lines and the sum in cents the server finds for that
    // employee and kind on the sheets as they stand) or DbError; then nothing
    // is written.
    PostedSalaryPayment post(const SalaryLists &lists, const QStringList &sheets,
                             const QString &userName, const QString &deptCode,
                             const QString &postCode, const QDate &today);

    // A stored payment's lines, in ID order, amounts as stored (one that cannot
    // be read marks its row).
    SalaryLists storedPayment(const QString &number);

    static QString paymentNodeText(const QString &number, const QDate &created, const QDate &paid);

private:
    Database &m_db;
};

} // namespace fin
