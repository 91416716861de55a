// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/ConnectionSpec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

struct sqlite3;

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

// The bytes of the SQLite file a connection opened, watched for a copy put
// over them in place: `cp bk.db f.db` or `cat bk.db > f.db` under a running
// desk leaves the same file (device and inode, so OpenFileEntry::inPlace
// holds) with another file's pages, and the connection's log and page cache
// then make a damaged database of the two.
//
// In WAL mode only a checkpoint writes the file, and a checkpoint only copies
// page images of the log into it, in the log's order; SQLite writes every
// image of page 1 with the change counter it last read plus one (offset 24),
// so the counter of a file's page 1 never goes down. Checkpoints come from this
// connection, other connections of the desk and sibling programs alike, so the
// rule goes by what the files hold, not by who checkpointed. Page 1 of the
// file (P, read through the connection's own descriptor: opening and closing
// another would drop its locks) is compared with page 1 when the file was last
// found its own (B) and with the log (its header's salt tells its round: a
// checkpoint that went through the whole log lets the next writer begin the
// log again under a new salt, or truncates it):
//   P the same as B                                  own
//   P's change counter below B's                     a copy (the counter never
//                                                    goes down)
//   the log in the same round as then                own only when P is one of
//                                                    the round's images of page
//                                                    1 from the first image
//                                                    equal to B on
//   the log begun again or emptied since             own when P is one of the
//                                                    new round's images of page
//                                                    1, or its counter is not
//                                                    below B's
// What it cannot tell: a copy whose page 1 is the file's own page 1 (taken
// since page 1 last changed), and, once the log was begun again, a copy of
// another lineage whose counter is not below B's. Each time the file is found
// its own, P becomes B. Unix only (elsewhere every file is its own).
class FileBytesWatch
{
public:
    // Takes what the file the connection conn opened holds now as its own.
    void take(sqlite3 *conn, const QString &file);

    // True while every change of the file's page 1 since it was last found
    // its own can be a checkpoint's (see above); then what it holds now is
    // taken as its own. Once false, false for good.
    bool own(sqlite3 *conn);

private:
    QString m_file;
    QByteArray m_page1;
    QByteArray m_salt;
    bool m_foreign = false;
};

// The checks of the bytes of the SQLite file a connection opened, made before
// each posting: they are still the file's own (FileBytesWatch), and, the first
// time this user's desk posts into the file (checkedBefore), SQLite's quick
// check passes on them, run through the connection under the busy note of
// Database::setFileCheckIndicator. A file found overwritten keeps its log out
// of the file: at the refusal the desk copies its log beside it
// (PATH-wal.yyyyMMdd-HHmmss), and it closes without folding the log in and
// then sets the log aside (unless other programs still have it open).
class FileContentGuard
{
public:
    // Made just after the connection conn opened the file at path; made:
    // the desk has just made the file (nothing to check).
    FileContentGuard(sqlite3 *conn, const QString &path, bool made);

    // Why a posting is refused now: the file was overwritten, or it fails its
    // first check. Empty when it may go on. Once refused, refused for good.
    QString postingRefusal(sqlite3 *conn);

    // Called just before the connection conn closes: true when the file was
    // overwritten (looked at once more), and then conn will not fold its log
    // into the file as it closes.
    bool closing(sqlite3 *conn);

    // Called once the connection closed after closing said true: the log set
    // aside, and what to tell the clerk (empty when the refusal told it).
    QString closed();

private:
    QString keepLogCopy();

    QString m_file;
    FileBytesWatch m_bytes;
    bool m_checked = false;
    QString m_refusal;
    bool m_overwritten = false;
    QString m_keptLog;
    bool m_told = false;
};

// Whether this user's desk found the SQLite file at path sound before: SQLite's
// quick check passed on it (noteCheckedFile) as the file it is now (its device,
// inode and, where the system keeps it, the time it was made: an inode number
// freed by a deleted file is soon given to a new one). The record is a file of
// the desk's data folder holding the 256 files noted last, one line for each
// inode; without it every file is new.
bool checkedBefore(const QString &path);
void noteCheckedFile(const QString &path);

// Why postings are refused on the SQLite file at path: its bytes were
// overwritten under the desk (FileBytesWatch), and keptLog (empty when it
// could not be made) is where the desk copied its log.
QString overwrittenRefusal(const QString &path, const QString &keptLog);

// The same met only as the desk closes: what it did with its log (keptLog,
// empty when it could not keep it; leftInUse: other programs still have the
// log open, so it stays beside the file too).
QString overwrittenClosingNotice(const QString &path, const QString &keptLog, bool leftInUse);

// Why postings are refused on the SQLite file at path, opened for the first
// time, which SQLite's quick check does not find sound (found: what it says).
QString unsoundFileRefusal(const QString &path, const QStringList &found);

} // namespace fin::detail
