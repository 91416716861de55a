#pragma once

#include <QString>

// Whether the write-ahead log beside an SQLite file belongs to that file.
// Nothing in a log names its database: a log left at the path by a desk that
// died is read into whatever file stands there when the next desk opens it,
// a restored back-up or another office's file alike.
namespace fin::detail {

// The refusal to open the SQLite file at path (absolute) when a log with
// committed postings stands beside it that cannot be this file's: the file
// was put there (copied over or renamed into place: its status change is later
// than the log's last write) and the log's last page images are not all in it
// (as after a checkpoint, which writes them into the file). Reads the log and
// the file and writes nothing; a log this program itself has open on the very
// file is never looked into. Empty when the file may be opened. creating:
// a missing file is about to be made (a log beside it is no log of it).
QString strayLogRefusal(const QString &path, bool creating);

// True when another process has the log of the SQLite file at path open (its
// -shm, which every connection keeps while it is open), or when that cannot be
// told. Asks the system's lock table, without opening the file: closing a
// descriptor of it would drop this program's own locks on it.
bool othersAttachedToLog(const QString &path);

} // namespace fin::detail
