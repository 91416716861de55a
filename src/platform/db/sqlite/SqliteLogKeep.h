// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/sqlite/SqliteLog.h"

#include <QString>
#include <QStringList>

// Keeping and setting aside the files beside a left log: the file and its
// log copied under dated names before the log is read into the file and
// checked, the log renamed aside (see SqliteLog.h).
namespace fin::detail {

// The check of the file with its log on copies in the temporary folder could
// not be made: nothing is known of the files, nothing was changed.
QString cannotCheckRefusal(const QString &path);

// What stood at the path when the log beside it was set aside.
enum class Beside { File, EmptyFile, NoFile };

// Renames the log beside the file at path and its index aside under dated
// names, telling so; refuses when the log cannot be renamed, changing
// nothing, saying what the way forward loses: the log's transactions
// (postings). A log another desk set aside meanwhile is looked at again.
LeftLogCheck setAsideOrRefuse(const QString &path, Beside beside, int transactions);

// The file at path with its log read in is not sound (what SQLite found, or,
// where the file alone was found sound, nothing more): the log holds damaged
// pages, or it came from another file. Both stay where they are; says what
// each way forward loses (transactions: how many the log holds).
QString logBreaksFileRefusal(const QString &path, const QStringList &found, bool fileAloneSound,
                             int transactions);

// Copies the file and its log beside them under dated names
// (PATH.yyyyMMdd-HHmmss, PATH-wal.yyyyMMdd-HHmmss: not the copy's log name,
// so that the file's copy opens as the file was), and has the copies on disk,
// before the log is read into the file; then has SQLite check the file with
// the log read in, leaving both as they were, before any desk posts. Refuses
// when it cannot keep the copies, and when the check fails (the copies are
// removed then, or put back where anything wrote the file or the log
// meanwhile), saying what each way forward loses (transactions: how many the
// log holds).
LeftLogCheck keepFileAndOpen(const QString &path, int transactions);

} // namespace fin::detail
