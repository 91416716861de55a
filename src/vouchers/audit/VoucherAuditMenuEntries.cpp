/*
 * Registers the audit and sealing window types with the registry under their two menu titles.
 */
#include "VoucherAuditMenuEntries.h"

#include "AuditWindow.h"
#include "SealingWindow.h"

namespace fin {

void registerVoucherAuditWindows(WindowRegistry &registry)
{
    registry.add<AuditWindow>(QStringLiteral("收入凭证审核"));
    registry.add<SealingWindow>(QStringLiteral("封帐及解封"));
}

} // namespace fin
