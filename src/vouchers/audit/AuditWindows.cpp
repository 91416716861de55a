/*
 * Adds the audit and sealing windows to the registry under their menu texts, each with a factory
 * building it for a session and parent.
 */
#include "AuditWindows.h"

#include "AuditWindow.h"
#include "SealingWindow.h"

namespace fin {

void registerVoucherAuditWindows(WindowRegistry &registry)
{
    registry.add(QStringLiteral("收入凭证审核"),
                 {[](Session &s, QWidget *parent) { return new AuditWindow(s, parent); }, true});
    registry.add(QStringLiteral("封帐及解封"),
                 {[](Session &s, QWidget *parent) { return new SealingWindow(s, parent); }, true});
}

} // namespace fin
