// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>

namespace fin::detail {

// True when the ODBC driver behind db (Qt's QODBC) has found its link to the
// server broken (SQL_ATTR_CONNECTION_DEAD; FreeTDS answers from the state it
// keeps, without a round trip). Qt's connection stays "open" all the same.
// False for a link the driver holds for live, or that it cannot tell.
bool odbcLinkDead(const QSqlDatabase &db);

// The ODBC driver's word on the last call Qt's driver made on q's statement,
// when that call failed: its message with its SQLSTATE. nullopt when it did
// not fail (a warning, such as a text read in pieces, is no failure), and for
// a query of another driver. Qt's ODBC driver reads each value of a row with
// such a call and, when the call fails, hands on a null value and leaves the
// query's error as it was: asked right after one value was read, this tells a
// value the driver could not fetch from a NULL the server sent.
std::optional<QString> odbcCallFault(const QSqlQuery &q);

} // namespace fin::detail
