#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace fin {

// Receipt numbers of a book. A book with first number S and last number E holds
// one receipt for every whole number from S to E, each written zero-filled to as
// many characters as S has (a wider number keeps all its digits). Numbers are
// read as the whole number their leading digits spell, as the value of a text
// reads them; up to 18 digits are exact.

// The whole number a receipt-number text starts with (after blanks and an
// optional sign); 0 when it starts with no digit; none when it has more than 18
// digits.
std::optional<qint64> ReceiptNumberValue(const QString &text);

// How many receipts the range from start to end holds: 0 when end is below
// start; none when either number is too long to read exactly.
std::optional<qint64> CountReceiptNumbers(const QString &start, const QString &end);

// Every receipt number from start to end, in order; empty when end is below
// start or a number is too long to read exactly. Callers check the count first.
QStringList ExpandReceiptNumbers(const QString &start, const QString &end);

// The last number of a book proposed from its first number and its copies:
// value(start) + value(copies) - 1, zero-filled to the width of start (at most
// 69). Empty when start is empty, or when the end has more than 18 digits and
// cannot be written exactly: the end box is then left alone.
QString ProposeEndNumber(const QString &start, const QString &copies);

} // namespace fin
