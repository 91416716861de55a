// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/Database.h"

#include <QString>

namespace fin {

// The table hint a SavedProbe's read takes after a table's name: on SQL Server
// the read waits for the locks of a transaction still running (also where the
// database reads row versions instead, READ_COMMITTED_SNAPSHOT), so a posting
// whose COMMIT is still under way is never read as absent; a wait past the
// session's lock time-out fails the read, and the outcome stays unknown.
// Nothing elsewhere: on PostgreSQL the server's own status of the transaction
// decides, and SQLite has no link to lose.
inline QString lockingRead(const Database &db)
{
    return db.backend() == Backend::SqlServer ? QStringLiteral(" WITH (READCOMMITTEDLOCK)")
                                              : QString();
}

} // namespace fin
