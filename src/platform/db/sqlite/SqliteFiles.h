// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/ConnectionSpec.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The SQLite files this program has open, so that a file the user chooses to
// write into is refused when it is one of them (Database::databaseFileRefusal),
// and a connection notices when its path no longer names the file it opened.
namespace fin::detail {

// What tells one file from every other whatever names it has: its device and
// inode (on Windows its volume's serial number and its file index).
struct FileIdentity
{
    quint64 volume = 0;
    quint64 file = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// The name of the file SQLite opens for path: the end of path's chain of
// symbolic links, in its folder's real path. SQLite names the file's log, the
// log's index and the journal after it (NAME-wal, NAME-shm, NAME-journal), so
// every name the desk derives from a database's path starts from this one.
QString sqliteFileName(const QString &path);

// Why the SQLite file at path (sqliteFileName) may not be opened: it has more
// than one name (hard links). SQLite keeps a log beside each name, so desks
// opening it by different names do not see each other's postings, and one
// name's log is read over the other's. Empty when it has one name or is not
// there.
QString moreNamesRefusal(const QString &path);

// Why a posting on the SQLite file at path (sqliteFileName), opened while it
// had one name, is refused: it gained another name since. Empty while it has
// one name (one stat).
QString moreNamesPostingRefusal(const QString &path);

// A path as a word of the shell steps given in a message are typed into:
// POSIX sh (in single quotes, each quote written '\''), or Windows' cmd (in
// double quotes, which no Windows name holds).
QString shellWord(const QString &path);

// The identity of the file path names now (through links), or none when the
// path names no file.
std::optional<FileIdentity> fileIdentity(const QString &path);

// The file as SQLite's URI, so that SQLite itself refuses a file that is not
// there (mode=rw) unless a new database is being set up.
QString sqliteUri(const ConnectionSpec &spec);

// Keeps a connection's file in the list of open files while the connection is
// open, and the identity of the file it opened. Made just after the file was
// opened: the connection keeps that file open, so its inode stays taken and
// no other file can come to have its identity meanwhile.
class OpenFileEntry
{
public:
    explicit OpenFileEntry(const QString &file);
    ~OpenFileEntry();
    OpenFileEntry(const OpenFileEntry &) = delete;
    OpenFileEntry &operator=(const OpenFileEntry &) = delete;

    // True while the connection's path still names the file it opened: false
    // once that file was moved, deleted or replaced by another one. One stat.
    bool inPlace() const;

    // The name SQLite opened the file under (sqliteFileName, the start of its
    // log's names), the path it was opened under (absolute) and its identity
    // then.
    const QString &file() const { return m_file; }
    const QString &path() const { return m_path; }
    const std::optional<FileIdentity> &identity() const { return m_identity; }

private:
    QString m_file;
    QString m_path;
    std::optional<FileIdentity> m_identity;
};

// The day and second now as the names of kept files carry it
// (yyyyMMdd-HHmmss).
QString dateStamp();

// A name beside name for a copy of it kept on the day and second of stamp
// (NAME.STAMP, else NAME.STAMP-2, ...), not yet taken.
QString datedName(const QString &name, const QString &stamp);

// What this program's own connections have of the SQLite database at path:
// one of them has that very file open and it is still in place (its log is
// the live log of this file); one of them has the file open, wherever it now
// is; one of them has the log files at the path open (its own, or the log of
// a file since moved or replaced). The program must not open and close a file
// it holds locks on: closing any descriptor of a file drops them all.
struct OwnUse
{
    bool inPlace = false;
    bool fileOpen = false;
    bool holdsLog = false;
};
OwnUse ownUseOf(const QString &path);

} // namespace fin::detail
