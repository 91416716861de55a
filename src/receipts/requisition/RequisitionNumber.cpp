/*
 * Takes the next free requisition record number, "PL-" plus the serial as eight digits. The serial
 * is raised one at a time until no record in 票据领用记录 already has that number.
 */
#include "RequisitionNumber.h"

#include "platform/RecordNumbers.h"

namespace fin {

TakenRequisitionNumber takeRequisitionNumber(Database &db)
{
    qint64 serial = nextSerial(db, QStringLiteral("票据领用记录"), QStringLiteral("流水号"));
    QString number = formatRecordNumber(QStringLiteral("PL-"), QString(), serial, 8);
    while (db.exists(QStringLiteral("SELECT 1 FROM 票据领用记录 WHERE 票据领用记录编号 = ?"),
                     {number})) {
        ++serial;
        number = formatRecordNumber(QStringLiteral("PL-"), QString(), serial, 8);
    }
    return {number, serial};
}

} // namespace fin
