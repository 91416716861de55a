// platform/base: services every floor may use: messages, clock, shell, links, memory, DbError.
#pragma once

class QApplication;

namespace fin {

// Keeps the program's own dialogs out of the files in a folder they list.
//
// A dialog that lists a folder (a file dialog, the print dialog's output-file
// box and its completer) names each file's type and icon by reading the first
// bytes of the file. Opening and closing a file drops every POSIX lock the
// process holds on it, SQLite's included: once such a dialog has looked into
// the folder of a shared SQLite database, another desk closing the database
// takes itself for its last user and deletes the write-ahead log this desk
// still writes into, and committed postings are lost.
//
// From this call on, every file-system model in a window the application shows
// tells types and icons from the file's name alone (set before the model has
// looked at any file: the model does so on the event loop, after the window is
// shown), and file dialogs are Qt's own, since a platform dialog running inside
// the process would read the files as well.
void keepDialogsOutOfFiles(QApplication &app);

} // namespace fin
