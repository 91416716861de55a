// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/SqliteFiles.h"

#include <QString>

class QSqlDatabase;

namespace fin::detail {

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
    // link made since it was opened: moreNamesPostingRefusal); empty while it
    // has one. One stat.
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

private:
    OpenFileEntry m_entry;
    bool m_gone = false;
    // The log was folded into the file and emptied.
    bool m_logFolded = false;
};

} // namespace fin::detail
