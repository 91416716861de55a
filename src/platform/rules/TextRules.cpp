/*
 * Holds text helpers: reading the number a text starts with, zero-filling whole numbers, printing
 * dates in three forms, reading typed dates, splitting "code name" entries, and finding characters
 * that show nothing. The last three functions share one range table, so isInvisible,
 * withoutInvisible and invisibleClass agree on which characters count. The class adds \p{Cf} just
 * as isInvisible adds the Other_Format category.
 */
#include "TextRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace fin {

double valueOfText(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
        ++i;
    }
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        ++i;
    }
    bool digits = false;
    bool point = false;
    // A second point ends the number, so "1.2.3" reads as 1.2.
    while (i < n) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
        ++i;
    }
    // A sign or a point with no digit ("-", ".") counts as no number and gives 0.
    if (!digits) {
        return 0.0;
    }
    return text.mid(start, i - start).toDouble();
}

QString formatWithPattern(qint64 value, const QString &pattern)
{
    // Only '0' characters set the width. Any other pattern character is neither counted nor
    // written.
    const int width = static_cast<int>(pattern.count(QLatin1Char('0')));
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    if (digits.size() < width) {
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    }
    // The minus goes before the zero fill: (-7, "000") gives "-007".
    return negative ? QLatin1Char('-') + digits : digits;
}

QString dateTextIso(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString dateTextSlash(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString dateTextChinese(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy年MM月dd日")) : QString();
}

QString codeOfEntry(const QString &entry)
{
    const int blank = entry.indexOf(QLatin1Char(' '));
    // Only a space splits the entry, not a tab. An entry without one is all code.
    return blank < 0 ? entry : entry.left(blank);
}

QString entryText(const QString &code, const QString &name)
{
    return code + QLatin1Char(' ') + name;
}

QDate parseTypedDate(const QString &text)
{
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = separated.match(t);
    if (m.hasMatch()) {
        // QDate gives an invalid date for no real day, such as 2026-02-30, which is how those
        // texts are refused.
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }
    m = compact.match(t);
    if (m.hasMatch()) {
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

namespace {

// Unicode's Default_Ignorable_Code_Point, first and last of each range.
constexpr struct
{
    char32_t first, last;
} kIgnorable[] = {{0x00AD, 0x00AD},  {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
                  {0x17B4, 0x17B5},  {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
                  {0x2060, 0x206F},  {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
                  {0xFFA0, 0xFFA0},  {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
                  {0xE0000, 0xE0FFF}};

} // namespace

bool isInvisible(char32_t c)
{
    for (const auto &range : kIgnorable) {
        if (c >= range.first && c <= range.last) {
            return true;
        }
    }
    // The table is checked first. Any other character of category Cf also counts.
    return QChar::category(c) == QChar::Other_Format;
}

QString withoutInvisible(const QString &text)
{
    // toUcs4 joins surrogate pairs, so code points above U+FFFF, such as the tag range, are tested
    // whole.
    const QList<uint> chars = text.toUcs4();
    if (std::none_of(chars.begin(), chars.end(), [](uint c) { return isInvisible(c); })) {
        // When nothing is invisible, the text is returned as it came, without building a copy.
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (const uint c : chars) {
        if (!isInvisible(c)) {
            const char32_t one = c;
            out += QString::fromUcs4(&one, 1);
        }
    }
    return out;
}

QString invisibleClass()
{
    QString out = QStringLiteral("[\\p{Cf}");
    for (const auto &range : kIgnorable) {
        // Hex is written unpadded, so the range 0x200B to 0x200F becomes "\x{200b}-\x{200f}".
        out += QStringLiteral("\\x{%1}").arg(uint(range.first), 0, 16);
        if (range.last != range.first) {
            out += QStringLiteral("-\\x{%1}").arg(uint(range.last), 0, 16);
        }
    }
    return out + QLatin1Char(']');
}

} // namespace fin
