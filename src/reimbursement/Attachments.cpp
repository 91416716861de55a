/*
 * Reads an expense line's attachment records and their stored entries, builds the window's
 * position captions, and writes one entry's bytes to a cache file for opening. Records and entries
 * come back in id order, so a record's place in the window follows its id. Entry lists carry only
 * thumbnails; the full bytes are read only when an entry is cached.
 */
#include "Attachments.h"

#include "platform/files/OwnFiles.h"
#include "platform/rules/Money.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace fin {

namespace {

// The column order here is the order readRecord reads by position. The trailing space lets a WHERE
// clause be appended directly.
const QString kRecordColumns =
    QStringLiteral("SELECT ID, 附件类型, 签报号, 金额, 附件数量, 票据编号, 合同编号, 备注,"
                   " 采购单编号 FROM 报销附件 ");

AttachmentRecord readRecord(const RowCursor &q)
{
    AttachmentRecord r;
    r.id = q.value(0).toLongLong();
    r.type = variantToText(q.value(1));
    r.signOff = variantToText(q.value(2));
    r.amount = listedAmount(q.value(3));
    r.sheets = variantToText(q.value(4));
    r.receipts = variantToText(q.value(5));
    r.contract = variantToText(q.value(6));
    r.remark = variantToText(q.value(7));
    r.purchaseOrder = variantToText(q.value(8));
    return r;
}

} // namespace

std::vector<AttachmentRecord> loadAttachments(Database &db, qint64 lineId)
{
    // Ordering by ID gives the window a stable position for each record between loads.
    RowCursor q =
        db.query(kRecordColumns + QStringLiteral("WHERE 报销单明细ID = ? ORDER BY ID"), {lineId});
    std::vector<AttachmentRecord> out;
    while (q.next()) {
        out.push_back(readRecord(q));
    }
    return out;
}

std::optional<AttachmentRecord> loadAttachment(Database &db, qint64 id)
{
    RowCursor q = db.query(kRecordColumns + QStringLiteral("WHERE ID = ?"), {id});
    // Only the first row is used; no row means the record was deleted.
    if (!q.next()) {
        return std::nullopt;
    }
    return readRecord(q);
}

// Sheet counts are summed as money-style numbers, so records with "3" and "4.5" sheets give "7.5".
QString totalSheets(const std::vector<AttachmentRecord> &records)
{
    Money total;
    for (const AttachmentRecord &r : records) {
        total += Money::fromText(r.sheets);
    }
    return total.toPlainText();
}

QString positionCaption(int current, int count, const QString &total)
{
    // Each arg fills the lowest remaining placeholder, so the order is current, count, then total.
    return QStringLiteral("第 %1 份  共 %2 份  票据张数合计：%3")
        .arg(current)
        .arg(count)
        .arg(total);
}

QString emptyCaption()
{
    return QStringLiteral("您可以输入新的附件内容\r\n") +
           positionCaption(0, 0, QStringLiteral("0"));
}

std::vector<AttachmentEntry> loadAttachmentEntries(Database &db, qint64 attachmentId)
{
    // Only the thumbnail column is read here; the full picture or document bytes stay in the
    // database until cacheAttachmentEntry asks for them.
    RowCursor q = db.query(
        QStringLiteral("SELECT ID, 后缀, J图标 FROM 报销附件图片 WHERE 附件ID = ? ORDER BY ID"),
        {attachmentId});
    std::vector<AttachmentEntry> out;
    while (q.next()) {
        out.push_back(
            {q.value(0).toLongLong(), variantToText(q.value(1)), q.value(2).toByteArray()});
    }
    return out;
}

QString openableSuffix(const QString &suffix)
{
    QString clean;
    // Keeps only ASCII letters and digits, so "P.D/F" becomes "PDF". That matches "pdf" and is
    // returned in its original case; an empty suffix matches nothing.
    for (const QChar c : suffix) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            clean += c;
        }
    }
    static const QStringList allowed{"jpg",  "jpeg", "png", "bmp",  "gif", "tif",
                                     "tiff", "pdf",  "doc", "docx", "xls", "xlsx"};
    return allowed.contains(clean.toLower()) ? clean : QString();
}

QString cacheAttachmentEntry(Database &db, qint64 entryId, const QString &folder)
{
    RowCursor q =
        db.query(QStringLiteral("SELECT J图片, 后缀 FROM 报销附件图片 WHERE ID = ?"), {entryId});
    // An entry whose stored bytes are null is treated the same as one with no row.
    if (!q.next() || q.value(0).isNull()) {
        throw std::runtime_error("该附件已不存在");
    }
    const QString suffix = openableSuffix(variantToText(q.value(1)));
    if (suffix.isEmpty()) {
        throw std::runtime_error("不能打开这种类型的附件文件");
    }
    QDir dir(folder);
    // The cache folder itself, not a folder elsewhere that a link names.
    if (!dir.mkpath(QStringLiteral("MyPictureFile")) ||
        QFileInfo(dir.filePath(QStringLiteral("MyPictureFile"))).isSymLink() ||
        !QFile::setPermissions(dir.filePath(QStringLiteral("MyPictureFile")),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner)) {
        throw std::runtime_error("附件缓存文件夹无法建立");
    }
    // The file name is fixed per suffix, so opening another entry of the same type replaces the
    // previous cached file.
    const QString path = dir.filePath(QStringLiteral("MyPictureFile/附件.") + suffix);
    const QByteArray bytes = q.value(0).toByteArray();
    if (const QString failed =
            replaceFile(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        !failed.isEmpty()) {
        throw std::runtime_error((QStringLiteral("附件文件无法写入：") + failed).toStdString());
    }
    return path;
}

} // namespace fin
