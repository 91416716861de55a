#pragma once

#include "platform/db/Database.h"

namespace fin::test {

// Takes the demo's receipt books away with everything that hangs on them
// (receipts, requisitions, income vouchers, billing lines), for tests whose
// premise is a group or machine that no book names yet.
inline void clearReceiptBooks(Database &db)
{
    for (const char *table :
         {"票据开票数据", "收入凭证", "票据领用清单", "票据领用记录", "票据", "票据入库单"}) {
        db.execute(QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
    }
}

} // namespace fin::test
