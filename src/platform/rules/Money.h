// platform/rules: money and the rules of texts, dates and numbers.
#pragma once

#include "platform/base/DbError.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <compare>
#include <limits>
#include <memory>
#include <optional>

namespace fin {

// An amount that cannot be read or held: a stored text that is not a number, a
// value or a sum beyond what Money holds. The text is the user's message and
// names the value. A DbError, so that every handler reporting a failed database
// step reports it too; a posting that meets it rolls back.
class AmountError : public DbError
{
public:
    explicit AmountError(const QString &text)
        : DbError(text)
    {}
};

// An amount of money held exactly as a whole number of ten-thousandths of a
// yuan, up to 922,337,203,685,477.5807 either way (the money columns hold more:
// such a value is refused, never wrapped or cut). Texts and floating values are
// rounded half away from zero at the fourth decimal; sums never go through
// double, and a sum beyond the range throws AmountError.
class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 tenThousandths) { return Money(tenThousandths); }
    static Money fromCents(qint64 cents);

    // What parse does with digits past the fourth decimal: a stored value rounds
    // them (half away from zero); a typed amount is refused, as its column keeps
    // four.
    enum class ExtraDecimals { Round, Refuse };
    // "1,234.5678", "-12.3", " 7 " -> the amount; nullopt when the text is not a
    // number (an empty text too). Commas are taken only where they group
    // thousands ("12,34" and "1,2,3" are no numbers). Throws AmountError for a
    // number beyond the range.
    static std::optional<Money> parse(const QString &text,
                                      ExtraDecimals extra = ExtraDecimals::Round);
    // parse(), or zero for a text that is not a number (an empty cell, a typed
    // text checked elsewhere). Throws AmountError for a number beyond the range.
    static Money fromText(const QString &text);
    // Rounded half away from zero at the fourth decimal from the double's
    // exact value, on every back end the amount a decimal column would hold
    // (SQLite's 123456789012.344894..., its double of 123456789012.3449, reads
    // as that). From 2^39 on, where a double no longer tells every fourth
    // decimal apart, a decimal of at most four decimals that reads back as the
    // very same double is taken: a stored 99999999999999.9 is read as that,
    // not as its double's 99999999999999.90625. Throws AmountError for a value
    // beyond the range, infinite or not a number.
    static Money fromDouble(double value);
    // A double below 10^11 either way (the amounts of every day), read as
    // fromDouble reads it, without a call; nullopt for any other value (and
    // NaN), which the caller reads through fromDouble.
    static std::optional<Money> fromPlainDouble(double value)
    {
        if (!(value < 1e11 && value > -1e11)) {
            return std::nullopt;
        }
        // Truncation by conversion is exact here, and so is each difference.
        const auto whole = static_cast<qint64>(value);
        const double fraction = (value - static_cast<double>(whole)) * Scale;
        auto units = static_cast<qint64>(fraction);
        // Half away from zero, as std::llround.
        const double rest = fraction - static_cast<double>(units);
        units += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
        return Money(whole * Scale + units);
    }
    // A database value: NULL is zero; decimal texts are read exactly. Throws
    // AmountError for a value beyond the range or a non-empty text that is not a
    // number: a stored amount is never read as zero.
    static Money fromVariant(const QVariant &value);
    // A stored amount as it leaves the desk: fromVariant rounded once to whole
    // cents, half away from zero. Every row that shows, writes or sends a stored
    // amount reads it so, and every total adds these, never the stored value
    // (three lines of 10.004 show 10.00 each and total 30.00, not 30.01).
    // Throws as fromVariant.
    static Money fromVariantInCents(const QVariant &value)
    {
        return fromVariant(value).roundedToCents();
    }
    // A stored text of the plain form "-123.45" (an optional minus, one to
    // fourteen digits, then up to four decimals), read as parse reads it;
    // nullopt for any other text, which the caller reads through parse.
    static std::optional<Money> fromPlainDecimal(QByteArrayView utf8);

    constexpr qint64 units() const { return m_units; }
    // "#0.00": two decimals, rounded half away from zero.
    QString toText() const;
    // All four decimals, trailing zeros dropped ("12.5", "3").
    QString toPlainText() const;
    // The amount as a refusal names it: "#0.00" when it is whole cents, else
    // all its decimals, which cents would hide (20.008 is no "20.01", -0.004
    // no "0.00").
    QString toNamedText() const { return roundedToCents() == *this ? toText() : toPlainText(); }
    // The significant digits a money column keeps exactly on every back end:
    // SQLite keeps a decimal in a NUMERIC column as a double, which gives back
    // any decimal of 15 significant digits and no more.
    static constexpr int StoredDigits = 15;
    // True when the money columns of every back end hold the amount exactly:
    // at most StoredDigits significant digits (12345678901.2345 does,
    // 99999999999999.9999 does not).
    bool fitsColumn() const;
    // For binding into SQL: decimal text with four decimals, exact on every back
    // end. Throws AmountError naming the amount when it does not fit a money
    // column (fitsColumn), so that nothing is stored in place of it.
    QVariant toVariant() const;
    // The same value set into value: the room of the text it holds reused when
    // it holds one of its own (a batch writes one amount after another into one
    // slot). Throws as toVariant.
    void setVariant(QVariant &value) const;
    // toVariant's text in ASCII, written backwards from end with room for
    // StoredTextRoom characters before it; returns its first character. Throws
    // as toVariant.
    static constexpr int StoredTextRoom = 24;
    char *writeStoredText(char *end) const;
    // Rounded to whole cents, half away from zero.
    Money roundedToCents() const;
    // The number of whole cents, rounded as roundedToCents (100.005 gives
    // 10001, -0.005 gives -1).
    qint64 wholeCents() const { return roundedToCents().units() / 100; }
    bool isZero() const { return m_units == 0; }

    // Checked: a result beyond the range throws AmountError naming both amounts.
    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money operator-() const { return Money() - *this; }
    Money &operator+=(Money o) { return *this = *this + o; }
    Money &operator-=(Money o) { return *this = *this - o; }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units)
        : m_units(units)
    {}
    // Throws toVariant's AmountError when the amount does not fit a money column.
    void refuseUnlessFitsColumn() const;
    qint64 m_units = 0;
};

// The exact sum of stored amounts, each read through Money (never the engine's
// SUM, which on SQLite reads '1,860' as 1 and adds in doubles). A value Money
// cannot read, or a sum beyond the range, marks the sum: it then keeps what its
// row shows ("有误：" and the value as stored) and the refusal that names it,
// and value() throws that refusal, so it is never paid or totalled as a number.
class MoneySum
{
public:
    void add(const QVariant &stored);
    // Adds a stored amount in whole cents (Money::fromVariantInCents), as a
    // total adds the rows it shows; one that cannot be read marks the sum as
    // add does.
    void addInCents(const QVariant &stored);
    void add(const MoneySum &other);
    // Adds an amount already read from a stored value; false, with nothing
    // changed, when the sum would leave the range (add the stored value then,
    // which marks the sum naming it).
    bool addRead(Money value)
    {
        if (!m_mark) {
            qint64 units = 0;
            if (__builtin_add_overflow(m_sum.units(), value.units(), &units) ||
                units == std::numeric_limits<qint64>::min()) {
                return false;
            }
            m_sum = Money::fromUnits(units);
        }
        ++m_count;
        return true;
    }
    // How many values were added (a form without lines has none).
    int count() const { return m_count; }
    bool isReadable() const { return !m_mark; }
    // The sum; throws AmountError naming the value that cannot be read.
    Money value() const;
    // The same sum rounded to whole cents, as a row shows it: what a total of
    // rows adds (a sum that cannot be read stays marked).
    MoneySum inCents() const
    {
        MoneySum out = *this;
        out.m_sum = m_sum.roundedToCents();
        return out;
    }
    // The sum, or zero when it cannot be read: for totals that leave such rows out.
    Money valueOrZero() const { return m_mark ? Money() : m_sum; }
    // What a list shows: the sum as "#0.00", or "有误：" and the value as stored.
    QString text() const { return m_mark ? m_mark->listed : m_sum.toText(); }
    // The refusal's text, empty when the sum can be read.
    QString refusal() const { return m_mark ? m_mark->refusal : QString(); }

private:
    void markWith(const AmountError &e, const QVariant &stored);
    struct Mark
    {
        QString listed;
        QString refusal;
    };
    Money m_sum;
    int m_count = 0;
    // Set once a value cannot be read; long lists hold one sum a row, so the
    // rare mark is kept apart.
    std::shared_ptr<const Mark> m_mark;
};

// The text a list shows for a stored amount: format's text of it ("#0.00" by
// default), empty for NULL. An amount Money cannot read (beyond its range, or
// a text that is no number) shows as "有误：" followed by the value as stored,
// so its row stays in the list, marked, instead of failing the whole list.
QString listedAmount(const QVariant &stored, QString (Money::*format)() const = &Money::toText);

} // namespace fin
