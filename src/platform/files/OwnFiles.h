// platform/files: files written whole: the desk's own files, settings, support log, workbooks.
#pragma once

#include "platform/files/xlsx/FileErrors.h"
#include "platform/files/xlsx/PackageCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>

// Writing the files the desk makes itself (its support log, the attachment
// cache, bank files, printed PDFs): never through a link planted at the name,
// never into a database file this program has open.
namespace fin {

// Why the desk may not write the file at path: one of the database files it
// has open (Database::databaseFileRefusal), or a name that stands for a link,
// a folder, a device or anything but a plain file. Empty when path names a
// plain file or nothing yet. Looks only at the name (lstat); opens nothing.
QString fileWriteRefusal(const QString &path);

// Opens path to append to it, creating it with permissions when it is not
// there, without following a link at the name; a file that is not a plain one
// is refused. An existing file is given permissions too. Returns the refusal,
// or empty with file open for appending.
QString openToAppend(QFile &file, const QString &path, QFileDevice::Permissions permissions);

// Puts bytes at path with permissions through writeWholeFile (a link planted
// there is refused before, and the rename replaces a name, never a link's
// target). Returns the refusal or what failed (writeFailureText); empty once
// the file is in place.
QString replaceFile(const QString &path, const QByteArray &bytes,
                    QFileDevice::Permissions permissions);

// What became of a file a write to it failed on.
struct FileWriteFailure
{
    QString reason;        // in Chinese, from fileErrorReason or the desk's own check
    QString refusal;       // or a whole sentence refusing the name (fileWriteRefusal)
    bool existed = false;  // the file was there before
    bool untouched = true; // byte for byte what it was before (or still not there)
    // The new bytes are in place under the name, but the folder could not be
    // flushed to the disk: the name may not last through a power cut.
    bool placed = false;
};

struct WholeFileOptions
{
    // What a file created now may be read and written by.
    QFileDevice::Permissions newFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // An existing file keeps its permissions, owner and group (as far as the
    // user may give them); otherwise it gets newFilePermissions too.
    bool keepPermissions = true;
    // Write the file a chain of symbolic links at the name ends at, keeping
    // the links; otherwise a link at the name is refused.
    bool throughLinks = false;
    // Where the folder may not be written but the file may (a shared file in
    // a folder the clerk only reads), write the file in place: only after room
    // for all of it is taken on the disk, and with its old bytes put back
    // should any step fail.
    bool inPlaceWhenFolderIsLocked = false;
};

// Puts bytes at path whole, or leaves the file as it was: written into a new
// file beside it, flushed to the disk, its size read back, and only then
// renamed over the name (an existing file's permissions, owner and group are
// kept as far as the user may). None once every byte is in place.
std::optional<FileWriteFailure> writeWholeFile(const QString &path, const QByteArray &bytes,
                                               const WholeFileOptions &options = {});

// The sentence for the user: which file, why, and truthfully what it holds now.
QString writeFailureText(const QString &path, const FileWriteFailure &failure);

// For a file another library writes (a printed PDF): an empty file of the
// user's only, under a new name beside path, made exclusively. Returns the
// reason in Chinese it could not be made (also when path is a file the user
// may not write), or empty with tempPath set.
QString newFileBeside(const QString &path, QString &tempPath);

// Puts the file another library wrote at tempPath (newFileBeside) at path:
// only once it is on the disk, reads back whole (readBackReason; pdfPages the
// pages a PDF is to hold, -1 for any) and has the permissions of the file it
// replaces (or what any new file of the user gets). The temporary file is
// removed when it fails.
std::optional<FileWriteFailure> placeWrittenFile(const QString &tempPath, const QString &path,
                                                 int pdfPages = -1);

// Reads the file another library wrote at file back whole before it takes the
// name path, as what it is by its first bytes or by that name's suffix: a
// workbook package opens as a zip whose every part inflates to its size and
// checksum, each worksheet ending with its closing tag, every XML part it
// wrote well-formed and each worksheet holding the rows written
// (xlsx::packageFault against package, when given); a PDF ends with "%%EOF" after the
// cross-reference table its last "startxref" points at, and holds pdfPages pages (when not -1). Any
// other file passes. Empty when whole, else the reason in Chinese: what cut it short
// (unfinishedFileReason) when the system shows it; for a part copied from the clerk's workbook
// (package->source) that does not read whole there either, that the workbook itself is damaged;
// else what is missing, with the disk that let part of it go unwritten and the step to take (a PDF
// short of pages: only that).
QString readBackReason(const QString &file, const QString &path, int pdfPages = -1,
                       const xlsx::WrittenPackage *package = nullptr);

// Whether the disk folder is on has no room or no file left now.
bool diskIsFull(const QString &folder);

// Why a file another library wrote into folder came out short, reached bytes
// long (-1: unknown): it ran into the user's file-size limit, or the disk is
// full (diskIsFull); else that it is incomplete, the disk perhaps full for a
// moment, and the step to take.
QString unfinishedFileReason(const QString &folder, qint64 reached = -1);

// Whether a file of size bytes stands at or past the file-size limit the
// system sets this process (none: false).
bool atFileSizeLimit(qint64 size);

// Why the user cannot make a file in folder now (the first folder of its path
// that exists answering for one still to be made): the disk is read-only, no
// permission, ... (fileErrorReason); empty when nothing stands in the way.
QString folderWriteReason(const QString &folder);

// Appends bytes to an open file whole: what a failed write left of them is cut
// off again. False when they could not all be written.
bool appendWhole(QFile &file, const QByteArray &bytes);

// Flushes the file at path (written by another library) to the disk and
// checks it still holds size bytes (any size when size < 0); empty when it
// does, else the reason in Chinese.
QString syncWrittenFile(const QString &path, qint64 size = -1);

// Flushes the folder the file at path is in to the disk, so that a name just
// given to the file lasts through a power cut. Returns why it could not be
// flushed (fileErrorReason), or empty: also where the file system cannot
// flush a folder at all, or the folder may not be read.
QString syncFolderOf(const QString &path);

// The sentence for the user when the file at path was put in place but its
// folder could not be flushed to the disk (syncFolderOf's reason).
QString notKeptText(const QString &path, const QString &reason);

// Gives the file at path the owner and group a file it replaced had (read
// before it was replaced), as far as the user may: another user's file stays
// theirs when the user is the administrator, and the group keeps the access its
// bits give it. Does nothing where files have no such owners.
void giveOwner(const QString &path, uint ownerId, uint groupId);

} // namespace fin
