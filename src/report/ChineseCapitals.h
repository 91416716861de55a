#pragma once

#include "platform/rules/Money.h"

#include <QString>

namespace fin {

// An amount written in Chinese capital numerals ("壹佰零伍圆整", "伍角"). The text
// is read as a decimal number from its start (a text that does not start with
// a number counts as 0), its sign is dropped, and it is rounded to four
// decimals, halves away from zero. Zero gives an empty text, and so does an
// amount of 10^15 or more, which has no unit to be written with.
QString AmountToChineseCapitals(const QString &amount);

// A total as a voucher prints it after 合计(大写): the amount in whole cents in
// capitals, zero as "零圆整" and one below zero with "负" before it ("负叁分"),
// so that the words always say the figure printed beside them.
QString TotalInChineseCapitals(Money amount);

} // namespace fin
