#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace fin {

// One seal as the sealing window lists it. Name and sealer name are empty when
// the department or employee has no row (a seal by the maintenance log-in).
struct AccountSealRow
{
    qint64 id = 0;
    QString departmentCode;
    QString departmentName;
    QString date; // 封帐日期 as stored, "yyyy-MM-dd"
    QString sealerName;
    QString sealer; // 封帐人: the employee number, or "超级用户"

    // The department as the list shows it: its name, or its code without one.
    QString departmentText() const
    {
        return departmentName.isEmpty() ? departmentCode : departmentName;
    }
    // The sealer as the list shows it: the name, or the number without one.
    QString sealerText() const { return sealerName.isEmpty() ? sealer : sealerName; }
    // The department as the question before lifting the seal names it: "code name".
    QString departmentTitle() const
    {
        return (departmentCode + QLatin1Char(' ') + departmentName).trimmed();
    }
};

// Seals of department accounts (封帐): at most one per department and date.
class AccountSeals
{
public:
    explicit AccountSeals(Database &db)
        : m_db(db)
    {}

    // The seals of the department and of every department that has any parent
    // link to it, newest date first.
    std::vector<AccountSealRow> list(const QString &departmentCode);

    // Seals each department at the date in one transaction; a department sealed
    // at that date already, also by another desk meanwhile, is skipped. Returns
    // how many seals were added.
    int seal(const QStringList &departmentCodes, const QDate &date, const QString &userCode);

    // Deletes one seal; false when it was gone already.
    bool unseal(qint64 sealId);

private:
    Database &m_db;
};

} // namespace fin
