/*
 * Turns the typed fields of an expense line's attachment record into stored values, checks them
 * before a save, and saves, reads back and deletes records and their pictures and documents.
 * inputValues puts the values in the column order that both the INSERT and the UPDATE use, and
 * each statement then appends its own last parameter: the line id or the record id. Every save
 * reads the record back through storedRecord, so a record that has vanished surfaces as a
 * runtime_error carrying a message for the user. Picture and document files first pass keptSuffix,
 * then storeEntry, which checks that the record still exists and inserts the entry in one
 * transaction.
 */
#include "AttachmentEditing.h"

#include "platform/rules/Money.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace fin {

namespace {

// Stored pictures are fitted into this box and thumbnails into the next; fitted keeps the
// proportions.
const QSize kPictureBox(1024, 768);
const QSize kThumbnailBox(75, 56);

// A typed text: trimmed, or NULL when nothing was typed (blanks give an empty text).
QVariant typedText(const QString &text)
{
    // An empty text gives a null QVariant of type QString, so the column gets NULL; a text of only
    // blanks is not empty here, so it is stored as an empty string once trimmed.
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text.trimmed());
}

// A trimmed text read as a non-negative whole number: "12" gives 12, while "-3", "1.5" or "" give
// nullopt.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

// The order here must match the column lists of both insertAttachment and updateAttachment: type,
// signOff, amount, sheets, receipts, contract, remark, user, time. This differs from the field
// order of AttachmentInput.
QVariantList inputValues(const AttachmentInput &input, const AttachmentStamp &stamp)
{
    const QString sheets = input.sheets.trimmed();
    // An empty sheet count is stored as 0, and so is one that does not parse; checkAttachmentInput
    // refuses the latter before any save.
    return {typedText(input.type),
            typedText(input.signOff),
            Money::fromText(input.amount).toVariant(),
            sheets.isEmpty() ? 0 : wholeNumber(sheets).value_or(0),
            typedText(input.receipts),
            typedText(input.contract),
            typedText(input.remark),
            stamp.userCode,
            stamp.at};
}

// Reading back is also how updateAttachment notices a deleted record, because the UPDATE's row
// count is not checked.
AttachmentRecord storedRecord(Database &db, qint64 id)
{
    std::optional<AttachmentRecord> r = loadAttachment(db, id);
    if (!r) {
        throw std::runtime_error("该附件已不存在");
    }
    return *r;
}

// An image already inside the box comes back unchanged, so nothing is enlarged; 2048 x 1024 fitted
// into 1024 x 768 becomes 1024 x 512.
QImage fitted(const QImage &image, const QSize &box)
{
    if (image.width() <= box.width() && image.height() <= box.height()) {
        return image;
    }
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The extension of a file the desk keeps, cut to letters and digits; throws
// when it is not one of them.
QString keptSuffix(const QString &path)
{
    // A non-empty refusal text from the database is thrown as the user's message, before the
    // extension is looked at.
    if (const QString refusal = Database::databaseFileRefusal(path); !refusal.isEmpty()) {
        throw std::runtime_error(refusal.toStdString());
    }
    const QString suffix = openableSuffix(QFileInfo(path).suffix());
    // An empty result from openableSuffix means the desk does not keep this file type.
    if (suffix.isEmpty()) {
        throw std::runtime_error("不能保存这种类型的附件文件");
    }
    return suffix;
}

qint64 storeEntry(Database &db, qint64 attachmentId, const QString &suffix, const QByteArray &bytes,
                  const QVariant &thumbnail)
{
    qint64 id = 0;
    // The existence check and the insert share one transaction; commit is reached only when both
    // have succeeded.
    Transaction tx(db);
    if (!db.exists(QStringLiteral("SELECT 1 FROM 报销附件 WHERE ID = ?"), {attachmentId})) {
        throw std::runtime_error("该附件已不存在");
    }
    id = db.insert(
        QStringLiteral("INSERT INTO 报销附件图片 (附件ID, 后缀, J图片, J图标) VALUES (?, ?, ?, ?)"),
        {attachmentId, suffix, bytes, thumbnail}, QStringLiteral("ID"));
    tx.commit();
    return id;
}

} // namespace

// The amount is checked first (field 0), then the sheet count (field 1); the first problem found
// is the one returned.
std::optional<InputProblem> checkAttachmentInput(const AttachmentInput &input, bool requireSheets)
{
    try {
        const QString typed = input.amount.trimmed();
        // Extra decimals are refused, so "1.23456" gets the invalid-amount message. A text with no
        // digit at all, such as "" or "abc", is not called invalid; it falls to a zero amount and
        // gets "必须输入金额" instead.
        const std::optional<Money> parsed = Money::parse(typed, Money::ExtraDecimals::Refuse);
        const bool anyDigit =
            std::any_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isDigit(); });
        if (anyDigit && !parsed) {
            return InputProblem{QStringLiteral("金额“%1”不是有效的金额：最多四位小数，"
                                               "逗号只能每三位分隔一次")
                                    .arg(typed),
                                0};
        }
        const Money amount = parsed.value_or(Money());
        if (amount.isZero()) {
            return InputProblem{QStringLiteral("必须输入金额"), 0};
        }
        amount.toVariant(); // refuses an amount the database would not keep exactly

    } catch (const AmountError &e) {
        // An AmountError raised by parsing or by toVariant sends the user back to the amount field
        // with the error's own text.
        return InputProblem{e.text(), 0};
    }
    const QString sheets = input.sheets.trimmed();
    // A sheet count that is typed but not a whole number, such as "3.5" or "-1", is refused on
    // field 1.
    if (!sheets.isEmpty() && !wholeNumber(sheets)) {
        return InputProblem{QStringLiteral("票据数量必须是整数"), 1};
    }
    // With requireSheets, an empty count or "0" is refused. AttachmentWindow passes true when it
    // asks to save on moving to another record, and false for the 保存 button.
    if (requireSheets && wholeNumber(sheets).value_or(0) == 0) {
        return InputProblem{QStringLiteral("必须输入票据张数"), 1};
    }
    return std::nullopt;
}

AttachmentRecord insertAttachment(Database &db, qint64 lineId, const AttachmentInput &input,
                                  const AttachmentStamp &stamp)
{
    // The line id becomes the tenth parameter, for 报销单明细ID.
    const qint64 id =
        db.insert(QStringLiteral("INSERT INTO 报销附件 (附件类型, 签报号, 金额, 附件数量, 票据编号,"
                                 " 合同编号, 备注, CzyDH, updatedate, 报销单明细ID)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  inputValues(input, stamp) << lineId, QStringLiteral("ID"));
    return storedRecord(db, id);
}

AttachmentRecord updateAttachment(Database &db, qint64 id, const AttachmentInput &input,
                                  const AttachmentStamp &stamp)
{
    // 报销单明细ID is not in the SET list, so the record stays on its line; the id is appended as the
    // WHERE parameter.
    db.execute(
        QStringLiteral("UPDATE 报销附件 SET 附件类型 = ?, 签报号 = ?, 金额 = ?, 附件数量 = ?,"
                       " 票据编号 = ?, 合同编号 = ?, 备注 = ?, CzyDH = ?, updatedate = ?"
                       " WHERE ID = ?"),
        inputValues(input, stamp) << id);
    return storedRecord(db, id);
}

// The record's entries are deleted before the record, in the same transaction; the result reflects
// only the record's own row count.
bool deleteAttachment(Database &db, qint64 id)
{
    Transaction tx(db);
    db.execute(QStringLiteral("DELETE FROM 报销附件图片 WHERE 附件ID = ?"), {id});
    const int deleted = db.execute(QStringLiteral("DELETE FROM 报销附件 WHERE ID = ?"), {id});
    tx.commit();
    return deleted > 0;
}

QImage reducedPicture(const QImage &source)
{
    return fitted(source, kPictureBox);
}

QImage pictureThumbnail(const QImage &picture)
{
    return fitted(picture, kThumbnailBox);
}

QByteArray jpegBytes(const QImage &image)
{
    // The image is encoded as JPEG into memory; a failed encoding throws a message for the user.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG")) {
        throw std::runtime_error("图片无法转换");
    }
    return bytes;
}

qint64 storePictureFile(Database &db, qint64 attachmentId, const QString &path)
{
    // Called only for its checks; the suffix it returns is not needed, because pictures are always
    // stored as "Jpg".
    keptSuffix(path);
    QImage source;
    if (!source.load(path)) {
        throw std::runtime_error("图片文件无法读取");
    }
    const QImage picture = reducedPicture(source);
    // The thumbnail is made from the reduced picture, not from the source.
    return storeEntry(db, attachmentId, QStringLiteral("Jpg"), jpegBytes(picture),
                      jpegBytes(pictureThumbnail(picture)));
}

qint64 storeDocumentFile(Database &db, qint64 attachmentId, const QString &path)
{
    const QString suffix = keptSuffix(path);
    QFile file(path);
    QByteArray bytes;
    // A file that cannot be opened and an empty file both leave bytes empty and get the same
    // error.
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    if (bytes.isEmpty()) {
        throw std::runtime_error("附件文件无法读取");
    }
    // Documents get a null thumbnail.
    return storeEntry(db, attachmentId, suffix, bytes, QVariant(QMetaType::fromType<QByteArray>()));
}

void deleteAttachmentEntry(Database &db, qint64 entryId)
{
    // The affected row count is ignored, so deleting an entry that is already gone passes
    // silently.
    db.execute(QStringLiteral("DELETE FROM 报销附件图片 WHERE ID = ?"), {entryId});
}

} // namespace fin
