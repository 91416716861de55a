/*
 * Spells an amount in Chinese capital numerals: fourDecimalDigits turns the text into a plain run
 * of digits with four implied decimals, and AmountToChineseCapitals walks that run from its last
 * digit, prepending each digit's word and its position's unit from Units, then tidies the joins.
 * TotalInChineseCapitals rounds a Money to cents and adds the zero and negative cases around it.
 */
#include "ChineseCapitals.h"

namespace fin {

namespace {

// Units of the digit positions, counted from the fourth decimal place.
constexpr const char16_t *Units[] = {u"毫", u"厘", u"分", u"角", u"圆", u"拾", u"佰",
                                     u"仟", u"万", u"拾", u"佰", u"仟", u"亿", u"拾",
                                     u"佰", u"仟", u"万", u"拾", u"佰"};
constexpr int PositionCount = sizeof(Units) / sizeof(Units[0]);
constexpr const char16_t *Digits[] = {u"零", u"壹", u"贰", u"叁", u"肆",
                                      u"伍", u"陆", u"柒", u"捌", u"玖"};

// The positions of 圆, 万, 亿 and the second 万: their unit is written even when the digit there is
// zero, so the group's size is kept.
bool isGroupPosition(int p)
{
    return p == 4 || p == 8 || p == 12 || p == 16;
}

// The amount's digits without a decimal point: the integer part without
// leading zeros, then exactly four decimals, rounded half away from zero.
QString fourDecimalDigits(const QString &amount)
{
    int i = 0;
    const int n = static_cast<int>(amount.size());
    while (i < n && amount[i].isSpace()) {
        ++i;
    }
    if (i < n && (amount[i] == u'-' || amount[i] == u'+')) {
        ++i;
    }
    QString whole;
    QString fraction;
    while (i < n && amount[i] >= u'0' && amount[i] <= u'9') {
        whole += amount[i++];
    }
    if (i < n && amount[i] == u'.') {
        ++i;
        while (i < n && amount[i] >= u'0' && amount[i] <= u'9') {
            fraction += amount[i++];
        }
    }
    // Only the fifth decimal decides the rounding, and a carry runs left through nines: "0.99995"
    // gives "09999", which the carry turns into "10000", that is 1.0000.
    const bool roundUp = fraction.size() > 4 && fraction[4] >= u'5';
    fraction = fraction.left(4).leftJustified(4, u'0');
    QString digits = whole + fraction;
    if (roundUp) {
        int k = static_cast<int>(digits.size()) - 1;
        while (k >= 0 && digits[k] == u'9') {
            digits[k--] = u'0';
        }
        if (k >= 0) {
            digits[k] = QChar(digits[k].unicode() + 1);
        } else {
            digits.prepend(u'1');
        }
    }
    // Leading zeros go, but four digits always stay: "0.05" reads "0500".
    int lead = 0;
    while (lead < digits.size() - 4 && digits[lead] == u'0') {
        ++lead;
    }
    return digits.mid(lead);
}

} // namespace

QString AmountToChineseCapitals(const QString &amount)
{
    const QString d = fourDecimalDigits(amount);
    const int n = static_cast<int>(d.size());
    // Nineteen positions end at 佰 of the second 万, so 16 or more integer digits give an empty
    // text.
    if (n > PositionCount) {
        return {};
    }
    QString result;
    QString last; // the last piece written
    for (int p = 0; p < n; ++p) {
        const int digit = d[n - 1 - p].unicode() - u'0';
        const QString word = QString::fromUtf16(Digits[digit]);
        if (digit != 0 || isGroupPosition(p)) {
            last = QString::fromUtf16(Units[p]);
            result.prepend(last);
        }
        // A zero writes 零 only after a piece that is neither a group unit nor 零, so a run of zeros
        // gives one 零 and trailing zeros give none: "105" gives 1050000, written as 伍圆, then 零,
        // then 壹佰.
        if (digit != 0 ||
            !(last.isEmpty() || last == u"零" || last == u"圆" || last == u"万" || last == u"亿")) {
            last = word;
            result.prepend(word);
        }
    }
    // An all-zero group below 亿 still writes its 万: 100000000 gives 壹亿万圆 before this.
    result.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
    // A zero before the first written digit, as "0.05" giving 零伍分, is dropped here.
    if (result.startsWith(u'零')) {
        result.remove(0, 1);
    }
    if (result.endsWith(u'圆')) {
        result += u'整';
    }
    return result;
}

QString TotalInChineseCapitals(Money amount)
{
    const Money cents = amount.roundedToCents();
    // The sign is skipped when the text is read, so it is put back here; zero is spelt out because
    // the conversion gives an empty text for it.
    if (cents.isZero()) {
        return QStringLiteral("零圆整");
    }
    const QString capitals = AmountToChineseCapitals(cents.toText());
    return cents < Money() ? QStringLiteral("负") + capitals : capitals;
}

} // namespace fin
