// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

struct sqlite3;

// The copies the desk keeps beside an SQLite file (a file moved away under a
// running desk, the file and its log before a left log is read in): made with
// no rights for other users, then given the rights of the file they copy, so
// that no moment exists in which a copy of the log-in passwords is readable by
// more users than the file itself; and the dated copies listed where they
// fill the disk.
namespace fin::detail {

// Who may read and write a file: its mode's rights, its owner and group.
struct FileRights
{
    quint32 mode = 0600;
    quint32 owner = 0;
    quint32 group = 0;
};

// The rights of the file at path now (through links); none when it is not
// there.
std::optional<FileRights> rightsOf(const QString &path);

// The rights of the file this program has open under the identity (device,
// inode) given, wherever it now is (a file moved or deleted under a running
// desk); none when no descriptor of this program has it open. Asks fstat of
// the program's descriptors: opens and closes nothing.
std::optional<FileRights> rightsOfOpenFile(quint64 device, quint64 inode);

// Copies the file at from into a new file at to, beside it, with its rights
// (keepRights), on disk before its name is: under a name of its own first, so
// that a copy cut short never carries the name, and never over a file already
// at to. False, with nothing left under either name, when it cannot.
bool copyWithRights(const QString &from, const QString &to);

// Copies the database conn has open into a new file at to, through SQLite's
// own back-up (what the connection reads: the file with its log), made first
// under a name of its own with no rights for other users and given the rights
// given (or kept private without them) before SQLite writes into it. False,
// with nothing left under either name, when it cannot.
bool backUpWithRights(sqlite3 *conn, const QString &to, const std::optional<FileRights> &rights);

// The dated copies kept beside the SQLite file under each of names (the name
// SQLite opened, the path a desk was given: NAME.yyyyMMdd-HHmmss, NAME-wal.…,
// NAME-shm.…, with -2, -3 … when one second held more) with their sizes and
// dates, and when they may be moved off the disk, as a paragraph for a
// refusal that asks for room on that disk; empty when there are none. Never
// that one may be deleted: it may be the only one holding a posting.
QString datedCopiesOnDisk(const QStringList &names);

// When the file and log kept before a left log was read in (PATH.STAMP and
// PATH-wal.STAMP) may leave the disk: a sentence of the notices after such a
// recovery.
QString whenKeptPairMayGo(const QString &file, const QString &log);

} // namespace fin::detail
