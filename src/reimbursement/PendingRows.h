#pragma once

#include "PaymentDesk.h"

#include <QStringList>

namespace fin {

// The cells of a pending list's row (1-based row number): number, ticks, the
// form's columns as the method's list shows them, and the hidden keys.
QStringList pendingRowCells(PayMethod method, int row, const PendingForm &form);

} // namespace fin
