// platform/files: files written whole: the desk's own files, settings, support log, workbooks.
#pragma once

#include "platform/files/xlsx/PackageCheck.h"
#include "platform/files/xlsx/Sheet.h"

#include <QString>

#include <chrono>
#include <functional>

namespace fin {

// Writes sheet into the .xlsx workbook at path, which then opens on it.
//
// A missing file becomes a new workbook holding this one sheet. An existing
// workbook keeps everything but the old content of the sheet of that name
// (which keeps its place, tab colour and the formulas elsewhere that refer to
// it), or gets the sheet added after its last one: the other sheets, charts,
// pictures, comments, formats, defined names, macros and print settings stay
// as they were. A name equal to another sheet's apart from letter case, a file
// that is no readable workbook and an encrypted workbook are refused.
//
// The workbook is written to a temporary file beside path and then put in its
// place with the access the old file had, so a failure never leaves a
// half-written file there. Throws WorkbookError.
void saveSheetToWorkbook(const QString &path, const Sheet &sheet);

// saveSheetToWorkbook with more rows after the sheet's own, as if they were
// the sheet's: they are taken from more.text row by row as they are written,
// never copied into the sheet.
void saveSheetToWorkbook(const QString &path, const Sheet &sheet, const StreamedRows &more);

// Runs write on a temporary file beside path, then puts that file in path's
// place (keeping the access an old file had): path shows the old file or the
// whole new one, never a half-written one. A symbolic link stays: the file it
// leads to is the one replaced. A file that is read-only, or that the user may
// not write, is refused before write runs. A replaced file keeps its owner and
// group as far as the user may give them. Two writes of one file, from this
// desk or another, take turns (a lock file beside it; the second waits up to
// lockWait). Throws WorkbookError; whatever write throws leaves path untouched.
inline constexpr std::chrono::milliseconds kFileInPlaceLockWait{10 * 1000};
void writeFileInPlace(const QString &path, const std::function<void(const QString &)> &write,
                      std::chrono::milliseconds lockWait = kFileInPlaceLockWait);

// writeFileInPlace for a workbook package: write returns what it wrote, and
// the file is read back against that before it takes the name (every part
// written anew well-formed XML, each worksheet written holding exactly its
// rows; see xlsx::packageFault). A part a library left short or broken, on a
// disk that was full for a moment, never takes the name.
void writeWorkbookInPlace(const QString &path,
                          const std::function<xlsx::WrittenPackage(const QString &)> &write,
                          std::chrono::milliseconds lockWait = kFileInPlaceLockWait);

// The folder libxlsxwriter is to keep its temporary files in while it writes
// the workbook file: file's own. There a full disk or a file-size limit
// stops the workbook's own writes too, which the library reports, and the
// system's temporary folder, perhaps on a smaller disk, plays no part.
QByteArray workbookTempFolder(const QString &file);

// Why libxlsxwriter could not close (write) a workbook, in Chinese: its error
// code, and the system's error number right after (0 when none).
QString xlsxWriteReason(int libraryError, int systemError);

// Runs an export's write and returns an empty text, or what the user is told
// when it failed: a WorkbookError's message, that memory ran out, or the text
// of any other error. Nothing write throws gets past it.
QString workbookWriteFailure(const std::function<void()> &write);

// The file an export writes for a name chosen by the user: a name ending in
// ".xls" (the old format, which the desk does not write) or without a suffix
// gets ".xlsx"; any other name stays as chosen.
QString xlsxFileName(const QString &chosen);

} // namespace fin
