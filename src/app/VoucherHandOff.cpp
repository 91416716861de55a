/*
 * Holds the two registered openers in function-local statics built on first use. The set functions
 * replace them, and the open functions call one only when it holds a target, returning whether
 * anything was called.
 */
#include "VoucherHandOff.h"

namespace fin {

namespace {

PaymentVoucherOpener &paymentVoucherOpener()
{
    static PaymentVoucherOpener opener;
    return opener;
}

AttachmentReviewOpener &attachmentReviewOpener()
{
    static AttachmentReviewOpener opener;
    return opener;
}

} // namespace

void setPaymentVoucherOpener(PaymentVoucherOpener opener)
{
    paymentVoucherOpener() = std::move(opener);
}

void setAttachmentReviewOpener(AttachmentReviewOpener opener)
{
    attachmentReviewOpener() = std::move(opener);
}

bool openPaymentVoucher(Session &session, const PaymentVoucherRequest &request, QWidget *parent)
{
    // Calling an empty std::function would throw std::bad_function_call, so an unregistered window
    // gives false instead.
    if (!paymentVoucherOpener()) {
        return false;
    }
    paymentVoucherOpener()(session, request, parent);
    return true;
}

bool openAttachmentReview(Session &session, qint64 lineId, QWidget *parent)
{
    if (!attachmentReviewOpener()) {
        return false;
    }
    attachmentReviewOpener()(session, lineId, parent);
    return true;
}

} // namespace fin
