#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the payroll windows under their menu entries 薪资支付确认 and 奖金财务处理.
void registerPayrollWindows(WindowRegistry &registry);

} // namespace fin
