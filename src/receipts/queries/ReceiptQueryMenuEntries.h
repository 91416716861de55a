#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the four receipt query windows under their menu entries
// 管理处现有票据查询, 票据使用情况, 票据库存情况统计 and 部门票据领用汇总.
void registerReceiptQueryWindows(WindowRegistry &registry);

} // namespace fin
