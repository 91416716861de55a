/*
 * Makes the stock-in window openable by registering it under 票据入库.
 */
#include "receipts/stockin/StockInMenuEntries.h"

#include "receipts/stockin/StockInWindow.h"

namespace fin {

void registerStockInWindows(WindowRegistry &registry)
{
    registry.add<StockInWindow>(QStringLiteral("票据入库"));
}

} // namespace fin
