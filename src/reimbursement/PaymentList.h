// The reads of the reimbursement payment list (报销支付清单): claimants, paid cash and online
// forms.
#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace fin {

// A claimant of a department: one entry per post ("工号 姓名").
struct Claimant
{
    QString code;
    QString name;
    QString text() const { return code + QLatin1Char(' ') + name; }
};
std::vector<Claimant> departmentClaimants(Database &db, const QString &department);

// A paid cash form of the payment list.
struct PaidCashForm
{
    QString voucherNo;
    MoneySum amount; // Σ 金额 of its lines in cents (0 without lines)
    QString maker;
    QDate formDate;
    QString summary; // 摘要 of its first line
    QDate paidDate;
    QString claimant;
    QString card;
};

// A paid online form of the payment list.
struct PaidOnlineForm
{
    QString voucherNo;
    QString payee;
    MoneySum amount; // Σ 金额 of its lines in cents; count() 0: the form has no lines
    QString maker;
    QString contracts; // contract numbers of its lines' attachments, "A,B"
    QDate paidDate;
};

// Approved, not voided, paid forms of the department dated from..to (both days
// included), oldest first: cash forms of one claimant (by name), online forms.
std::vector<PaidCashForm> paidCashForms(Database &db, const QString &department,
                                        const QString &claimant, const QDate &from,
                                        const QDate &to);
std::vector<PaidOnlineForm> paidOnlineForms(Database &db, const QString &department,
                                            const QDate &from, const QDate &to);

} // namespace fin
