// The cashier's return (出纳退单) of a pending form to its claimant.
#pragma once

#include "PaymentPosting.h"

namespace fin {

// The cashier's return of a pending form with the reason, in one transaction
// after the post's 报销支付确认 right is checked again (NoPaymentRight); false
// when the form was paid or returned meanwhile (nothing written).
bool returnForm(Database &db, const CashierContext &cashier, qint64 formId, const QString &reason,
                const QDate &today);

} // namespace fin
