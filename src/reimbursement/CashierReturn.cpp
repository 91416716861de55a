/*
 * Returns a pending form to its claimant within one posting that first rechecks the cashier's
 * payment right.
 */
#include "CashierReturn.h"

namespace fin {

bool returnForm(Database &db, const CashierContext &cashier, qint64 formId, const QString &reason,
                const QDate &today)
{
    bool changed = false;
    runPosting(db, [&] {
        requirePaymentRight(db, cashier);
        // Only an unpaid, unslipped, unreturned form matches, so exactly one changed row means the
        // return took.
        changed = db.execute(
                      QStringLiteral("UPDATE 报销单表 SET 出纳退回 = 1, 出纳退回原因 = ?, 出纳 = ?,"
                                     " 出纳退回日期 = ? WHERE 报销单ID = ?"
                                     " AND 财务支付确认日期 IS NULL AND 报销支付单编号 IS NULL"
                                     " AND 出纳退回 = 0"),
                      {reason, cashier.userName, today, formId}) == 1;
    });
    return changed;
}

} // namespace fin
