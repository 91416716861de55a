#pragma once

#include <QString>
#include <QVariant>

#include <compare>
#include <optional>

namespace fin {

// An amount of money held exactly as a whole number of ten-thousandths of a
// yuan. Texts and floating values are rounded half away from zero at the fourth
// decimal; sums never go through double.
class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 tenThousandths) { return Money(tenThousandths); }
    static constexpr Money fromCents(qint64 cents) { return Money(cents * 100); }

    // "1,234.5678", "-12.3", " 7 " -> the amount; nullopt when the text is not a
    // number (an empty text too). Digits past the fourth decimal round.
    static std::optional<Money> parse(const QString &text);
    // parse() or zero.
    static Money fromText(const QString &text);
    static Money fromDouble(double value);
    // A database value: NULL is zero; decimal texts are read exactly.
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

    constexpr Money operator+(Money o) const { return Money(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return Money(m_units - o.m_units); }
    constexpr Money operator-() const { return Money(-m_units); }
    Money &operator+=(Money o)
    {
        m_units += o.m_units;
        return *this;
    }
    Money &operator-=(Money o)
    {
        m_units -= o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units)
        : m_units(units)
    {}
    qint64 m_units = 0;
};

} // namespace fin
