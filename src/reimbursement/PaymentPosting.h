// The cashier's postings of the payment window: the right to pay, paying forms under a new slip,
// numbering vouchers.
#pragma once

#include "PayMethod.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace fin {

// Who works at the desk: the post whose 报销支付确认 right is checked again in
// every posting, and the name stamped on slips and returns.
struct CashierContext
{
    QString userName;
    QString postCode;
    bool maintenanceUser = false;
};

// Raised when the post has lost the right to pay reimbursements.
class NoPaymentRight : public std::runtime_error
{
public:
    NoPaymentRight()
        : std::runtime_error("no payment right")
    {}
};

// Raised when a form to pay was paid, returned or changed by another desk since
// the list was filled; the posting was rolled back.
class FormNoLongerPending : public std::runtime_error
{
public:
    explicit FormNoLongerPending(QString formNumber)
        : std::runtime_error("form no longer pending")
        , m_formNumber(std::move(formNumber))
    {}
    const QString &formNumber() const { return m_formNumber; }

private:
    QString m_formNumber;
};

// Raised when a form's amount or tax, in whole cents, is no longer what the list
// showed when it was read (another program corrected its lines since); the
// posting was rolled back. text() names the form and both figures.
class FormChangedSinceListed : public std::runtime_error
{
public:
    FormChangedSinceListed(QString formNumber, QString text)
        : std::runtime_error("form changed since it was listed")
        , m_formNumber(std::move(formNumber))
        , m_text(std::move(text))
    {}
    const QString &formNumber() const { return m_formNumber; }
    const QString &text() const { return m_text; }

private:
    QString m_formNumber;
    QString m_text;
};

// Raised when a payment is asked for without a form; nothing was written.
class NoFormToPay : public std::runtime_error
{
public:
    NoFormToPay()
        : std::runtime_error("请先选择要支付的报销单")
    {}
};

// Checks the post's 报销支付确认 right (throws NoPaymentRight).
void requirePaymentRight(Database &db, const CashierContext &cashier);

// The slip number: "现金-2010-00012"; a longer serial keeps all its digits.
QString slipNumber(PayMethod method, int year, qint64 serial);
// The voucher number: "o" + yyyyMM + six-digit serial, never cut.
QString voucherNumber(const QDate &month, qint64 serial);

struct PostedSlip
{
    QString number;
    qint64 serial = 0;
    Money total;
    int lines = 0;
};

// A form to pay as the list showed it: its key, and its amount and tax (each the
// sum of its lines in whole cents; zero where the list marked it).
struct ListedForm
{
    qint64 id = 0;
    Money amount;
    Money tax;
    // Where set, the payee texts the row showed (empty when none stored): cash
    // 报销人, 发卡银行 and 银行卡号; cheque 对方单位名称; online 对方单位名称,
    // 对方银行 and 对方帐号. The form is paid to these or not at all.
    struct Payee
    {
        QString name;
        QString bank;
        QString account;
    };
    std::optional<Payee> payee;
};

// Pays the forms (in list order, a form given twice paid once) under one
// new slip dated paymentTime, in one transaction: the slip, one line per form, each form stamped
// with the slip and confirmation day (today), contract payment records of "合同付款" forms and the
// unpaid forms generated from the form's allocation sheet. A form that is no longer pending (or,
// for cash and online, has no voucher number) rolls the whole posting back with
// FormNoLongerPending. An empty formIds throws NoFormToPay; a form whose amounts do not fit, alone
// or summed, or whose total is below zero, throws AmountError naming it, and nothing is written. A
// text the method's bank file could not hold (the form's payee texts the line copies, its
// department's account and name) throws UnsafeBankText naming the form, the field and the character
// (line 0) before anything is written. A form whose amount or tax as stored, in
// whole cents, is not what the list showed throws FormChangedSinceListed naming
// it, and nothing is written: a form is paid only at the figures the cashier saw.
// So does one whose payee texts (ListedForm::payee, where given) are no longer
// as listed: it is paid only to the payee and account the cashier saw.
PostedSlip postPayment(Database &db, const CashierContext &cashier, PayMethod method,
                       const std::vector<ListedForm> &forms, const QDateTime &paymentTime,
                       const QDate &today);

struct NumberedForm
{
    qint64 id = 0;
    QString voucherNo;
    bool numberedHere = false; // false: another desk had numbered it meanwhile
};

// Gives voucher numbers to the forms (ids in list order) that have none, in one
// transaction; serials follow the greatest stored one, each number checked free.
// A form numbered meanwhile keeps its number (and is returned with it).
std::vector<NumberedForm> numberVouchers(Database &db, const CashierContext &cashier,
                                         const QList<qint64> &formIds, const QDate &today);

} // namespace fin
