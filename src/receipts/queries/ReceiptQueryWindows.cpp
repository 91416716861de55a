/*
 * Registers the same four receipt query windows under their entry names. Each entry pairs a
 * factory lambda, which builds the window for a session and parent, with the flag true.
 */
#include "ReceiptQueryWindows.h"

#include "DepartmentHoldingsWindow.h"
#include "HeldBooksWindow.h"
#include "ReceiptLookupWindow.h"
#include "StockStatisticsWindow.h"

namespace fin {

void registerReceiptQueryWindows(WindowRegistry &registry)
{
    registry.add(
        QStringLiteral("管理处现有票据查询"),
        {[](Session &s, QWidget *parent) { return new HeldBooksWindow(s, parent); }, true});
    registry.add(
        QStringLiteral("票据使用情况"),
        {[](Session &s, QWidget *parent) { return new ReceiptLookupWindow(s, parent); }, true});
    registry.add(
        QStringLiteral("票据库存情况统计"),
        {[](Session &s, QWidget *parent) { return new StockStatisticsWindow(s, parent); }, true});
    registry.add(
        QStringLiteral("部门票据领用汇总"),
        {[](Session &s, QWidget *parent) { return new DepartmentHoldingsWindow(s, parent); },
         true});
}

} // namespace fin
