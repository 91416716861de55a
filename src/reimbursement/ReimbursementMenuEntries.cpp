/*
 * Wires the reimbursement windows into the menu: the attachment opener is set first, then the
 * registry ties each menu title to its window type.
 */
#include "ReimbursementMenuEntries.h"

#include "AttachmentWindow.h"
#include "PaymentListWindow.h"
#include "PaymentWindow.h"
#include "SlipBrowserWindow.h"
#include "app/VoucherHandOff.h"
#include "app/WindowRegistry.h"

namespace fin {

void registerReimbursementWindows(WindowRegistry &registry)
{
    setAttachmentReviewOpener(openLineAttachments);
    registry.add<PaymentWindow>(QStringLiteral("报销支付确认"));
    registry.add<SlipBrowserWindow>(QStringLiteral("支付确认清单查询和打印"));
    registry.add<PaymentListWindow>(QStringLiteral("报销支付清单"));
}

} // namespace fin
