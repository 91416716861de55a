// platform/rules: money and the rules of texts, dates and numbers.
#pragma once

#include <QDate>
#include <QString>

namespace fin {

// The value of a text: its leading number, read from the left after leading
// blanks (sign, digits and one decimal point); 0 when the text does not start
// with a number. "12-345" is 12, "  -3.5kg" is -3.5, "abc" is 0.
double valueOfText(const QString &text);

// A whole number written with a pattern of '0' places: zero-filled on the left
// to at least as many digits as the pattern has zeros, never truncated.
// formatWithPattern(7, "00000000") == "00000007"; (123, "0") == "123".
QString formatWithPattern(qint64 value, const QString &pattern);

// Date texts as the desk prints them.
QString dateTextIso(const QDate &d);     // 2026-12-12
QString dateTextSlash(const QDate &d);   // 2026/12/12
QString dateTextChinese(const QDate &d); // 2011年03月05日

// A date typed into a date-range box: 2026/01/01, 2026-1-1, 2026.01.01 or
// 20260101. An invalid date when the text is none of these or no real day.
QDate parseTypedDate(const QString &text);

// The code of a "code name" entry: the text before the first blank.
QString codeOfEntry(const QString &entry);
// A "code name" entry.
QString entryText(const QString &code, const QString &name);

// A character that shows nothing: one of Unicode's default-ignorable code
// points (a soft hyphen, the combining grapheme joiner, zero-width blanks and
// joiners, direction marks, variation selectors, a byte order mark, the Hangul
// fillers, tags) or another format character. Where a key's name is read or a
// password's key is looked for, these count as not there.
bool isInvisible(char32_t c);
// The text without the characters that show nothing.
QString withoutInvisible(const QString &text);
// A regular expression's class matching one character that shows nothing.
QString invisibleClass();

} // namespace fin
