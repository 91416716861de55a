#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Puts the income voucher audit and account sealing windows under their menu
// entries 收入凭证审核 and 封帐及解封.
void registerVoucherAuditWindows(WindowRegistry &registry);

} // namespace fin
