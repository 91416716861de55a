#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "platform/rules/TextRules.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace fin {

// One posted write-off as the records list shows it. A department or operator
// without a name row shows its code.
struct WriteOffRecordRow
{
    QString number;
    QDate date;
    QString departmentCode;
    QString departmentName; // the code when the department has no row
    QString operatorCode;
    QString operatorName; // the code when the operator has no staff row
    QString books;        // 核销数量 as stored
    Money issuedAmount;   // 开票金额
};

// One book of a write-off record.
struct WriteOffRecordLine
{
    QString typeName; // the type code when the type has no row
    QString bookNumber;
    QDate stockInDate;
    QString firstNumber;
    QString lastNumber;
    QString copies;        // 核销份数
    QString issued;        // 开票份数
    QString voided;        // 作废份数
    QString unused;        // 未用份数
    QString unpaid;        // 预开份数
    QVariant unpaidAmount; // 预开金额合计, may be Null
    QVariant issuedAmount; // 开票金额合计, may be Null
};

// Text of a line's amount: two decimals, "0" when the amount is Null.
QString lineAmountText(const QVariant &amount);

// Reads posted write-offs; writes nothing.
class WriteOffRecords
{
public:
    explicit WriteOffRecords(Database &db)
        : m_db(db)
    {}

    // The group's records dated from the first day to the last day (the whole
    // day), of one department or of all (empty code), by number.
    std::vector<WriteOffRecordRow> list(int groupId, const QString &departmentCode,
                                        const QDate &from, const QDate &to);
    // One record by its number.
    std::optional<WriteOffRecordRow> find(const QString &number);
    // The books of a record, by book number.
    std::vector<WriteOffRecordLine> lines(const QString &number);

private:
    Database &m_db;
};

} // namespace fin
