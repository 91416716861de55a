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
QSqlDatabase openQtConnection(const ConnectionSpec &spec, const QString &name);

} // namespace detail
} // namespace fin
