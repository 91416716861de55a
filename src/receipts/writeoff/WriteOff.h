#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fin {

// A receipt-manager group the post may write off for.
struct WriteOffGroup
{
    int id = 0;
    QString name;
};

// One department a group serves.
struct ManagedDepartment
{
    QString code;
    QString name;
};

// The receipt counts of one book, by the receipts' state.
struct BookCounts
{
    int issued = 0;     // 开票日期 set, not voided (pre-issued ones included)
    int voided = 0;     // 作废日期 set
    int unused = 0;     // neither issued nor voided
    int unpaid = 0;     // issued, not voided, 预开 = 1 and 收款日期 empty
    int writtenOff = 0; // 核销日期 set
    // Each receipt's amount in whole cents, added by the desk: one that cannot
    // be read marks the book ("有误：" and the value) and is refused when
    // written off.
    MoneySum issuedAmount;
    MoneySum unpaidAmount;
};

// One open requisition line of a department's requisitioned book, with the
// counts of the book's receipts.
struct WriteOffBookRow
{
    qint64 lineId = 0; // 票据领用清单.ID
    QString bookNumber;
    QString typeCode;
    QString typeName;
    QDate requisitionDate;
    QString firstNumber;
    QString lastNumber;
    QString copies; // 份数 as stored; empty when Null
    BookCounts counts;
    int approved = 0; // receipts whose income voucher is approved

    // Pre-issued receipts not paid yet: the book is written off only with them
    // voided.
    bool holdsUnpaid() const { return counts.unpaid > 0; }
};

// The counts and amounts of the books together, as the write-off window totals
// the books ticked: each book's amounts in whole cents, as its row shows them.
BookCounts totalOf(const std::vector<WriteOffBookRow> &books);

// A record number: a prefix (字) and a serial written with five digits at least.
struct PrefixedNumber
{
    QString prefix;
    qint64 serial = 1;
    QString text() const;
};

// The next number of a record table (票据核销记录 or 票据税务注销记录): the
// prefix groups are taken in order (an empty 字 first), the first group gives
// its prefix and its greatest 流水号 + 1; with no record at all, defaultPrefix
// and serial 1. table is a name from our code.
PrefixedNumber proposeRecordNumber(Database &db, const QString &table,
                                   const QString &defaultPrefix);

struct WriteOffOptions
{
    bool voidBlanks = false;  // 剩余票据做作废处理
    bool voidUnpaid = false;  // 未收款票据做作废处理
    bool returnBooks = false; // 做归还处理
};

struct WriteOffBook
{
    qint64 lineId = 0;
    QString bookNumber;
};

struct WriteOffRequest
{
    int groupId = 0;
    QString postCode;     // the post whose right is checked again
    QString operatorCode; // UserCode
    QString departmentCode;
    QDate date;
    WriteOffOptions options;
    QString reason;
    PrefixedNumber number; // the proposed number; raised while taken
    std::vector<WriteOffBook> books;
};

struct WriteOffResult
{
    enum Status {
        Posted,
        NoRight,        // the post no longer holds the write-off right for the group
        UnpaidReceipts, // a book holds unpaid pre-issued receipts and they are not voided
        BookChanged     // a book is no longer requisitioned on that open line
    } status = Posted;
    PrefixedNumber number; // the number used
    QString bookNumber;    // the book that stopped the posting
    QString message;       // what to tell the user when not posted
};

// The write-off of a receipt-manager group's books: the lists of the write-off
// window and the posting.
class ReceiptWriteOff
{
public:
    explicit ReceiptWriteOff(Database &db)
        : m_db(db)
    {}

    // Groups in which the post holds the write-off right with a current
    // membership (结束日期 empty), each once, by name.
    std::vector<WriteOffGroup> groups(const QString &postCode);
    // Names of the receipt types (and custom formats kept as types) the group
    // handles, each once, shorter codes first.
    QStringList typeNames(int groupId);
    // The group's departments by code; a non-empty nameFilter keeps those whose
    // name contains it (taken as plain text).
    std::vector<ManagedDepartment> departments(int groupId, const QString &nameFilter = {});

    // The department's open requisition lines of the group's books in state
    // '领用' (归还日期 and 核销日期 empty), with each book's counts; typeName
    // empty for every type; usedUpOnly keeps books without unused receipts.
    std::vector<WriteOffBookRow> books(int groupId, const QString &departmentCode,
                                       const QString &typeName = {}, bool usedUpOnly = false);
    // The counts of one book's receipts.
    BookCounts countBook(const QString &bookNumber);

    PrefixedNumber proposeNumber(const QString &defaultPrefix);

    // Posts the write-off in one transaction: the header with totals of the lines
    // written, per book the voiding asked for, the stamp on its issued receipts,
    // its requisition line and state, and its line. Nothing is written when it is
    // refused or fails.
    WriteOffResult post(const WriteOffRequest &request);

private:
    Database &m_db;
};

// The number a write-off line covers: issued and voided receipts, and the
// unused ones when they are voided now.
int writtenOffCopies(const BookCounts &counts, bool voidBlanks);

} // namespace fin
