/*
 * Registers the 票据入库 window under its title, built by a factory that gets the session and the
 * parent widget.
 */
#include "receipts/stockin/StockInWindows.h"

#include "receipts/stockin/StockInWindow.h"

namespace fin {

void registerStockInWindows(WindowRegistry &registry)
{
    registry.add(QStringLiteral("票据入库"),
                 {[](Session &s, QWidget *parent) { return new StockInWindow(s, parent); }, true});
}

} // namespace fin
