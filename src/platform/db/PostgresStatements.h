// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QByteArray>
#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <optional>

typedef struct pg_conn PGconn;

// Statements run through libpq on the connection Qt's PostgreSQL driver works
// on: prepared once under a name of our own, then executed with the values sent
// as the protocol's parameters, where Qt's driver writes every value into the
// text of an EXECUTE that the server parses anew each time.
namespace fin::detail {

// sql with its '?' marks numbered "$1", "$2", ... as Qt's driver numbers them
// (a mark between quotes is no mark).
QString numberedPlaceholders(const QString &sql);

// Prepares sql, a statement of our code with '?' marks, on conn under name; the
// parameters' types are left to the server, as Qt's driver leaves them. Returns
// the error in the form Qt's driver gives a statement's.
std::optional<QSqlError> postgresPrepare(PGconn *conn, const QByteArray &name, const QString &sql);

// Runs the statement prepared under name with values as its parameters, each
// sent as the text Qt's driver writes for the same bound value (so both ways
// store the same), and sets changed to the number of rows it changed. Returns
// the error in the form Qt's driver gives a statement's.
std::optional<QSqlError> postgresExecutePrepared(PGconn *conn, const QByteArray &name,
                                                 const QVariantList &values, int &changed);

// Frees the statement prepared under name (a failure leaves it to the end of
// the session).
void postgresDeallocate(PGconn *conn, const QByteArray &name);

} // namespace fin::detail
