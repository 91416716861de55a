// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/sqlite/SqliteFiles.h"
#include "platform/db/sqlite/SqliteKeptCopies.h"

#include <QString>

class QSqlDatabase;
struct sqlite3;

namespace fin::detail {

// A desk keeps its log beside the name it opened the file by while the file
// has other names (SqliteFileWatch::keepLogWhileNamed): should that name be
// removed and the desks pointed at another, that log would never be read. So
// a note is written beside each other name of the file in its folder
// (NAME-log-note.txt), naming the file and the log by their identities and
// the log's path; a desk opening the file by such a name refuses while the
// note stands (keptLogElsewhereRefusal). noteKeptLog writes them for the
// file at file (sqliteFileName), whose log is file-wal.
void noteKeptLog(const QString &file);

// Why the SQLite file at path (sqliteFileName), which has one name, may not be
// opened: the note beside it stands (the file and the log it names are
// there, the log holding more than its header): the postings in the log kept
// beside a removed name would be lost. Says how to give the file that name
// back. Empty when there is no note or it no longer stands.
QString keptLogElsewhereRefusal(const QString &path);

// The notes in the folder of the file at file that no longer stand (the name
// beside which one stands is gone, or the file or the log it names is another
// one or gone: the steps were followed), removed: a desk opened the file.
void forgetSpentNotes(const QString &file);

// The sentence of the refusal of a posting while the file has other names,
// before the steps: the name the file was opened by, which must stay, and its
// log.
QString keptLogStays(const QString &file);

// The SQLite file a connection opened, watched: whether its path still names
// it, and, once it does not, its write-ahead log folded back into it.
class SqliteFileWatch
{
public:
    // Made just after the connection opened the file at path.
    explicit SqliteFileWatch(const QString &path);

    // True while the file the connection opened is the file its path names.
    // Once it was moved, deleted or replaced, it stays false, whatever is put
    // back.
    bool inPlace();

    // Why a posting is refused while the file has more than one name (a hard
    // link made since it was opened: moreNamesPostingRefusal, with the name
    // that must stay, keptLogStays); empty while it has one. One stat; when
    // refused, the notes of noteKeptLog written.
    QString moreNamesRefusal() const;

    // The write-ahead log of a file no longer at its path stays under the old
    // name beside the path (SQLite closes a moved file without folding it in
    // or removing it), and the next connection to open whatever database is
    // then at the path reads it into that database: nothing in a log names its
    // database. So the log is folded into the file the connection db opened,
    // through the connection's own open files (a moved file keeps every
    // posting saved before it went), and emptied. To be tried again on every
    // refusal and at closing while other connections keep it from finishing.
    // Never while a desk in another process has the log open: the log at the
    // path may be that desk's now, its postings bound for the file there. The
    // log is the one SQLite keeps beside the file it opened (at the end of the
    // path's links).
    void foldLog(const QSqlDatabase &db);

    // Keeps the connection conn from folding its log into the file as it
    // closes while the file has more than one name: a program writing through
    // another name keeps a log of its own, whose pages fit the file only as it
    // was before this log is folded in. With both logs left, the steps to give
    // the file one name stop and call support (moreNamesRefusal) rather than
    // read the other log over the postings of this one. The notes of
    // noteKeptLog are written then.
    void keepLogWhileNamed(sqlite3 *conn) const;

    // The file the connection conn opened, no longer at its path, copied
    // through the connection (every posting saved before it went, its log's
    // included) to a dated name beside the path (PATH.yyyyMMdd-HHmmss), once:
    // a file moved away may be reachable by no name once the desk lets it go
    // (deleted, or a back-up renamed over it). The copy has the rights of the
    // file it copies (SqliteKeptCopies.h). Tried again while it fails.
    void keepOpenedFile(sqlite3 *conn);

    // Why postings are refused now (kFileNotInPlace), saying where the copy
    // of keepOpenedFile is, or that it could not be made.
    QString goneRefusal();

    // What keepOpenedFile did, told at closing to a clerk who met no refusal
    // (empty when nothing was tried, or the clerk was told).
    QString closingNotice() const;

private:
    OpenFileEntry m_entry;
    // The rights of the file as it was opened.
    std::optional<FileRights> m_rights;
    // Where the opened file was copied (empty until it was), and the name last
    // tried when the copy failed.
    QString m_kept;
    QString m_triedKeep;
    bool m_told = false;
    bool m_gone = false;
    // The log was folded into the file and emptied.
    bool m_logFolded = false;
};

} // namespace fin::detail
