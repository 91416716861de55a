#pragma once

#include "Database.h"

#include <QString>
#include <QVariant>

#include <compare>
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

    // "1,234.5678", "-12.3", " 7 " -> the amount; nullopt when the text is not a
    // number (an empty text too). Digits past the fourth decimal round. Throws
    // AmountError for a number beyond the range.
    static std::optional<Money> parse(const QString &text);
    // parse(), or zero for a text that is not a number (an empty cell, a typed
    // text checked elsewhere). Throws AmountError for a number beyond the range.
    static Money fromText(const QString &text);
    // Throws AmountError for a value beyond the range, infinite or not a number.
    static Money fromDouble(double value);
    // A database value: NULL is zero; decimal texts are read exactly. Throws
    // AmountError for a value beyond the range or a non-empty text that is not a
    // number: a stored amount is never read as zero.
    static Money fromVariant(const QVariant &value);

    constexpr qint64 units() const { return m_units; }
    // "#0.00": two decimals, rounded half away from zero.
    QString toText() const;
    // All four decimals, trailing zeros dropped ("12.5", "3").
    QString toPlainText() const;
    // For binding into SQL: decimal text with four decimals, exact on every back end.
    QVariant toVariant() const;
    // Rounded to whole cents, half away from zero.
    Money roundedToCents() const;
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
    qint64 m_units = 0;
};

} // namespace fin
