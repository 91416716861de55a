#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace fin {

struct TaxMachine
{
    QString number;         // 税控机编号
    QString departmentCode; // 使用单位
    QString departmentName;
    QString receiptType; // 对应票据类型
    QString taxCode;     // 税控码
    QString taxRegistration;
    QString bank;
    QString bankAccount;
    QDate startDate; // 启用日期
    QDate stopDate;  // 终止日期
};

// A machine is valid on day when it was started on or before it and is not
// stopped on or before it.
bool machineValidOn(const TaxMachine &machine, const QDate &day);

// The register of tax-control machines.
class TaxMachineRegister
{
public:
    enum class SaveResult { Saved, Duplicate, NotFound };
    enum class DeleteResult { Deleted, NotFound, InUse };
    enum class DateResult { Written, NotFound, NotStarted, StopBeforeStart };

    explicit TaxMachineRegister(Database &db)
        : m_db(db)
    {}

    // Machine numbers of machines whose department exists, shorter numbers first
    // (1, 2, 10); stopped machines only when includeStopped.
    QStringList machineNumbers(bool includeStopped);
    std::optional<TaxMachine> find(const QString &number);
    // The receipt types offered for a machine, as "code name", by code length and code.
    QStringList receiptTypeEntries();

    // Adds a machine (number trimmed, dates empty); Duplicate when the number exists.
    SaveResult create(const TaxMachine &machine);
    // Writes department, type, codes and bank of the machine with that number; never
    // its number or dates.
    SaveResult update(const TaxMachine &machine);
    // Refuses a machine that a receipt book names.
    DeleteResult remove(const QString &number);
    // Writes the start date of the machine with that number and department.
    DateResult setStartDate(const QString &number, const QString &departmentCode,
                            const QDate &date);
    // Writes the stop date; refused before the start date or for a machine not started.
    DateResult setStopDate(const QString &number, const QString &departmentCode, const QDate &date);

private:
    Database &m_db;
};

} // namespace fin
