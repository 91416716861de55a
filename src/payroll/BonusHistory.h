#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace fin {

// One posted payout as the paid list shows it.
struct BonusPayoutRow
{
    QString number;
    QDate date;
    QString handler;
    QString method;
};

// One bonus sheet paid by a payout, with its amounts and funding source.
struct BonusPaidSheetRow
{
    QString number;
    QString title;
    QString department; // name of the issuing department
    QDate date;
    // The stored amounts; one that cannot be read marks its cell only.
    MoneySum total;
    QString headCount;
    QString item;    // name of the pay item, empty when unknown
    QString funding; // 经费渠道
    MoneySum quota;
    MoneySum base;
    QString taxation;
    QDate approved;  // invalid when Null
    QString account; // name of the ledger account, empty when unknown
};

// One line of a bonus sheet; category and identity card come from the staff
// record and are empty without one.
struct BonusSheetLineRow
{
    QString department; // 部门编号 部门名称
    QString post;       // 岗位编号 岗位名称
    QString employee;
    QString name;
    MoneySum amount; // as stored; a value that cannot be read marks the line
    QString category;
    QString idCard;
};

// The funding source of a sheet from its budget flag, designated budget
// department and own-department flag; a Null flag counts as false.
QString bonusFundingSource(const QVariant &budget, const QVariant &budgetDepartment,
                           const QVariant &ownDepartment);

// The payouts posted so far, read back by payment date down to the sheet lines.
class BonusHistory
{
public:
    explicit BonusHistory(Database &db)
        : m_db(db)
    {}

    // Payouts paid from the first day to the last day, both whole, by date and
    // number. An invalid day lists nothing.
    std::vector<BonusPayoutRow> payouts(const QDate &first, const QDate &last);
    // The sheets of a payout whose issuing department is known, by number.
    std::vector<BonusPaidSheetRow> sheets(const QString &payout);
    // The lines of one sheet (staff columns left empty).
    std::vector<BonusSheetLineRow> names(const QString &sheet);
    // Every line of the sheets with the employee's staff record, one row per
    // line, by sheet and line.
    std::vector<BonusSheetLineRow> roster(const QStringList &sheets);

private:
    Database &m_db;
};

} // namespace fin
