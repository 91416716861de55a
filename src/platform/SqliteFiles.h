#pragma once

#include "platform/ConnectionSpec.h"

#include <QString>

// The SQLite files this program has open, so that a file the user chooses to
// write into is refused when it is one of them (Database::databaseFileRefusal).
namespace fin::detail {

// The file as SQLite's URI, so that SQLite itself refuses a file that is not
// there (mode=rw) unless a new database is being set up.
QString sqliteUri(const ConnectionSpec &spec);

// Keeps a connection's file in the list of open files while the connection is
// open.
class OpenFileEntry
{
public:
    explicit OpenFileEntry(const QString &file);
    ~OpenFileEntry();
    OpenFileEntry(const OpenFileEntry &) = delete;
    OpenFileEntry &operator=(const OpenFileEntry &) = delete;

private:
    QString m_file;
};

} // namespace fin::detail
