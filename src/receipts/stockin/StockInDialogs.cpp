// Placeholder until the batch dialog and the detail window land: both say so.
#include "receipts/stockin/StockInDialogs.h"

namespace fin {

bool openBatchStockInDialog(Session &session, int, QWidget *)
{
    session.prompter().message(QStringLiteral("批量生成票据尚未提供"));
    return false;
}

void showReceiptBookDetail(Session &session, const QString &, QWidget *)
{
    session.prompter().message(QStringLiteral("票据详细尚未提供"));
}

} // namespace fin
