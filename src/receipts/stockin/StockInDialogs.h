#pragma once

#include "app/Session.h"

#include <QString>
#include <QWidget>

namespace fin {

// The two modal dialogs the stock-in window opens (and the write-off windows
// open the detail too).

// The batch stock-in dialog for the group with this 管理人ID, with the receipt
// type of that code chosen (none for an empty code). Returns true when a batch
// was saved (the caller then refreshes its list).
bool openBatchStockInDialog(Session &session, int groupId, const QString &typeCode,
                            QWidget *parent);

// The detail window of one receipt book, shown modally.
void showReceiptBookDetail(Session &session, const QString &bookNumber, QWidget *parent);

} // namespace fin
