#pragma once

#include "vouchers/layout/VoucherPage.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fin {

class Database;

// Kind 1: the department's name (carriage-return line-feed pairs removed);
// kind 2: the name of who held the post on date (the earliest 入岗日期 of
// several; a holder counts from the starting day to the leaving day, both
// included), or holds it now when date is invalid. Empty when nothing is found.
QString LookupDisplayName(Database &db, const QString &code, int kind, const QDate &date = {});

// One expense line of a reimbursement form (报销单明细), amounts in whole cents
// as printed, NULL as zero.
struct PaymentLine
{
    QString accountCode; // 科目代号
    QString summary;     // 摘要
    QString accountName; // 科目名称; empty for an account 财务科目 does not know
    Money amount;        // 金额
    Money tax;           // 税额
};

// What the payment voucher page of one reimbursement form shows, as read.
struct PaymentVoucherData
{
    bool formFound = false;
    // From 报销单表; empty (the date invalid) when the form is not found.
    QDate date;                 // 报销日期
    QString number;             // 凭证编号
    QString method;             // 付款方式: 现金 shows the claimant and card
    QString claimant;           // 报销人
    QString cardNumber;         // 银行卡号
    QString counterpartName;    // 对方单位名称
    QString counterpartAccount; // 对方帐号
    QString counterpartBank;    // 对方银行
    QString maker;              // 制单人
    QString department;         // the department's name, line breaks removed; empty when missing
    // The attachment sheets of all lines (none when no line has an attachment
    // record), and the expense line the icon opens: the lowest with sheets.
    std::optional<Money> sheets;
    qint64 iconLineId = 0;
    std::vector<PaymentLine> lines; // in ID order
    // The approval chain, highest step first, one "department holder" text a
    // step. Absent when it was not read: the page shows no approval line.
    std::optional<QStringList> approvals;
};

// What filling a payment page found besides the page itself.
struct PaymentFillResult
{
    bool formFound = false;
    // Expense lines counted in the totals but with no table row left above the
    // row of 合计(大写): the page cannot be printed while this is not 0.
    int linesNotShown = 0;
};

// The form (bound ID) with its department, attachment sheets and expense lines;
// approvals left absent. Every query failure passes to the caller (DbError).
PaymentVoucherData readPaymentForm(Database &db, qint64 formId);
// The form's approved steps, highest first, with the department's name and
// the post's holder on the step's date.
QStringList readApprovalChain(Database &db, qint64 formId);

// Fills the page from what was read: header slotTexts, attachment icon, payee
// lines, expense lines, totals and the approval chain. Reads nothing.
PaymentFillResult fillPaymentPage(VoucherPage &page, const PaymentVoucherData &data);
// Reads a form and fills the page. When the approval chain cannot be read the
// page shows the form without approval lines (never another form's) before the
// failure passes to the caller; any earlier failure leaves the page as it was.
PaymentFillResult fillPaymentPage(Database &db, VoucherPage &page, qint64 formId);

// How many table rows the page has for expense lines: rows with both edges that
// lie above the row of 合计(大写) (every row with both edges without that slot).
int paymentTableRows(const VoucherLayout &layout);

} // namespace fin
