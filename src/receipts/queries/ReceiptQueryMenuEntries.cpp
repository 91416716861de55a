/*
 * Registers the four receipt query windows with the window registry, each under its menu entry
 * name, through the registry's add template keyed on the window type.
 */
#include "ReceiptQueryMenuEntries.h"

#include "DepartmentHoldingsWindow.h"
#include "HeldBooksWindow.h"
#include "ReceiptLookupWindow.h"
#include "StockStatisticsWindow.h"

namespace fin {

void registerReceiptQueryWindows(WindowRegistry &registry)
{
    registry.add<HeldBooksWindow>(QStringLiteral("管理处现有票据查询"));
    registry.add<ReceiptLookupWindow>(QStringLiteral("票据使用情况"));
    registry.add<StockStatisticsWindow>(QStringLiteral("票据库存情况统计"));
    registry.add<DepartmentHoldingsWindow>(QStringLiteral("部门票据领用汇总"));
}

} // namespace fin
