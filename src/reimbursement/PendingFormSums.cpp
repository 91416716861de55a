/*
 * Adds up each form's line amounts and taxes as rows are read. A form keeps plain qint64 unit sums
 * until a line is not plain or a sum would leave Money's range; then markSums moves it to a pair
 * of MoneySums in m_marked, and later lines add there. addLine needs a form already started by
 * startForm. sortByKey merges forms whose lines came in separate runs, and sumsOf answers in
 * MoneySums for either kind.
 */
#include "PendingFormSums.h"

#include <limits>

namespace fin {

namespace {

// sum + amount into to, false when it would leave Money's range.
bool added(qint64 sum, Money amount, qint64 &to)
{
    // The smallest qint64 counts as outside Money's range, so it fails like an overflow.
    return !__builtin_add_overflow(sum, amount.units(), &to) &&
           to != std::numeric_limits<qint64>::min();
}

} // namespace

void FormSums::addLine(const ResultRow &row, int amountColumn, int taxColumn)
{
    // Each line's amount and tax in whole cents, as its row in the form's
    // detail shows them: the form's sums add those cents.
    LineSums &s = m_sums.back();
    ++s.lines;
    if (s.marked < 0) {
        const std::optional<Money> amount = plainAmount(row.stored(amountColumn));
        const std::optional<Money> tax = amount ? plainAmount(row.stored(taxColumn)) : std::nullopt;
        qint64 newAmount = 0;
        qint64 newTax = 0;
        // Both sums are written only when both additions fit. Otherwise markSums starts from the
        // sums before this line, so the line is added once, below.
        if (tax && added(s.amount, amount->roundedToCents(), newAmount) &&
            added(s.tax, tax->roundedToCents(), newTax)) {
            s.amount = newAmount;
            s.tax = newTax;
            return;
        }
        markSums(s);
    }
    auto &[amount, tax] = m_marked[size_t(s.marked)];
    const auto addInCents = [&row](MoneySum &sum, int column) {
        MoneySum line;
        addStoredAmount(line, row, column);
        sum.add(line.inCents());
    };
    addInCents(amount, amountColumn);
    addInCents(tax, taxColumn);
}

void FormSums::sortByKey()
{
    std::stable_sort(m_sums.begin(), m_sums.end(),
                     [](const LineSums &a, const LineSums &b) { return a.id < b.id; });
    List merged;
    for (const LineSums &s : m_sums) {
        if (merged.empty() || merged.back().id != s.id) {
            merged.push_back(s);
            continue;
        }
        LineSums &into = merged.back();
        into.lines += s.lines;
        qint64 amount = 0;
        qint64 tax = 0;
        if (into.marked < 0 && s.marked < 0 &&
            added(into.amount, Money::fromUnits(s.amount), amount) &&
            added(into.tax, Money::fromUnits(s.tax), tax)) {
            into.amount = amount;
            into.tax = tax;
            continue;
        }
        // If either side is marked, or a plain addition would not fit, the merged entry switches
        // to MoneySums and takes s's sums in whichever form s holds them.
        if (into.marked < 0) {
            markSums(into);
        }
        auto &[intoAmount, intoTax] = m_marked[size_t(into.marked)];
        const auto [amountOf, taxOf] = sumsOf(s);
        intoAmount.add(amountOf);
        intoTax.add(taxOf);
    }
    m_sums = std::move(merged);
}

std::pair<MoneySum, MoneySum> FormSums::sumsOf(const LineSums &s) const
{
    if (s.marked >= 0) {
        return m_marked[size_t(s.marked)];
    }
    std::pair<MoneySum, MoneySum> out;
    out.first.addRead(Money::fromUnits(s.amount));
    out.second.addRead(Money::fromUnits(s.tax));
    return out;
}

void FormSums::markSums(LineSums &s)
{
    m_marked.push_back(sumsOf(s));
    s.marked = qint32(m_marked.size() - 1);
}

} // namespace fin
