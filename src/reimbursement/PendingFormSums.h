// The sums of a pending form's lines, added up as the list reads them.
#pragma once

#include "platform/base/LargePages.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace fin {

// The lines of one form, added up: in ten-thousandths while every amount is
// plain (plainAmount) and the sums fit, else as two MoneySums kept apart in
// FormSums (a long list holds one a form; few forms need them).
struct LineSums
{
    qint64 id = 0;
    qint64 amount = 0;
    qint64 tax = 0;
    qint32 lines = 0;
    qint32 marked = -1; // the MoneySums' place in FormSums, or -1
};

// The line sums of a list's forms, by form.
class FormSums
{
public:
    using List = std::vector<LineSums, LargePages<LineSums>>;

    // Starts the sums of the form id unless its line follows one of the same
    // form (true when started); ordered is cleared when a form's key is below
    // the one before it.
    bool startForm(qint64 id, bool &ordered)
    {
        if (!m_sums.empty() && m_sums.back().id == id) {
            return false;
        }
        ordered = ordered && (m_sums.empty() || m_sums.back().id < id);
        m_sums.push_back({id});
        return true;
    }

    // Adds a line's stored amount and tax to the last form started.
    void addLine(const ResultRow &row, int amountColumn, int taxColumn);

    // Sorts the forms by key, each form's runs of lines added together.
    void sortByKey();

    const List &list() const { return m_sums; }
    // The forms' sums, taken out; sumsOf still answers for them.
    List release() { return std::move(m_sums); }

    // The form's amount and tax as MoneySums.
    std::pair<MoneySum, MoneySum> sumsOf(const LineSums &s) const;

private:
    // From here on the form's sums are MoneySums, starting from what it had.
    void markSums(LineSums &s);

    List m_sums;
    std::vector<std::pair<MoneySum, MoneySum>> m_marked;
};

// Where each form's line sums stand among sums (sorted by key): the keys of a
// list are mostly one dense run, found by their place in it; scattered keys
// by a binary search.
class FormKeys
{
public:
    template<typename Sums, typename KeyOf> FormKeys(const Sums &sums, KeyOf keyOf)
    {
        if (sums.empty()) {
            return;
        }
        m_first = keyOf(sums.front());
        qint64 span = 0;
        if (!__builtin_sub_overflow(keyOf(sums.back()), m_first, &span) &&
            span < qint64(sums.size()) * 4 + 1024) {
            ++span;
            m_slots.assign(size_t(span), -1);
            for (size_t i = 0; i < sums.size(); ++i) {
                m_slots[size_t(keyOf(sums[i]) - m_first)] = qint32(i);
            }
            m_dense = true;
        }
    }

    // The sums of the form id, or null when it has no lines.
    template<typename Sums> const typename Sums::value_type *find(const Sums &sums, qint64 id) const
    {
        if (m_dense) {
            qint64 at = 0;
            if (__builtin_sub_overflow(id, m_first, &at) || at < 0 ||
                at >= qint64(m_slots.size()) || m_slots[size_t(at)] < 0) {
                return nullptr;
            }
            return &sums[size_t(m_slots[size_t(at)])];
        }
        const auto it = std::lower_bound(sums.begin(), sums.end(), id,
                                         [](const auto &s, qint64 key) { return s.id < key; });
        return it != sums.end() && it->id == id ? &*it : nullptr;
    }

private:
    qint64 m_first = 0;
    std::vector<qint32, LargePages<qint32>> m_slots;
    bool m_dense = false;
};

} // namespace fin
