#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace fin {

// Batch stock-in: a run of receipt books of one receipt type, numbered from the
// first receipt number, the copies per book and the number of books.

// How the books of a batch are numbered after the prefix.
enum class BatchNumberRule {
    Serial,       // a running serial from a first value, written with a number pattern
    FirstReceipt, // the book's first receipt number
};

// The highest receipt number a batch may reach.
constexpr qint64 MaxBatchReceiptNumber = 2147483647;

// The numbers of a checked batch; book i (1-based) of books.
struct BatchNumbers
{
    BatchNumberRule rule = BatchNumberRule::Serial;
    QString prefix;         // put before every book number
    qint64 firstSerial = 1; // serial rule: the number of the first book
    QString serialPattern;  // serial rule: '0' places, zero-filled
    qint64 copies = 0;      // receipts per book
    qint64 firstReceipt = 0;
    int width = 1; // receipt numbers are zero-filled to this many digits
    qint64 books = 0;
};

struct BatchBook
{
    QString number; // 入库单编号
    QString first;  // 起始编号
    QString last;   // 终止编号
    qint64 firstValue = 0;
    qint64 lastValue = 0;
};

// Book i (1 .. books) of a batch: its number and receipt range.
BatchBook batchBook(const BatchNumbers &numbers, qint64 i);

// What the dialog's boxes hold, as typed.
struct BatchEntries
{
    bool typeChosen = false;
    bool taxControlledType = false;
    bool machineChosen = false; // a machine, not "[无]"
    std::optional<BatchNumberRule> rule;
    QString prefix;        // 票据本编号字
    QString firstSerial;   // 票据本起始编号
    QString serialPattern; // 格式
    QString copies;        // 每本份数
    QString firstReceipt;  // 票据起始号码
    QString books;         // 本数
    QString lastReceipt;   // 票据终止号码
};

// The box a failed check sends the focus to.
enum class BatchField { None, Type, Copies, FirstReceipt, LastReceipt, Books, Machine };

struct BatchCheckFailure
{
    QString text;
    bool titled = true; // information icon and the program's title; else a plain box
    BatchField focus = BatchField::None;
};

struct BatchCheck
{
    std::optional<BatchCheckFailure> failure;
    BatchNumbers numbers; // filled when the check passed
};

// The checks of the dialog that need no database, in the order the clerk sees
// them; the first failure is returned.
BatchCheck checkBatchEntries(const BatchEntries &entries);

// The last receipt number of the last book, proposed when the number of books
// is typed: books x copies + first - 1, zero-filled to the width of the first
// number (at most 77). None when the first number is blank (the box is left
// alone); empty when the figures cannot be read.
std::optional<QString> proposeBatchLastReceipt(const QString &firstReceipt, const QString &copies,
                                               const QString &books);

// The message that lists book numbers already taken.
QString existingNumbersMessage(const QStringList &numbers);

// One batch to write.
struct BatchStockIn
{
    int groupId = 0;
    QString postCode; // the post posting it; must be an active stock-in member
    QString typeCode;
    QString machine; // empty: none
    QDate date;
    Money faceValue;
    BatchNumbers numbers;
};

enum class BatchOutcome { Saved, NumbersExist, NotMember, NeedsMachine };

struct BatchResult
{
    BatchOutcome outcome = BatchOutcome::Saved;
    QStringList existing; // NumbersExist: the numbers already taken
};

class BatchStockInBooks
{
public:
    // Receipts go to the server in parts of receiptsPerPart, so a very long
    // batch is never held in memory whole; all parts belong to the one posting.
    explicit BatchStockInBooks(Database &db, qsizetype receiptsPerPart = 20000)
        : m_db(db)
        , m_receiptsPerPart(receiptsPerPart)
    {}

    // The first serial proposed: the value of the greatest book number plus 1.
    QString proposedFirstSerial();
    // The batch's book numbers that exist already, checked in statements of at
    // most 500 numbers.
    QStringList existingBookNumbers(const BatchNumbers &numbers);

    // Writes the books and their receipts in one posting. Inside it, the post's
    // active stock-in membership of the group, the machine of a tax-controlled
    // type and the book numbers are checked again; a refusal writes nothing.
    // progress gets the number of books written so far.
    BatchResult post(const BatchStockIn &batch,
                     const std::function<void(qint64)> &progress = nullptr);

private:
    bool typeIsTaxControlled(const QString &typeCode);

    Database &m_db;
    qsizetype m_receiptsPerPart;
};

} // namespace fin
