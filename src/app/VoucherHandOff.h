#pragma once

#include "Session.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace fin {

// Where reimbursement payment and voucher printing meet without including each
// other: each registers the window the other opens, at start-up (main.cpp).

// What the payment voucher window is asked to show.
struct PaymentVoucherRequest
{
    // "报销支付确认" (from the payment window's tabs) or "支付确认清单" (one form of
    // a payment slip).
    QString mode;
    // The tab's payment method, "现金", "支票支付" or "网上银行"; empty in the
    // slip mode.
    QString method;
    // 报销单表.报销单ID of the forms to print, in the order the caller lists them.
    QList<qint64> formIds;
};

using PaymentVoucherOpener =
    std::function<void(Session &, const PaymentVoucherRequest &, QWidget *parent)>;
// Opens an expense line's attachments (报销单明细 line id) read-only.
using AttachmentReviewOpener = std::function<void(Session &, qint64 lineId, QWidget *parent)>;

void setPaymentVoucherOpener(PaymentVoucherOpener opener);
void setAttachmentReviewOpener(AttachmentReviewOpener opener);

// Open the registered window; false when none is registered.
bool openPaymentVoucher(Session &session, const PaymentVoucherRequest &request, QWidget *parent);
bool openAttachmentReview(Session &session, qint64 lineId, QWidget *parent);

} // namespace fin
