#pragma once

#include <QByteArray>
#include <QVariant>

namespace fin::detail {

// Appends one row of width values in COPY's text format (values between tabs, a
// newline after), each written as Qt's PostgreSQL driver writes the same bound
// value into a statement, so that COPY and a statement store the same: the desk's
// wall-clock time, flags 1/0, money as its decimal text. No value can end its
// field, its row or the data.
void appendCopyRow(QByteArray &out, const QVariant *values, qsizetype width);

} // namespace fin::detail
