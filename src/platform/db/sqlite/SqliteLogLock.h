// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>

// The lock between desks that look at a left log, and who else has an
// SQLite file or its log open, as the system's lock table tells.
namespace fin::detail {

// Held by a desk from its look at the log beside the SQLite file at path
// (sqliteFileName) until it has opened the file and with it the log: one desk
// at a time looks at a left log and sets it aside, so that none renames a log
// another desk has just begun to write into. An exclusive lock on
// PATH-check.lock, a file of the desk's own beside the database, made for the
// time and removed with the lock; taken only when a log stands beside the
// file. While another desk holds it, waits under the busy note of
// Database::setFileCheckIndicator. The lock file is readable by every user,
// whatever the desk's umask. Without a folder the user may make files in
// (or on a read-only file system) it holds nothing: no log can be set aside
// nor a copy kept there either. A lock file the desk may not open is waited
// for while a desk holds it, and otherwise refuses (refusal()), as does a
// link to no file under its name and a lock file that cannot be made (a full
// disk): never is a log looked at without the lock elsewhere.
class LogCheckLock
{
public:
    explicit LogCheckLock(const QString &path);
    ~LogCheckLock();
    LogCheckLock(const LogCheckLock &) = delete;
    LogCheckLock &operator=(const LogCheckLock &) = delete;

    // Why the desk may not go on: the lock file stands there and this desk
    // may not open it (left by a desk of another user that died, readable
    // only by that user, or a link to no file), and no desk holds it; or it
    // cannot be made (a full disk). Empty when the lock is held, or when the
    // folder lets this user make no file in it.
    QString refusal() const;

private:
    QString m_name;
    QString m_refusal;
    int m_fd = -1;
};

// True when another process holds a lock in the log-index file (every open
// connection does). Only for a file this program has no connection to: the
// descriptor is closed again.
bool othersHoldIndex(const QString &shm);

// True when another process holds a lock on the file at path (or when that
// cannot be told).
bool othersLock(const QString &path);

// True when the programs in other processes that have the log of the file at
// path open all have that very file open too (SQLite keeps a lock on the
// file it opened while its connection is open): the log is theirs, written on
// this file. False when none has it open, or when that cannot be told.
bool logUsersHoldFile(const QString &path);

} // namespace fin::detail
