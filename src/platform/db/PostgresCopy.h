// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QByteArray>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "platform/db/Database.h"

#include <functional>
#include <optional>

typedef struct pg_conn PGconn;

namespace fin::detail {

// Appends one row of width values in COPY's text format (values between tabs, a
// newline after), each written as Qt's PostgreSQL driver writes the same bound
// value into a statement, so that COPY and a statement store the same: the desk's
// wall-clock time, flags 1/0, money as its decimal text. No value can end its
// field, its row or the data.
void appendCopyRow(QByteArray &out, const QVariant *values, qsizetype width);

// Appends value as the text of a statement's parameter, written as Qt's
// PostgreSQL driver writes the same bound value into a statement (as
// appendCopyRow writes it, unescaped); returns false, appending nothing, for
// NULL. A text holding U+0000 is refused.
bool appendParameterValue(QByteArray &out, const QVariant &value);

// Runs sql, a "COPY table (columns) FROM STDIN", on the libpq connection conn
// and sends the rows in COPY's text format that nextPiece appends to the empty
// buffer it is given, piece by piece, until it appends nothing. The server
// stores one piece while the next is written. Returns the first error, in the
// form Qt's driver gives a statement's; the connection is ready for the next
// statement either way. Whatever nextPiece throws ends the COPY as failed and
// goes on to the caller.
std::optional<QSqlError> postgresCopyIn(PGconn *conn, const QString &sql,
                                        const std::function<void(QByteArray &)> &nextPiece);

// Runs sql, a statement with "?" marks, on the libpq connection conn with the
// values as Qt's PostgreSQL driver writes them, and hands each row of its
// result to eachRow. Returns the error in the form Qt's driver gives it.
std::optional<QSqlError> postgresReadRows(PGconn *conn, const QString &sql,
                                          const QVariantList &params,
                                          const Database::RowVisitor &eachRow);

} // namespace fin::detail
