#pragma once

#include "platform/SqlDialect.h"

#include <QString>

namespace fin {

// What a connection string says, parsed. Three forms are understood:
//   the suite's OLE DB text "Provider=SQLOLEDB.1;Password=...;User ID=...;
//     Initial Catalog='...';Data Source='...'" (SQL Server through ODBC/FreeTDS),
//   "Provider=SQLite;Data Source=FILE",
//   "Provider=PostgreSQL;Host=...;Port=...;Database=...;User ID=...;Password=..."
//     (an optional "Schema=..." sets the search path).
struct ConnectionSpec
{
    Backend backend = Backend::SQLite;
    QString host;
    int port = 0;
    QString database; // catalogue name, or the file for SQLite
    QString user;
    QString password;
    QString schema;
    QString odbcDriver = QStringLiteral("FreeTDS");
    // SQLite: make an empty file when there is none. Off for every connection
    // string: a mistyped path is refused instead of becoming an empty database.
    bool createFile = false;
    // SQLite: how long a statement waits for another connection's lock (another
    // desk saving into the same file) before it gives up.
    int lockWaitMs = 10000;

    // Throws DbError when the text names no known provider.
    static ConnectionSpec parse(const QString &connectionString);
    // SQL Server from its four values, taken as they are (a server "host,port"
    // names the port, as in the OLE DB text).
    static ConnectionSpec sqlServer(const QString &server, const QString &user,
                                    const QString &password, const QString &catalogue);
    // For messages and logs: everything but the password.
    QString describe() const;
};

} // namespace fin
