// An expense line's attachment records and their stored pictures and documents: reading and writing
// them.
#pragma once

#include "platform/db/Database.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace fin {

// One attachment record of an expense line (报销附件).
struct AttachmentRecord
{
    qint64 id = 0;
    QString type, signOff, amount, sheets, receipts, contract, remark, purchaseOrder;
};

// One stored picture or document of a record (报销附件图片).
struct AttachmentEntry
{
    qint64 id = 0;
    QString suffix;       // "Jpg" for a picture
    QByteArray thumbnail; // the picture's thumbnail; empty for a document
    bool isPicture() const { return suffix == QLatin1String("Jpg"); }
};

// The records of a line by id; amounts as "0.00", an empty value as empty text.
std::vector<AttachmentRecord> loadAttachments(Database &db, qint64 lineId);
// One record by its id; nothing when it is gone.
std::optional<AttachmentRecord> loadAttachment(Database &db, qint64 id);
// The sum of the records' sheet counts as a plain number ("7", "7.5").
QString totalSheets(const std::vector<AttachmentRecord> &records);
// "第 2 份  共 3 份  票据张数合计：7"
QString positionCaption(int current, int count, const QString &total);
// What an empty line shows.
QString emptyCaption();

std::vector<AttachmentEntry> loadAttachmentEntries(Database &db, qint64 attachmentId);

// The file type an entry may be opened as: its suffix cut to letters and digits,
// when it is one of the picture and document types the desk opens; empty when
// it is not.
QString openableSuffix(const QString &suffix);

// Writes the entry's bytes to <folder>/MyPictureFile/附件.<suffix> (the folder
// owner-only, the file replaced whole) and returns the path. Throws
// std::runtime_error with a message for the user when the type is not one the
// desk opens, the entry is gone or the file cannot be written.
QString cacheAttachmentEntry(Database &db, qint64 entryId, const QString &folder);

} // namespace fin
