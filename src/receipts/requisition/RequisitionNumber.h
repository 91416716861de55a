#pragma once

#include "platform/Database.h"

#include <QString>

namespace fin {

// A requisition record number taken inside the posting's transaction: "PL-"
// and the serial as eight digits, the serial MAX(流水号) + 1 of 票据领用记录,
// raised past numbers that are taken.
struct TakenRequisitionNumber
{
    QString number;
    qint64 serial = 0;
};

TakenRequisitionNumber takeRequisitionNumber(Database &db);

} // namespace fin
