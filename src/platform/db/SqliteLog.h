// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>

#include <memory>

// Whether the write-ahead log beside an SQLite file belongs to that file.
// Nothing in a log names its database: a log left at the path by a desk that
// died is read into whatever file stands there when the next desk opens it,
// a restored back-up or another office's file alike.
namespace fin::detail {

// What came of looking at the log beside an SQLite file before opening it.
struct LeftLogCheck
{
    // Why the file may not be opened; nothing was changed then. Empty when it
    // may be opened.
    QString refusal;
    // What was done to the files before they may be opened (a log of another
    // file renamed aside), to be told (tellFileNotice).
    QString notice;
};

// Looks at a log with committed postings left beside the SQLite file at path
// (sqliteFileName: where SQLite keeps its log) before a connection opens it,
// and decides from what the two files hold whether the log is the file's.
// A log that nobody has open is the file's when the file stood there as it
// was when the log was last written and holds no more pages than the log's
// file can (see below), or when SQLite finds the file sound with
// the log read into it (checked on a private copy of both, with the busy note
// of Database::setFileCheckIndicator) and the log takes nothing away that the
// file alone holds: no page past the log's last size (the desk never vacuums,
// so its file never shrinks), not more pages than the log's first posting
// left unless a checkpoint of the log began on the file (neither page rule
// for a file with auto-vacuum on), no table or index unless a transaction of
// the log itself dropped it.
// Then the file is opened with it, as SQLite opens it; a file changed since
// the log's last write (other than by a checkpoint of the log) is first
// copied beside itself under a dated name, its log with it, the two checked
// together (quick_check) before any desk posts, and that is told; a check
// that fails leaves both as they were and refuses. A sound log that
// would take something away refuses the file, changing nothing. A log that
// makes a sound file unsound is another file's: it
// is renamed aside under a dated name beside the file (and its index with it),
// never deleted, and the file is opened. When both are unsound the file is
// refused. A log that other programs have open is the file's when each of
// them has this very file open too, or when the file holds what the log's
// last checkpoint copied into it; otherwise the file was put there under
// those programs and is refused. A log this program itself
// has open on the very file is never looked into. creating: a missing file is
// about to be made (a log beside it is no log of it, and is set aside).
LeftLogCheck checkLeftLog(const QString &path, bool creating);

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

// The path as the messages name it, in the system's own separators.
QString native(const QString &path);

// Shows the busy note of Database::setFileCheckIndicator while the file at
// path is looked at, until the value returned goes.
std::shared_ptr<void> showCheckNote(const QString &path);

// Tells what checkLeftLog did (Database::setFileNoticeHandler; without one, on
// the standard error).
void tellFileNotice(const QString &text);

// True when another process has the log of the SQLite file at path open (its
// -shm, which every connection keeps while it is open), or when that cannot be
// told. Asks the system's lock table, without opening the file: closing a
// descriptor of it would drop this program's own locks on it.
bool othersAttachedToLog(const QString &path);

} // namespace fin::detail
