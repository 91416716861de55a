#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the receipt administration windows under their menu entries:
// 票据管理人员设置, 税控机设置 and 票据簿共用设置.
void registerReceiptSettingsWindows(WindowRegistry &registry);

} // namespace fin
