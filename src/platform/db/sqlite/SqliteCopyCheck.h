// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>
#include <QStringList>

// The check of a log left beside an SQLite file on private copies of the two
// in the temporary folder, as the next connection would read them.
namespace fin::detail {

// What SQLite's check says of a private copy of the file, alone and with the
// log read into it (as the next connection would read it). Not checked when
// the copy could not be made or SQLite could not read it through.
struct CopyCheck
{
    bool checked = false;
    bool fileSound = false;
    bool withLogSound = false;
    // What the file alone holds and the file with the log does not (both
    // sound, "表 NAME"), sorted by name.
    QStringList dropped;
};

// An object of a database's schema as the desk names it ("表 NAME"), from its
// type ("table", "index", "view", "trigger") and name.
QString schemaObject(const QByteArray &type, const QString &name);

// Copies the file at path and then its log (PATH-wal) into a folder of their
// own in the temporary folder (finance-log-check-PID-XXXXXX, removed after),
// and lets SQLite check the copy alone and with the log. Removes first the
// check folders that desks killed during their check left there. Unix only.
CopyCheck checkOnCopy(const QString &path);

// What SQLite's quick check (PRAGMA quick_check) finds in the file at path
// with the log beside it read in, through a connection of its own that leaves
// both files as they were: it never folds the log into the file, not even as
// it closes. Unix only.
struct InPlaceCheck
{
    // SQLite read the file through (else nothing is known).
    bool told = false;
    // What the check found wrong, as SQLite words it; empty when sound.
    QStringList found;
};
InPlaceCheck quickCheckInPlace(const QString &path);

} // namespace fin::detail
