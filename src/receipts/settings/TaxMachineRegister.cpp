/*
 * Reads and writes the tax-control machine table 票据税控机, joined with the department table 职能部门new
 * for lists and lookups. Every method works only through the shared database reference, so results
 * reflect what is stored at the moment of the call. Numbers are trimmed on every write path, so
 * create, update, remove and the date setters match the same stored key. Start and stop dates are
 * written only through their own setters, never by create or update, and the stop date is checked
 * against the stored start date inside one transaction.
 */
#include "TaxMachineRegister.h"

namespace fin {

namespace {

// A box's text as stored: trimmed, and an empty text rather than Null when blank.
QString boxText(const QString &text)
{
    // QString().trimmed() is still a null string, so a blank or null box text is replaced by the
    // empty literal explicitly.
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("") : t;
}

} // namespace

bool machineValidOn(const TaxMachine &machine, const QDate &day)
{
    // Worked example: started on day 1 and stopped on day 10, the machine is valid on days 1 to 9
    // but not on day 10; an invalid start date makes it valid on no day.
    return machine.startDate.isValid() && machine.startDate <= day &&
           (!machine.stopDate.isValid() || machine.stopDate > day);
}

QStringList TaxMachineRegister::machineNumbers(bool includeStopped)
{
    // Ordering by the dialect's length of the number first and the number second puts equal-length
    // numbers in text order and shorter ones before longer ones.
    const QString len = m_db.dialect().length(QStringLiteral("t.税控机编号"));
    // The inner join drops any machine whose 使用单位 has no department row, stopped or not.
    RowCursor q =
        m_db.query(QStringLiteral("SELECT t.税控机编号 FROM 票据税控机 t"
                                  " INNER JOIN 职能部门new d ON t.使用单位 = d.职能部门编号") +
                   (includeStopped ? QString() : QStringLiteral(" WHERE t.终止日期 IS NULL")) +
                   QStringLiteral(" ORDER BY ") + len + QStringLiteral(", t.税控机编号"));
    // Only the 终止日期 column is tested, so with includeStopped false a machine whose stop date lies
    // in the future is left out as well.
    QStringList out;
    while (q.next()) {
        out << variantToText(q.value(0));
    }
    return out;
}

std::optional<TaxMachine> TaxMachineRegister::find(const QString &number)
{
    // Because of the inner join, a machine row whose department is missing is reported as not
    // found.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT t.税控机编号, t.使用单位, d.职能部门名称, t.对应票据类型, t.税控码,"
                       " t.税务登记号, t.开户银行, t.银行帐号, t.启用日期, t.终止日期"
                       " FROM 票据税控机 t INNER JOIN 职能部门new d ON t.使用单位 = d.职能部门编号"
                       " WHERE t.税控机编号 = ?"),
        {number});
    // Only the first row is read; no row gives nullopt.
    if (!q.next()) {
        return std::nullopt;
    }
    TaxMachine m;
    m.number = variantToText(q.value(0));
    m.departmentCode = variantToText(q.value(1));
    m.departmentName = variantToText(q.value(2));
    m.receiptType = variantToText(q.value(3));
    m.taxCode = variantToText(q.value(4));
    m.taxRegistration = variantToText(q.value(5));
    m.bank = variantToText(q.value(6));
    m.bankAccount = variantToText(q.value(7));
    m.startDate = variantToDate(q.value(8));
    m.stopDate = variantToDate(q.value(9));
    return m;
}

QStringList TaxMachineRegister::receiptTypeEntries()
{
    // Each entry is the code and the name joined by one space, ordered like machine numbers.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT 票据类型代号, 票据类型 FROM 票据类型 ORDER BY ") +
        m_db.dialect().length(QStringLiteral("票据类型代号")) + QStringLiteral(", 票据类型代号"));
    QStringList out;
    while (q.next()) {
        out << variantToText(q.value(0)) + QLatin1Char(' ') + variantToText(q.value(1));
    }
    return out;
}

TaxMachineRegister::SaveResult TaxMachineRegister::create(const TaxMachine &machine)
{
    // The trimmed number is the key for both the existence check and the insert.
    const QString number = machine.number.trimmed();
    try {
        // The check and the insert share one transaction; the early Duplicate return leaves
        // without commit.
        Transaction tx(m_db);
        if (m_db.exists(QStringLiteral("SELECT 1 FROM 票据税控机 WHERE 税控机编号 = ?"),
                        {number})) {
            return SaveResult::Duplicate;
        }
        // No date columns are listed, so a new machine has neither a start nor a stop date; the
        // number and department code are bound as given, the text fields through boxText.
        m_db.execute(
            QStringLiteral("INSERT INTO 票据税控机 (税控机编号, 对应票据类型, 使用单位, 税控码,"
                           " 税务登记号, 开户银行, 银行帐号) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {number, boxText(machine.receiptType), machine.departmentCode, boxText(machine.taxCode),
             boxText(machine.taxRegistration), boxText(machine.bank),
             boxText(machine.bankAccount)});
        tx.commit();
    } catch (const DbError &e) {
        // A unique violation from the insert is reported as Duplicate, the same as the check
        // above.
        if (e.isUniqueViolation()) {
            return SaveResult::Duplicate; // another desk took the number meanwhile
        }
        // Any other database error goes on to the caller.
        throw;
    }
    return SaveResult::Saved;
}

TaxMachineRegister::SaveResult TaxMachineRegister::update(const TaxMachine &machine)
{
    // A single statement without a transaction; zero changed rows means no machine had that
    // trimmed number, and Duplicate is never returned here.
    const int changed = m_db.execute(
        QStringLiteral(
            "UPDATE 票据税控机 SET 使用单位 = ?, 对应票据类型 = ?, 税控码 = ?, 税务登记号 = ?,"
            " 开户银行 = ?, 银行帐号 = ? WHERE 税控机编号 = ?"),
        {machine.departmentCode, machine.receiptType, boxText(machine.taxCode),
         boxText(machine.taxRegistration), boxText(machine.bank), boxText(machine.bankAccount),
         machine.number.trimmed()});
    return changed > 0 ? SaveResult::Saved : SaveResult::NotFound;
}

TaxMachineRegister::DeleteResult TaxMachineRegister::remove(const QString &number)
{
    const QString n = number.trimmed();
    // InUse is decided before anything is deleted, and the early return leaves without commit.
    Transaction tx(m_db);
    if (m_db.exists(QStringLiteral("SELECT 1 FROM 票据入库单 WHERE 税控机编号 = ?"), {n})) {
        return DeleteResult::InUse;
    }
    const int deleted =
        m_db.execute(QStringLiteral("DELETE FROM 票据税控机 WHERE 税控机编号 = ?"), {n});
    tx.commit();
    // Zero deleted rows, for a number that no stock-in row names, gives NotFound.
    return deleted > 0 ? DeleteResult::Deleted : DeleteResult::NotFound;
}

TaxMachineRegister::DateResult TaxMachineRegister::setStartDate(const QString &number,
                                                                const QString &departmentCode,
                                                                const QDate &date)
{
    // Both number and department must match, so a machine stored under another department gives
    // NotFound; the stop date is not consulted.
    const int changed = m_db.execute(
        QStringLiteral("UPDATE 票据税控机 SET 启用日期 = ? WHERE 税控机编号 = ? AND 使用单位 = ?"),
        {date, number.trimmed(), departmentCode});
    return changed > 0 ? DateResult::Written : DateResult::NotFound;
}

TaxMachineRegister::DateResult TaxMachineRegister::setStopDate(const QString &number,
                                                               const QString &departmentCode,
                                                               const QDate &date)
{
    // The read of the start date and the write of the stop date share this transaction.
    Transaction tx(m_db);
    QDate start;
    {
        // Let go of before the change below.
        RowCursor q = m_db.query(
            QStringLiteral("SELECT 启用日期 FROM 票据税控机 WHERE 税控机编号 = ? AND 使用单位 = ?"),
            {number.trimmed(), departmentCode});
        if (!q.next()) {
            return DateResult::NotFound;
        }
        start = variantToDate(q.value(0));
    }
    // A null start date is read as an invalid date, and stopping is refused.
    if (!start.isValid()) {
        return DateResult::NotStarted;
    }
    // A stop date equal to the start date is accepted; by machineValidOn such a machine is then
    // valid on no day at all.
    if (date < start) {
        return DateResult::StopBeforeStart;
    }
    // An existing stop date is overwritten by the new one.
    m_db.execute(
        QStringLiteral("UPDATE 票据税控机 SET 终止日期 = ? WHERE 税控机编号 = ? AND 使用单位 = ?"),
        {date, number.trimmed(), departmentCode});
    tx.commit();
    return DateResult::Written;
}

} // namespace fin
