/*
 * Ties three menu titles to factories that build each window from the session and a parent widget.
 * Before that, it sets the opener the voucher windows call to show a line's attachments.
 */
#include "ReimbursementWindows.h"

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
    // Each entry is registered as a factory paired with true; what that flag means is decided by
    // WindowRegistry.
    registry.add(QStringLiteral("报销支付确认"),
                 {[](Session &s, QWidget *parent) { return new PaymentWindow(s, parent); }, true});
    registry.add(
        QStringLiteral("支付确认清单查询和打印"),
        {[](Session &s, QWidget *parent) { return new SlipBrowserWindow(s, parent); }, true});
    registry.add(
        QStringLiteral("报销支付清单"),
        {[](Session &s, QWidget *parent) { return new PaymentListWindow(s, parent); }, true});
}

} // namespace fin
