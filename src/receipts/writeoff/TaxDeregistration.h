#pragma once

#include "WriteOff.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace fin {

// A written-off, returned book not yet deregistered, with its latest
// requisition and the remark of its latest write-off.
struct DeregistrationCandidate
{
    qint64 bookId = 0;
    QString bookNumber;
    QString typeCode;
    QString typeName; // the code when the type has no row
    QString firstNumber;
    QString lastNumber;
    QString copies; // 份数 as stored
    QDate stockInDate;
    QDate requisitionDate;
    QString departmentName; // the code when the department has no row
    QString recipientName;  // the code when the recipient has no staff row
    QDate returnDate;
    QDate writeOffDate;
    QString remark;
};

struct DeregistrationRequest
{
    QString number;       // as typed
    qint64 serial = 0;    // the serial the number was proposed from
    QDate date;           // 税务注销日期
    QString remark;       // empty: none
    QString operatorCode; // UserCode
    QDate today;
    QStringList books;
};

struct DeregistrationResult
{
    enum Status {
        Posted,
        NumberTaken, // a record with the number exists
        BookChanged  // a book is no longer written off and underegistered
    } status = Posted;
    QString bookNumber; // the book that stopped the posting
    QString message;
    int books = 0;
};

// One deregistration record as its records list shows it.
struct DeregistrationRecordRow
{
    QString number;
    QDate date;
    QString operatorName; // the code when the operator has no staff row
    QString books;        // 注销数量 as stored
};

struct DeregistrationRecordLine
{
    QString typeName; // the type code when the type has no row
    QString bookNumber;
    QDate stockInDate;
    QString firstNumber;
    QString lastNumber;
    QString copies; // 注销份数 as stored
};

// The tax deregistration of written-off, returned books, and its records.
class TaxDeregistration
{
public:
    explicit TaxDeregistration(Database &db)
        : m_db(db)
    {}

    // "code name" of every receipt type, by code.
    QStringList typeEntries();
    // Books in state '核销' without 税务注销日期 whose latest requisition line
    // (greatest 领用日期) was returned and written off, and that have a
    // write-off line; one row per book, by type and book number. typeCode
    // empty for every type.
    std::vector<DeregistrationCandidate> candidates(const QString &typeCode = {});
    PrefixedNumber proposeNumber();
    // Posts in one transaction: the header (注销数量 = the lines written), per
    // book its 税务注销日期 and a line with its 份数. Refused, nothing is written.
    DeregistrationResult post(const DeregistrationRequest &request);

    // Records dated from the first to the last day (whole days), by number.
    std::vector<DeregistrationRecordRow> records(const QDate &from, const QDate &to);
    std::vector<DeregistrationRecordLine> recordLines(const QString &number);

private:
    Database &m_db;
};

} // namespace fin
