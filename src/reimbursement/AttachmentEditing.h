// Editing an expense line's attachment records: the entry fields as typed, why a record cannot be
// saved, and saving and deleting records and their files.
#pragma once

#include "Attachments.h"

#include <QDateTime>
#include <QImage>

#include <optional>

class QWidget;

namespace fin {

// The entry fields of an attachment record as typed.
struct AttachmentInput
{
    QString type;     // 附件类型
    QString amount;   // 金额
    QString sheets;   // 附件数量 (票据数量)
    QString receipts; // 票据编号
    QString signOff;  // 签报号 (文件号)
    QString contract; // 合同编号
    QString remark;   // 备注
};

// Why a record cannot be saved: the message, and the entry field (0 amount,
// 1 sheet count) the user is sent back to.
struct InputProblem
{
    QString message;
    int field = 0;
};

// An amount of 0 (or none) refuses the save; a sheet count must be a whole
// number, and with requireSheets also more than 0.
std::optional<InputProblem> checkAttachmentInput(const AttachmentInput &input, bool requireSheets);

// Who saves and when: stamped on the record.
struct AttachmentStamp
{
    QString userCode;
    QDateTime at;
};

// Stores a new record of the line and returns it as read back. A text is stored
// trimmed, or NULL when nothing was typed; an empty sheet count as 0. The input
// must have passed checkAttachmentInput.
AttachmentRecord insertAttachment(Database &db, qint64 lineId, const AttachmentInput &input,
                                  const AttachmentStamp &stamp);
// Writes the input over a record (its line, purchase order and purchase list stay)
// and returns it as read back. Throws std::runtime_error with a message for the
// user when the record is gone.
AttachmentRecord updateAttachment(Database &db, qint64 id, const AttachmentInput &input,
                                  const AttachmentStamp &stamp);
// Deletes a record together with its pictures and documents, in one
// transaction. False when the record was already gone.
bool deleteAttachment(Database &db, qint64 id);

// A picture as stored: fitted into 1024 x 768 with its proportions kept,
// never enlarged.
QImage reducedPicture(const QImage &source);
// Its thumbnail for the strip: fitted into 75 x 56 the same way.
QImage pictureThumbnail(const QImage &picture);
QByteArray jpegBytes(const QImage &image);

// Reads a picture file, reduces it, and stores it with its thumbnail as JPEG
// (后缀 "Jpg") under the record; returns the new entry's id. Throws
// std::runtime_error with a message for the user when the file is not a
// picture type the desk keeps, cannot be read, or the record is gone.
qint64 storePictureFile(Database &db, qint64 attachmentId, const QString &path);
// Stores a document file byte for byte under the record, 后缀 being the file's
// extension; throws as storePictureFile (an empty file too).
qint64 storeDocumentFile(Database &db, qint64 attachmentId, const QString &path);
// Deletes one picture or document.
void deleteAttachmentEntry(Database &db, qint64 entryId);

// Where the editing mode gets the files to add; an empty path when the user
// cancelled.
class AttachmentFileChooser
{
public:
    virtual ~AttachmentFileChooser() = default;
    virtual QString choosePicture(QWidget *parent) = 0;
    virtual QString chooseDocument(QWidget *parent) = 0;
};

} // namespace fin
