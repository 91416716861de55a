// The pending forms of a payment method, how the list is read, and a form's lines.
#pragma once

#include "PayMethod.h"
#include "PendingFormSums.h"
#include "platform/base/LargePages.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fin {

// The texts a pending form mostly shares with others of its list, held once
// for all the forms that share them.
struct PendingFormTexts
{
    QString type; // 报销单类型
    QString department;
    // Method's own columns: cash claimant, card bank, card kind, card number;
    // cheque payee; online payee, payee bank, payee account.
    QString payee;
    QString bank;
    QString cardKind;
    QString account;
};

// A form waiting for payment, as the pending lists show it.
struct PendingForm
{
    qint64 id = 0;
    QString number;    // 报销单编号
    QString voucherNo; // 凭证编号, empty when none
    QString summary;   // 摘要 of the first line
    QDate formDate;
    QDate approvalDate;
    Money amount; // Σ 金额 of its lines, each in whole cents
    Money tax;    // Σ 税额 of its lines, each in whole cents
    bool hasLines = false;
    // Empty texts when null.
    std::shared_ptr<const PendingFormTexts> texts;
    // Set when the form cannot be paid: the texts its row shows for 金额, 税额
    // and 合计金额. Where its amounts cannot be read (a stored sum beyond the
    // range, or amount and tax together) 金额 and 税额 show listedAmount's text
    // ("有误：" and the value as stored where one cannot be read) and 合计金额
    // "有误"; where its total to pay is below zero, 合计金额 shows "有误：" and
    // that total. The list's totals leave such a form out (amount and tax are
    // zero), and paying it is refused naming it.
    struct Marked
    {
        QString amount;
        QString tax;
        QString total;
    };
    std::shared_ptr<const Marked> marked;

    const QString &type() const { return shared().type; }
    const QString &department() const { return shared().department; }
    const QString &payee() const { return shared().payee; }
    const QString &bank() const { return shared().bank; }
    const QString &cardKind() const { return shared().cardKind; }
    const QString &account() const { return shared().account; }

    // 合计金额, what the form is paid: its amount and its tax as the list shows
    // them, each in whole cents.
    Money total() const { return amount.roundedToCents() + tax.roundedToCents(); }
    // Cash and online forms are paid only once their voucher is numbered; a
    // cheque is paid without one.
    bool needsVoucherBeforePayment(PayMethod method) const
    {
        return method != PayMethod::Cheque && voucherNo.isEmpty();
    }

private:
    const PendingFormTexts &shared() const
    {
        static const PendingFormTexts none;
        return texts ? *texts : none;
    }
};

// The pending forms of a method as the payment window lists them, by row
// (from 0). A long list (a million forms) is held by column, each form's own
// texts as the engine gave them in one block for the whole list, so that it
// takes about a third of the memory a PendingForm a row would: memory new to
// the program is faulted in page by page, and a newly opened window's first
// 刷新 writes all of it. A row's PendingForm is made when asked for.
class PendingList
{
public:
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    // The form of a row, its texts made.
    PendingForm operator[](size_t row) const;

    qint64 id(size_t row) const { return entry(row).id; }
    // PendingForm::total of the row's form, its texts not made.
    Money total(size_t row) const
    {
        const LineSums &e = entry(row);
        return Money::fromUnits(e.amount).roundedToCents() +
               Money::fromUnits(e.tax).roundedToCents();
    }
    // PendingForm::needsVoucherBeforePayment of the row's form.
    bool needsVoucherBeforePayment(size_t row, PayMethod method) const
    {
        return method != PayMethod::Cheque && !hasVoucherNo(row);
    }
    bool hasVoucherNo(size_t row) const;
    // Whether the row's form is listed on another row too: a form of a
    // department whose code another department shares shows under each.
    bool listedTwice(size_t row) const
    {
        return !m_listedTwice.empty() && m_listedTwice.contains(id(row));
    }
    // The sum of the totals of the rows where take(row) holds, each form
    // counted once however many of its rows are taken.
    template<class Take> Money totalOfForms(Take take) const
    {
        Money sum;
        std::vector<qint64> counted; // of the forms listed twice
        for (size_t row = 0; row < size(); ++row) {
            if (!take(row)) {
                continue;
            }
            if (listedTwice(row)) {
                if (std::find(counted.begin(), counted.end(), id(row)) != counted.end()) {
                    continue;
                }
                counted.push_back(id(row));
            }
            sum += total(row);
        }
        return sum;
    }

    // A row's amount, tax and marks, its texts not made.
    struct Amounts
    {
        Money amount;
        Money tax;
        const PendingForm::Marked *marked = nullptr;
    };
    Amounts amounts(size_t row) const;

    // The row's form as numbered since the list was read.
    void setVoucherNo(size_t row, const QString &voucherNo);
    // Takes the row off the list; the rows after it move up one.
    void erase(size_t row);
    // Adds a form at the end, as a list read would have given it.
    void append(const PendingForm &form);

    // The bytes the list holds, its unused reserve included.
    size_t heldBytes() const;

    class const_iterator
    {
    public:
        using value_type = PendingForm;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const PendingList *list, size_t row)
            : m_list(list)
            , m_row(row)
        {}
        PendingForm operator*() const { return (*m_list)[m_row]; }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_row;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_row == other.m_row; }

    private:
        const PendingList *m_list = nullptr;
        size_t m_row = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    friend class PendingListReader;

    // A day as held: its Julian day, or one of these.
    static constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();
    static constexpr qint32 kFarDay = kNoDay + 1; // held in m_farDays

    const LineSums &entry(size_t row) const { return m_entries[m_rows[row]]; }
    static constexpr quint64 kApprovalDayKey = quint64(1) << 63;
    QDate dayOf(size_t entry, bool approval) const;
    void setDay(size_t entry, bool approval, const QDate &day);
    // Gives every column a place for each entry.
    void sizeColumns();
    // Writes an entry's own texts at the end of m_texts.
    void appendTexts(size_t entry, const QString &number, const QString &voucherNo,
                     const QString &summary);

    // The forms read, in the order the lines statement gave them (mostly by
    // key), then those a row needed apart (a cash form without lines, a form
    // listed again under a second department of its code): their key, the
    // amount and tax the list shows (in ten-thousandths, zero when marked),
    // their count of lines, and where marked, their place in m_marked.
    FormSums::List m_entries;
    // Each row's entry, in the list's order.
    std::vector<quint32, LargePages<quint32>> m_rows;
    std::vector<qint32, LargePages<qint32>> m_formDays;
    std::vector<qint32, LargePages<qint32>> m_approvalDays;
    // Days beyond a qint32's Julian days, by entry (| kApprovalDayKey for
    // the approval day).
    std::unordered_map<quint64, QDate> m_farDays;
    // Each entry's shared texts, their place in m_shared.
    std::vector<quint32, LargePages<quint32>> m_sharedAt;
    std::vector<std::shared_ptr<const PendingFormTexts>> m_shared;
    // Each entry's own texts (number, voucher number, summary): where they
    // start in m_texts. Each text is a length and a flag, (units << 1) |
    // utf16, as a base-128 varint, then its UTF-8 bytes or UTF-16 units.
    std::vector<size_t, LargePages<size_t>> m_textsAt;
    std::vector<char, LargePages<char>> m_texts;
    std::vector<std::shared_ptr<const PendingForm::Marked>> m_marked;
    // The keys of the forms listed on more than one row (a few at most).
    std::unordered_set<qint64> m_listedTwice;
};

// The approved, unpaid, not returned forms of a method (generated allocation
// forms left out), oldest first. department empty: every department. A form
// whose amount, tax or total does not fit, or whose total is below zero, is
// listed marked. A form of total zero is listed and paid as any other. The cash
// and online lists stop at the cut-off day (inclusive); the cheque list has none
// and, like the online list, leaves out forms without lines.
PendingList loadPendingForms(Database &db, PayMethod method, const QString &department,
                             const QDate &cutOff);

// Who puts a pending list into its order: the desk where it can (on SQLite and
// PostgreSQL, from the forms read by key), or the engine's ORDER BY.
enum class PendingOrder { Desk, Engine };

// The two statements loadPendingForms reads, with their values: the amounts of
// the pending forms' lines, each as stored (read first and added by the desk),
// and the forms with their first line's 摘要.
// On SQLite and PostgreSQL both come in key order where they can, and the desk
// puts each form into its place in the list by the stored day the lines
// statement gives with the key (linesDay): walking a large table by day would
// land every row on another page, and PostgreSQL would sort a long list on
// disk. Elsewhere, and with PendingOrder::Engine, the forms statement gives
// the list's order.
struct PendingStatements
{
    QString forms;
    QString lines;
    QVariantList params;
    // The lines statement's column of 报销日期 as stored, when the forms come by
    // key: its columns are then the form's key, that day, the line's key (NULL
    // for the one row of a form without lines), 金额 and 税额. -1 when the forms
    // statement gives the list's order and the lines statement the key, 金额
    // and 税额 of each line.
    int linesDay = -1;
    // The days come as PostgreSQL writes them (with linesDay): the desk puts
    // the forms in order only when every day is a plain ISO text, whose bytes
    // order as the engine orders the values.
    bool isoDayTexts = false;
    // The forms statement's column of the key of the form's first line (NULL
    // when it has none), when the cash list comes in the engine's order; -1
    // otherwise.
    int firstLine = -1;
};
PendingStatements pendingStatements(Database &db, PayMethod method, const QString &department,
                                    const QDate &cutOff, PendingOrder order = PendingOrder::Desk);

// One expense line of a form, as the detail pop-up shows it.
struct FormLine
{
    qint64 id = 0;
    QString summary;
    QString accountName;
    // As stored: no value added for NULL (shown blank, counted as 0); a value
    // the desk cannot read marks the line ("有误：" and the value).
    MoneySum amount;
    MoneySum tax;
};
// The lines of a form by line id; a line whose account is unknown is kept.
std::vector<FormLine> loadFormLines(Database &db, qint64 formId);

} // namespace fin
