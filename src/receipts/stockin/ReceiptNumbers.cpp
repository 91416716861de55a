/*
 * Reads receipt numbers as exact whole numbers and turns a first and last number into a count, a
 * full list of zero-filled numbers, or a proposed last number. The count and the list both read
 * through ReceiptNumberValue, so a number too long for it gives no count and an empty list.
 */
#include "receipts/stockin/ReceiptNumbers.h"

#include "platform/rules/TextRules.h"

#include <cmath>

namespace fin {

namespace {

QString zeros(qsizetype width)
{
    return QString(width, QLatin1Char('0'));
}

} // namespace

std::optional<qint64> ReceiptNumberValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    int digits = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        // Leading zeros do not count toward the limit: "000123" counts three digits, and 18 digits
        // stay below the qint64 limit.
        if (value != 0 || c != QLatin1Char('0')) {
            if (++digits > 18) {
                return std::nullopt;
            }
        }
        value = value * 10 + (c.unicode() - '0');
    }
    // With no digits the value stays 0, so "abc" reads as 0 and "  -42x" as -42.
    return negative ? -value : value;
}

std::optional<qint64> CountReceiptNumbers(const QString &start, const QString &end)
{
    const auto first = ReceiptNumberValue(start);
    const auto last = ReceiptNumberValue(end);
    if (!first || !last) {
        return std::nullopt;
    }
    // Example: "0001" to "0010" gives 10; "0010" to "0001" gives 0.
    return *last < *first ? 0 : *last - *first + 1;
}

QStringList ExpandReceiptNumbers(const QString &start, const QString &end)
{
    const auto count = CountReceiptNumbers(start, end);
    QStringList out;
    if (!count || *count == 0) {
        return out;
    }
    const qint64 first = *ReceiptNumberValue(start);
    // The width is the whole text of start, so "0098" to "0101" gives "0098", "0099", "0100",
    // "0101".
    const QString pattern = zeros(start.size());
    out.reserve(static_cast<qsizetype>(*count));
    for (qint64 k = 0; k < *count; ++k) {
        out << formatWithPattern(first + k, pattern);
    }
    return out;
}

QString ProposeEndNumber(const QString &start, const QString &copies)
{
    if (start.isEmpty()) {
        return {};
    }
    // Whole-number arithmetic, so that long receipt numbers stay exact; an end
    // that cannot be written exactly is not proposed.
    constexpr qint64 most = 999999999999999999;
    const auto first = ReceiptNumberValue(start);
    const double count = valueOfText(copies);
    if (!first || !std::isfinite(count) || std::fabs(count) > double(most)) {
        return {};
    }
    // Example: start "000100" with copies "50" gives 149, written "000149"; copies are rounded to
    // the nearest whole number first.
    const qint64 end = *first + std::llround(count) - 1;
    if (end > most || end < -most) {
        return {};
    }
    return formatWithPattern(end, zeros(std::min<qsizetype>(start.size(), 69)));
}

} // namespace fin
