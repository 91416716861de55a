// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace fin {

struct ConnectionSpec;

namespace detail {

// Opens Qt's connection named name to spec's database (added if Qt has none of
// that name yet) and returns it. A connection that cannot be opened is a
// DbError saying why in the clerk's words: the file that is missing or holds a
// stray log, the server that refused or was not found, the time waited.
// On SQL Server serverSocket, when given, is set to the socket the ODBC
// driver opened (-1: not known). On a server the link is set up to be told
// within spec.deadLinkSeconds when it stops answering (see LinkTimes).
QSqlDatabase openQtConnection(const ConnectionSpec &spec, const QString &name,
                              int *serverSocket = nullptr);
// The same on a connection Qt already has, opened again (from any thread: Qt
// hands a named connection only to the thread that made it).
void openQtConnection(const ConnectionSpec &spec, QSqlDatabase &db, int *serverSocket = nullptr);

} // namespace detail
} // namespace fin
