// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/ConnectionSpec.h"

#include <QString>

namespace fin::detail {

struct OdbcLogin
{
    QString text;     // what Qt's ODBC driver takes as the connection text
    QString user;     // appended by it as "UID=" ...
    QString password; // ... and "PWD=" ...
};

// The log-in Qt's ODBC driver makes to SQL Server through FreeTDS for spec.
// Throws DbError, naming the setting, for a value that ODBC cannot carry as it
// is or that the log-in would cut short: nothing is sent then.
OdbcLogin odbcLogin(const ConnectionSpec &spec);

} // namespace fin::detail
