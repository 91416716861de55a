/*
 * Sums a voucher's lines in two ways at once, each line rounded to cents and as stored, and
 * remembers whether any debit was not zero. imbalance compares the cent sums first, then the
 * stored sums. uploadImbalance skips that check for a collection voucher that stores no debit.
 */
#include "VoucherBalance.h"

namespace fin {

void VoucherBalance::add(const QVariant &debit, const QVariant &credit)
{
    // Named by its column: "借方金额“abc”不是有效的数字".
    const auto read = [](const QVariant &stored, const QString &side) {
        try {
            return Money::fromVariant(stored);
        } catch (const AmountError &e) {
            throw AmountError(side + e.text());
        }
    };
    const Money d = read(debit, QStringLiteral("借方"));
    const Money c = read(credit, QStringLiteral("贷方"));
    // All four sums are computed into locals and assigned only afterwards, so a throw part way
    // leaves the balance unchanged.
    const Money debitInCents = m_debitInCents + d.roundedToCents();
    const Money creditInCents = m_creditInCents + c.roundedToCents();
    const Money debitStored = m_debit + d;
    const Money creditStored = m_credit + c;
    m_debitInCents = debitInCents;
    m_creditInCents = creditInCents;
    m_debit = debitStored;
    m_credit = creditStored;
    // Once any line stores a non-zero debit, this flag stays true.
    m_storesDebit = m_storesDebit || !d.isZero();
}

QString VoucherBalance::imbalance() const
{
    // Cents are compared first: debits of 100.005 + 100.005 against a credit of 200.01 give 200.02
    // against 200.01, and the voucher is refused here.
    if (m_debitInCents != m_creditInCents) {
        return QStringLiteral("按分计借贷不平：借方合计 %1，贷方合计 %2")
            .arg(m_debitInCents.toText(), m_creditInCents.toText());
    }
    if (m_debit != m_credit) {
        return QStringLiteral("借贷不平：借方合计 %1，贷方合计 %2")
            .arg(m_debit.toNamedText(), m_credit.toNamedText());
    }
    return {};
}

QString VoucherBalance::uploadImbalance(IncomeVoucherKind kind) const
{
    if (kind == IncomeVoucherKind::Collection && !m_storesDebit) {
        return {};
    }
    return imbalance();
}

} // namespace fin
