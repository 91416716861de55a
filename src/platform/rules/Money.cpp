#include "Money.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace fin {

namespace {

// what ("金额“…”", "金额 A 与 B 相加") is beyond the range.
[[noreturn]] void refuse(const QString &what)
{
    throw AmountError(
        what + QStringLiteral("超出了本程序能处理的范围（绝对值最大为 922337203685477.5807）"));
}

[[noreturn]] void outOfRange(const QString &value)
{
    refuse(QStringLiteral("金额“%1”").arg(value));
}

[[noreturn]] void outOfRange(const QString &what, Money a, Money b)
{
    refuse(what.arg(a.toPlainText(), b.toPlainText()));
}

// The range is symmetric: the lowest qint64 has no positive counterpart.
bool fits(qint64 units)
{
    return units != std::numeric_limits<qint64>::min();
}

} // namespace

namespace {

// text without the commas that group its whole part in thousands; nullopt when
// a comma stands anywhere else ("12,34", "1,2,3", ",5", "1,234.5,6").
std::optional<QString> withoutGrouping(QString text)
{
    if (!text.contains(QLatin1Char(','))) {
        return text;
    }
    const qsizetype sign = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'));
    qsizetype end = text.indexOf(QLatin1Char('.'));
    if (end < 0) {
        end = text.size();
    }
    if (text.indexOf(QLatin1Char(','), end) >= 0) {
        return std::nullopt;
    }
    // From the point back: a comma exactly every three digits, and one to three
    // digits before the first.
    qsizetype digits = 0;
    for (qsizetype i = end - 1; i >= sign; --i) {
        if (text[i] == QLatin1Char(',')) {
            if (digits != 3 || i == sign) {
                return std::nullopt;
            }
            digits = 0;
        } else {
            ++digits;
        }
    }
    if (digits > 3) {
        return std::nullopt;
    }
    text.remove(QLatin1Char(','));
    return text;
}

} // namespace

std::optional<Money> Money::parse(const QString &input, ExtraDecimals extra)
{
    const std::optional<QString> ungrouped = withoutGrouping(input.trimmed());
    if (!ungrouped || ungrouped->isEmpty()) {
        return std::nullopt;
    }
    const QString &text = *ungrouped;
    bool negative = false;
    int i = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    qint64 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    bool any = false;
    bool point = false;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            if (point) {
                return std::nullopt;
            }
            point = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        any = true;
        const int d = c.unicode() - '0';
        if (!point) {
            tooLarge = tooLarge || __builtin_mul_overflow(whole, 10, &whole) ||
                       __builtin_add_overflow(whole, d, &whole);
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (extra == ExtraDecimals::Refuse) {
            if (d != 0) {
                return std::nullopt;
            }
        } else if (fracDigits == 4) {
            roundUp = d >= 5;
            ++fracDigits;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    qint64 units = 0;
    if (tooLarge || __builtin_mul_overflow(whole, Scale, &units) ||
        __builtin_add_overflow(units, frac + (roundUp ? 1 : 0), &units)) {
        outOfRange(input.trimmed());
    }
    return Money(negative ? -units : units);
}

Money Money::fromText(const QString &text)
{
    return parse(text).value_or(Money());
}

Money Money::fromCents(qint64 cents)
{
    qint64 units = 0;
    if (__builtin_mul_overflow(cents, qint64(100), &units) || !fits(units)) {
        outOfRange(QString::number(cents) + QStringLiteral(" 分"));
    }
    return Money(units);
}

namespace {

// A double of 10^11 up to below 10^15 either way at four decimals, rounded half
// away from zero from its exact binary value: the whole number m and the power
// of two it is divided by, taken apart so that no step rounds. nullopt beyond
// the range.
std::optional<qint64> exactTenThousandths(double value)
{
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(value), &exponent); // [0.5, 1)
    const auto m = static_cast<qint64>(std::ldexp(mantissa, 53));    // exact
    const int shift = 53 - exponent;                                 // 4 to 16 here
    const qint64 whole = m >> shift;
    const qint64 fraction = m & ((qint64(1) << shift) - 1);
    qint64 units = 0;
    if (__builtin_mul_overflow(whole, Money::Scale, &units) ||
        __builtin_add_overflow(
            units, (fraction * Money::Scale + (qint64(1) << (shift - 1))) >> shift, &units)) {
        return std::nullopt;
    }
    return value < 0 ? -units : units;
}

} // namespace

Money Money::fromDouble(double value)
{
    // Below 10^11 a double tells every fourth decimal apart: the whole part and
    // the fraction apart, both exact as doubles.
    if (std::fabs(value) >= 1e11 && std::fabs(value) < 1e15) {
        // Read at four decimals from its exact value, as a decimal column holds
        // the amount it was given (SQLite's 123456789012.344894..., the double
        // of a stored 123456789012.3449, reads as that). From 2^39 on a double
        // no longer tells every fourth decimal apart; there, where a decimal of
        // at most four decimals reads back as this very double, that decimal
        // is what was stored (99999999999999.90625 reads as 99999999999999.9).
        const std::optional<qint64> units = exactTenThousandths(value);
        if (std::fabs(value) >= 549755813888.0) { // 2^39
            const QString shortest = QString::number(value, 'f', QLocale::FloatingPointShortest);
            const qsizetype point = shortest.indexOf(QLatin1Char('.'));
            if (point < 0 || shortest.size() - point - 1 <= 4) {
                return *parse(shortest);
            }
        }
        if (!units) {
            outOfRange(QString::number(value, 'g', 17));
        }
        return Money(*units);
    }
    const double whole = std::trunc(value);
    qint64 units = 0;
    if (!std::isfinite(value) || std::fabs(whole) >= 9223372036854775808.0 ||
        __builtin_mul_overflow(static_cast<qint64>(whole), Scale, &units) ||
        __builtin_add_overflow(units, std::llround((value - whole) * Scale), &units) ||
        !fits(units)) {
        outOfRange(QString::number(value, 'g', 17));
    }
    return Money(units);
}

std::optional<Money> Money::fromPlainDecimal(QByteArrayView utf8)
{
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    qint64 whole = 0;
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == 14) {
            return std::nullopt; // more whole digits than an amount has
        }
        whole = whole * 10 + (*p - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    qint64 frac = 0;
    int decimals = 0;
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9' && decimals < 4; ++p, ++decimals) {
            frac = frac * 10 + (*p - '0');
        }
        if (decimals == 0) {
            return std::nullopt;
        }
    }
    if (p != end) {
        return std::nullopt;
    }
    for (; decimals < 4; ++decimals) {
        frac *= 10;
    }
    const qint64 units = whole * Scale + frac;
    return Money(negative ? -units : units);
}

Money Money::fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        return {};
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: {
        qint64 units = 0;
        if (__builtin_mul_overflow(value.toLongLong(), Scale, &units) || !fits(units)) {
            outOfRange(value.toString());
        }
        return Money(units);
    }
    case QMetaType::ULongLong: {
        qint64 units = 0;
        if (__builtin_mul_overflow(value.toULongLong(), quint64(Scale), &units) || !fits(units)) {
            outOfRange(value.toString());
        }
        return Money(units);
    }
    default: {
        const QString text = value.toString();
        if (text.trimmed().isEmpty()) {
            return {};
        }
        if (const auto m = parse(text)) {
            return *m;
        }
        throw AmountError(QStringLiteral("金额“%1”不是有效的数字").arg(text));
    }
    }
}

Money Money::operator+(Money o) const
{
    qint64 units = 0;
    if (__builtin_add_overflow(m_units, o.m_units, &units) || !fits(units)) {
        outOfRange(QStringLiteral("金额 %1 与 %2 相加"), *this, o);
    }
    return Money(units);
}

Money Money::operator-(Money o) const
{
    qint64 units = 0;
    if (__builtin_sub_overflow(m_units, o.m_units, &units) || !fits(units)) {
        outOfRange(QStringLiteral("金额 %1 减去 %2 "), *this, o);
    }
    return Money(units);
}

QString Money::toText() const
{
    // Written digit by digit from the right: long lists format many amounts.
    const Money r = roundedToCents();
    qint64 cents = (r.m_units < 0 ? -r.m_units : r.m_units) / 100;
    char text[32];
    int i = sizeof text;
    text[--i] = char('0' + cents % 10);
    cents /= 10;
    text[--i] = char('0' + cents % 10);
    cents /= 10;
    text[--i] = '.';
    do {
        text[--i] = char('0' + cents % 10);
        cents /= 10;
    } while (cents > 0);
    if (r.m_units < 0) {
        text[--i] = '-';
    }
    return QString::fromLatin1(text + i, static_cast<qsizetype>(sizeof text) - i);
}

QString Money::toPlainText() const
{
    const qint64 a = m_units < 0 ? -m_units : m_units;
    QString text = QString::number(a / Scale);
    qint64 frac = a % Scale;
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0'))) {
            f.chop(1);
        }
        text += QLatin1Char('.') + f;
    }
    return m_units < 0 ? QLatin1Char('-') + text : text;
}

bool Money::fitsColumn() const
{
    // The digits from the first to the last one not zero; an amount of no more
    // digits than that in all fits whatever its zeros.
    quint64 digits = m_units < 0 ? 0 - quint64(m_units) : quint64(m_units);
    constexpr quint64 AllDigits = [] {
        quint64 limit = 1;
        for (int i = 0; i < StoredDigits; ++i) {
            limit *= 10;
        }
        return limit;
    }();
    if (digits < AllDigits) {
        return true;
    }
    while (digits != 0 && digits % 10 == 0) {
        digits /= 10;
    }
    int count = 0;
    for (; digits != 0; digits /= 10) {
        ++count;
    }
    return count <= StoredDigits;
}

namespace {

// "-", the whole units and four decimals of units, written digit by digit from
// end backwards: a payout writes one for each of its lines. Returns the first
// character.
template<typename Char> Char *writeStoredDigits(qint64 units, qint64 scale, Char *const end)
{
    quint64 a = units < 0 ? 0 - quint64(units) : quint64(units);
    Char *p = end;
    quint64 fraction = a % quint64(scale);
    for (int i = 0; i < 4; ++i, fraction /= 10) {
        *--p = Char('0' + fraction % 10);
    }
    *--p = Char('.');
    a /= quint64(scale);
    do {
        *--p = Char('0' + a % 10);
        a /= 10;
    } while (a != 0);
    if (units < 0) {
        *--p = Char('-');
    }
    return p;
}

} // namespace

void Money::refuseUnlessFitsColumn() const
{
    if (!fitsColumn()) {
        throw AmountError(QStringLiteral("金额“%1”超过了数据库能准确保存的 %2 位有效数字，"
                                         "没有保存。")
                              .arg(toPlainText())
                              .arg(StoredDigits));
    }
}

QVariant Money::toVariant() const
{
    refuseUnlessFitsColumn();
    char16_t text[32];
    char16_t *const end = text + std::size(text);
    const char16_t *const p = writeStoredDigits(m_units, Scale, end);
    return QString(reinterpret_cast<const QChar *>(p), qsizetype(end - p));
}

void Money::setVariant(QVariant &value) const
{
    refuseUnlessFitsColumn();
    char16_t text[32];
    char16_t *const end = text + std::size(text);
    const char16_t *const p = writeStoredDigits(m_units, Scale, end);
    const qsizetype size = qsizetype(end - p);
    if (value.typeId() == QMetaType::QString && value.isDetached() && !value.isNull()) {
        // The slot's own text rewritten where it stands.
        QString &held = *static_cast<QString *>(value.data());
        held.resize(size);
        std::copy(p, static_cast<const char16_t *>(end), reinterpret_cast<char16_t *>(held.data()));
    } else {
        value = QString(reinterpret_cast<const QChar *>(p), size);
    }
}

char *Money::writeStoredText(char *end) const
{
    refuseUnlessFitsColumn();
    return writeStoredDigits(m_units, Scale, end);
}

Money Money::roundedToCents() const
{
    // Written so that the largest amounts round without overflow.
    const qint64 a = m_units < 0 ? -m_units : m_units;
    const qint64 r = a - a % 100 + (a % 100 >= 50 ? 100 : 0);
    return Money(m_units < 0 ? -r : r);
}

void MoneySum::markWith(const AmountError &e, const QVariant &stored)
{
    // A value that cannot be read shows as stored; a sum beyond the range says
    // so.
    QString listed = stored.isValid() ? listedAmount(stored) : QString();
    if (!listed.startsWith(QStringLiteral("有误："))) {
        listed = QStringLiteral("有误：合计超出范围");
    }
    m_mark = std::make_shared<const Mark>(Mark{listed, e.text()});
}

void MoneySum::add(const QVariant &stored)
{
    ++m_count;
    if (m_mark) {
        return;
    }
    try {
        m_sum += Money::fromVariant(stored);
    } catch (const AmountError &e) {
        markWith(e, stored);
    }
}

void MoneySum::addInCents(const QVariant &stored)
{
    MoneySum line;
    line.add(stored);
    add(line.inCents());
}

void MoneySum::add(const MoneySum &other)
{
    m_count += other.m_count;
    if (m_mark) {
        return;
    }
    if (other.m_mark) {
        m_mark = other.m_mark;
        return;
    }
    try {
        m_sum += other.m_sum;
    } catch (const AmountError &e) {
        markWith(e, QVariant());
    }
}

Money MoneySum::value() const
{
    if (m_mark) {
        throw AmountError(m_mark->refusal);
    }
    return m_sum;
}

QString listedAmount(const QVariant &stored, QString (Money::*format)() const)
{
    if (stored.isNull() || !stored.isValid()) {
        return {};
    }
    try {
        return (Money::fromVariant(stored).*format)();
    } catch (const AmountError &) {
        return QStringLiteral("有误：") +
               (stored.typeId() == QMetaType::Double
                    ? QString::number(stored.toDouble(), 'f', QLocale::FloatingPointShortest)
                    : stored.toString());
    }
}

} // namespace fin
