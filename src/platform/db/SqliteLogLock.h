// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>

// Who else has an SQLite file or its log open, as the system's lock table
// tells (the lock between desks itself, LogCheckLock, is in SqliteLog.h).
namespace fin::detail {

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
