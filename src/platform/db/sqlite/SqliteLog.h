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
    // The log went or changed while it was looked at (another desk set it
    // aside, or opened it): to be looked at again from the top.
    bool again = false;
};

// The answer that has checkLeftLog look at the log again from the top.
inline LeftLogCheck lookAgain()
{
    return {{}, {}, true};
}

// The verdict on a log beside an SQLite file, from what the files show to
// what is done, case by case and in this order (checkLeftLog, then
// checkUnusedLog or checkLiveLog, then judgeLeftLog). Nothing in a log names
// its file: a log nobody has open is read into its file only once both are
// kept under dated names ("keep": keepFileAndOpen), so that every such merge
// can be undone, and checked after (quick_check; put back and refused when it
// fails, logBreaksFileRefusal).
//
//   What the files show                                 What is done
//   --------------------------------------------------  --------------------------
//   no log; this program's own connection has the file  open
//   log of the header alone, nobody holding it          open
//   log of the header alone that others hold, the file  refuse (liveLogRefusal)
//     not the one they hold
//   --- a log nobody has open (checkUnusedLog) ---
//   no transaction in it                                open
//   no file there, one to be made                       set it aside, make the file
//   this program has the file open by another name      refuse (liveLogRefusal)
//   a file of 0 bytes                                   set it aside, open
//   the file holds every page the log would write       open (reading it changes
//                                                       nothing)
//   page 1 fits, file untouched since (its change time  keep, check, open
//     neither after its last write nor the log's), and
//     no more pages than the log's own file can have
//   --- otherwise, checked on copies (checkOnCopy) ---
//   the copies cannot be made or read                   refuse (cannotCheckRefusal)
//   file with log sound (and page 1 fits, or the file   refuse (conflictRefusal),
//     alone unsound), but it takes away pages, or a     each way forward with what
//     table or index no transaction of the log dropped  it loses
//   the same, nothing taken                             keep, check, open
//   the file alone sound, page 1 fits                   refuse (logBreaksFile-
//                                                       Refusal): maybe its own
//                                                       log with a damaged page
//   the file alone sound, page 1 does not fit           set the log aside, open
//   neither sound                                       refuse (bothDamagedRefusal)
//   --- a log others have open (checkLiveLog) ---
//   each of them holds this very file                   open (their live log)
//   the file older than the log's last write, or        open
//     holding its last images or last checkpoint
//   otherwise                                           refuse (liveLogRefusal)
//   --- and wherever the log went or changed meanwhile (another desk set it
//   aside, or opened it): looked at again from the top.

// Looks at a log with committed postings left beside the SQLite file at path
// (sqliteFileName: where SQLite keeps its log) before a connection opens it,
// and does what the table above says. The copies are checked with the busy
// note of Database::setFileCheckIndicator. A log this program itself has open
// on the very file is never looked into. creating: a missing file is about to
// be made (a log beside it is no log of it, and is set aside).
LeftLogCheck checkLeftLog(const QString &path, bool creating);

// The path as the messages name it, in the system's own separators.
QString native(const QString &path);

// Shows the busy note of Database::setFileCheckIndicator while the file at
// path is looked at, until the value returned goes.
std::shared_ptr<void> showCheckNote(const QString &path);

// The same busy note with text of its own.
std::shared_ptr<void> showBusyNote(const QString &text);

// Tells what checkLeftLog did (Database::setFileNoticeHandler; without one, on
// the standard error).
void tellFileNotice(const QString &text);

// True when another process has the log of the SQLite file at path open (its
// -shm, which every connection keeps while it is open), or when that cannot be
// told. Asks the system's lock table, without opening the file: closing a
// descriptor of it would drop this program's own locks on it.
bool othersAttachedToLog(const QString &path);

} // namespace fin::detail
