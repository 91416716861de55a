/*
 * Registers the salary and bonus payment windows with the window registry, each under its menu
 * entry.
 */
#include "payroll/PayrollMenuEntries.h"

#include "payroll/BonusPaymentWindow.h"
#include "payroll/SalaryPaymentWindow.h"

namespace fin {

void registerPayrollWindows(WindowRegistry &registry)
{
    registry.add<SalaryPaymentWindow>(QStringLiteral("薪资支付确认"));
    registry.add<BonusPaymentWindow>(QStringLiteral("奖金财务处理"));
}

} // namespace fin
