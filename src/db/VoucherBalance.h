#pragma once

#include "platform/rules/Money.h"

#include <QString>
#include <QVariant>

namespace fin {

// An income voucher's kind, as 收入凭证.转帐 tells it.
enum class IncomeVoucherKind { Collection, Transfer };

// The debit and credit sums of one voucher's lines, as they are sent (each line
// in whole cents) and as they are stored. A voucher goes to the package only
// when both balance: debits 100.005 + 100.005 against a credit of 200.01 send
// 200.02 against 200.01, and a debit of 100.004 against a credit of 100 sends
// 100.00 against 100.00 over books that do not balance. No cent is moved to
// make them balance: such a voucher is refused by name.
class VoucherBalance
{
public:
    // Adds one line's stored amounts (NULL is none). Throws AmountError as
    // Money::fromVariant does, its text naming the column ("借方金额“abc”不是
    // 有效的数字"), with nothing added.
    void add(const QVariant &debit, const QVariant &credit);

    Money debitInCents() const { return m_debitInCents; }
    Money creditInCents() const { return m_creditInCents; }
    // Empty when the voucher balances; else "按分计借贷不平：借方合计 200.01，
    // 贷方合计 200.02", or, where the sums in cents meet, "借贷不平：借方合计
    // 100.004，贷方合计 100.00", naming the amounts as stored.
    QString imbalance() const;
    // Why the upload refuses the voucher's lines, empty when it sends them: a
    // transfer voucher is sent line by line and must balance (imbalance()); a
    // collection voucher's debit line is made from its credits, so one is held
    // to its stored debit only where it stores one: where some line's 借方金额
    // is not zero (a zero and a NULL alike store none; sibling programs write
    // either on a credit line). The audit's 同意 asks the same before it
    // approves a voucher.
    QString uploadImbalance(IncomeVoucherKind kind) const;

private:
    Money m_debitInCents;
    Money m_creditInCents;
    Money m_debit;
    Money m_credit;
    bool m_storesDebit = false;
};

} // namespace fin
