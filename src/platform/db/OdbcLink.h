// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QSqlDatabase>

namespace fin::detail {

// True when the ODBC driver behind db (Qt's QODBC) has found its link to the
// server broken (SQL_ATTR_CONNECTION_DEAD; FreeTDS answers from the state it
// keeps, without a round trip). Qt's connection stays "open" all the same.
// False for a link the driver holds for live, or that it cannot tell.
bool odbcLinkDead(const QSqlDatabase &db);

} // namespace fin::detail
