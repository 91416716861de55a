#pragma once

#include "app/WindowRegistry.h"

namespace fin {

// Registers the windows of income voucher audit and account sealing under
// their menu entries.
void registerVoucherAuditWindows(WindowRegistry &registry);

} // namespace fin
