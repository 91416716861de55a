#pragma once

#include "payroll/PayrollAmount.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace fin {

// An approved, unpaid bonus sheet as the tree offers it.
struct BonusSheetNode
{
    QString number;
    QString text; // 编号 [标题]
};

// One employee's row of the payment list: the total over the ticked sheets and
// the card to pay to.
struct BonusRow
{
    QString employee;
    QString name;
    // The sum of the employee's lines, each in whole cents as its sheet shows
    // it; marked when a stored amount cannot be read (the list shows it as
    // stored, totals leave it out).
    MoneySum amount;
    QString bank;
    QString card;
    qint64 cardId = 0;   // the stored card shown, 0 when the employee has none
    QString storedCards; // every stored card as "银行;卡号", joined by "|"
    bool saved = false;  // bank and card are a stored card, unchanged
    // Why the row cannot be paid, naming the sheet that holds the value and
    // the employee; empty when amount can be read.
    QString refusal;
    // The sheets holding the employee's lines, in their order.
    QStringList sheets;
};

// A statement with its values, never SQL text with values in it.
struct BoundStatement
{
    QString sql;
    QVariantList params;
};

// A ticked sheet that was paid, sent back or withdrawn meanwhile.
class BonusSheetNotPayable : public std::runtime_error
{
public:
    explicit BonusSheetNotPayable(const QString &sheet);
    QString sheet() const { return m_sheet; }

private:
    QString m_sheet;
};

// A card number that is not digits once its blanks are dropped; nothing was
// paid or stored.
class BonusCardInvalid : public std::runtime_error
{
public:
    BonusCardInvalid(const BonusRow &row);
    QString employee() const { return m_employee; }
    QString card() const { return m_card; }

private:
    QString m_employee;
    QString m_card;
};

// The payout method that pays to the rows' cards.
inline const QString BonusPaidByCard = QStringLiteral("银行卡");

// The rows with their cards as a bank takes them: blanks (spaces, tabs, the
// wide space) dropped. A card that is then anything but digits throws
// BonusCardInvalid for the first such row; an empty card stays empty (the
// window asks for the missing ones).
std::vector<BonusRow> withCheckedCards(std::vector<BonusRow> rows);

// What a refusal of the row's total names: "奖金单 JJ-001、JJ-003 中员工 2002
// 马晓红 的奖金合计" (without the sheets when the row names none).
QString bonusTotalName(const BonusRow &row);

// Why a payout would refuse each row that it cannot pay (an amount that
// cannot be read, a total below zero or beyond what a money column holds),
// one text a row, naming sheets and employee, in the rows' order.
QStringList unpayableRows(const std::vector<BonusRow> &rows);

// "JF-", the year, "-" and the serial with at least eight digits.
QString bonusPayoutNumber(int year, qint64 serial);

// True when a row has no card number (blanks are none either): a payout by
// card is refused then.
bool anyCardMissing(const std::vector<BonusRow> &rows);
// True when a row's bank and card are not a stored card unchanged.
bool anyCardUnsaved(const std::vector<BonusRow> &rows);

// Whether a payout also stores the typed cards for the next payout.
enum class StoreCards { No, Yes };

// The statements that store the cards of rows not saved: an update of the
// stored card the row showed, or a new stored card when the employee has none;
// a few hundred cards to a statement.
std::vector<BoundStatement> cardSaveStatements(const std::vector<BonusRow> &rows);
// The same statements handed to run one at a time, each made just before it
// runs: a payout sends them without holding them all. values' texts borrow
// characters (BatchValue::setText) that last only while the statements are
// made, and the list is reused for the next statement: run that keeps them
// makes texts of its own, as cardSaveStatements does.
using StatementRunner =
    std::function<void(const QString &sql, const std::vector<BatchValue> &values)>;
void forEachCardSaveStatement(const std::vector<BonusRow> &rows, const StatementRunner &run);

class BonusPayments
{
public:
    explicit BonusPayments(Database &db)
        : m_db(db)
    {}

    std::vector<BonusSheetNode> unpaidSheets();
    // One row per employee number and name over the sheets, in that order, with
    // the lines' amounts each in whole cents, then added (what each sheet shows
    // is what is paid), the first stored card (ID order) and the list of all of
    // them. A stored amount that cannot be read marks its row only.
    std::vector<BonusRow> paymentList(const QStringList &sheets);

    // Stores the cards of the rows not saved (when asked to), the payout, its
    // sheets and lines, and stamps the sheets paid today, in one transaction.
    // A payout by card, or one that stores the cards, takes the cards as
    // withCheckedCards gives them. A row whose amount cannot be read, or whose
    // amount a money column cannot hold exactly, throws AmountError naming it
    // before anything is written. Throws BonusCardInvalid (before anything is
    // written), BonusSheetNotPayable, ListNotWholeSheets (a row whose lines
    // and sum in cents are not what the server counts and sums for that
    // employee and name on the sheets as they stand) or DbError; then nothing
    // is written.
    // Returns the payout number.
    QString post(const std::vector<BonusRow> &rows, const QStringList &sheets,
                 StoreCards storeCards, const QDate &payDate, const QString &handler,
                 const QString &method, const QDate &today);

private:
    Database &m_db;
};

} // namespace fin
