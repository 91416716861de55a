#pragma once

#include "vouchers/layout/VoucherPage.h"

#include <QDate>
#include <QString>

namespace fin {

class Database;

// Kind 1: the department's name (carriage-return line-feed pairs removed);
// kind 2: the name of who held the post on date (the earliest 入岗日期 of
// several; a holder counts from the starting day to the leaving day, both
// included), or holds it now when date is invalid. Empty when nothing is found.
QString LookupDisplayName(Database &db, const QString &code, int kind, const QDate &date = {});

// What filling a payment page found besides the page itself.
struct PaymentFillResult
{
    bool formFound = false;
    // Expense lines counted in the totals but with no table row left above the
    // row of 合计(大写): the page cannot be printed while this is not 0.
    int linesNotShown = 0;
};

// Fills the payment voucher page of one reimbursement form (bound ID): header
// slotTexts, attachment icon, payee lines, expense lines, totals and the approval
// chain. Every query failure passes to the caller (DbError).
PaymentFillResult fillPaymentPage(Database &db, VoucherPage &page, qint64 formId);

// How many table rows the page has for expense lines: rows with both edges that
// lie above the row of 合计(大写) (every row with both edges without that slot).
int paymentTableRows(const VoucherLayout &layout);

} // namespace fin
