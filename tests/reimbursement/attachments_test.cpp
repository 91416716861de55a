/*
 * Google Test cases for the attachment functions, run against each database back end through the
 * parameterised fixture. They cover loading records and building captions, choosing which suffixes
 * may open, writing the private cache, saving records with trimmed texts and a stamp, checking
 * typed amounts and sheet counts, keeping amounts exact, deleting a record with its entries in one
 * transaction, reducing pictures, storing documents, and refusing the program's own database
 * files. The fixture adds records and entries with raw SQL, so each function is checked against
 * rows it did not write itself.
 */
#include "ReimbursementFixture.h"
#include "reimbursement/AttachmentEditing.h"
#include "support/FailingDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace fin {
namespace {

class AttachmentsTest : public test::ReimbursementTest
{
protected:
    // Adds a 发票 record for the line with the given amount text. A null QVariant for sheets stores
    // a NULL sheet count.
    qint64 record(qint64 line, const QVariant &sheets,
                  const QString &amount = QStringLiteral("1234.5"))
    {
        return db().insert(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 附件类型, 金额, "
                                          "附件数量) VALUES (?, '发票', ?, ?)"),
                           {line, amount, sheets}, QStringLiteral("ID"));
    }
    // Stores raw bytes under a suffix with no thumbnail, as a document entry would be.
    qint64 entry(qint64 attachment, const QString &suffix, const QByteArray &bytes)
    {
        return db().insert(
            QStringLiteral("INSERT INTO 报销附件图片 (附件ID, 后缀, J图片) VALUES (?, ?, ?)"),
            {attachment, suffix, bytes}, QStringLiteral("ID"));
    }
};

TEST_P(AttachmentsTest, RecordsCaptionsAndSheetTotal)
{
    record(7, 2);
    record(7, 5);
    record(7, QVariant(QMetaType::fromType<int>()));
    record(8, 9);
    const auto records = loadAttachments(db(), 7);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].amount, "1234.50");
    EXPECT_EQ(totalSheets(records), "7");
    EXPECT_EQ(positionCaption(2, 3, totalSheets(records)), "第 2 份  共 3 份  票据张数合计：7");
    EXPECT_EQ(emptyCaption(), "您可以输入新的附件内容\r\n第 0 份  共 0 份  票据张数合计：0");
    EXPECT_TRUE(loadAttachments(db(), 99).empty());
}

TEST_P(AttachmentsTest, OnlyKnownTypesAreOpenedFromAPrivateCache)
{
    struct Case
    {
        const char *suffix;
        const char *openedAs; // empty: refused
    };
    // Known suffixes keep their case. "../../x" and the executables are refused, while "p.d/f"
    // comes out as "pdf", so no separator survives into the opened name.
    const Case cases[] = {{"Jpg", "Jpg"},   {"PDF", "PDF"}, {"docx", "docx"}, {"xlsx", "xlsx"},
                          {"tiff", "tiff"}, {"exe", ""},    {"../../x", ""},  {"p.d/f", "pdf"},
                          {"bat", ""},      {"", ""},       {"JPEG", "JPEG"}};
    for (const Case &c : cases) {
        EXPECT_EQ(openableSuffix(QString::fromUtf8(c.suffix)), QString::fromUtf8(c.openedAs))
            << c.suffix;
    }

    QTemporaryDir dir;
    const qint64 a = record(1, 1);
    // The longer file is cached first, so the second write must replace it entirely, not just
    // overwrite its start.
    const qint64 longer = entry(a, QStringLiteral("pdf"), QByteArray(5000, 'x'));
    const qint64 shorter = entry(a, QStringLiteral("pdf"), QByteArray("%PDF-short"));
    const qint64 script = entry(a, QStringLiteral("sh"), QByteArray("rm -rf"));
    const QString first = cacheAttachmentEntry(db(), longer, dir.path());
    EXPECT_EQ(first, QDir(dir.path()).filePath(QStringLiteral("MyPictureFile/附件.pdf")));
    const QString second = cacheAttachmentEntry(db(), shorter, dir.path());
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-short")); // no tail of the longer file
    // The cache folder must grant no read to group or others, and no execute to others.
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("MyPictureFile"))) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    // An entry with an unknown suffix and an entry ID that does not exist both throw.
    EXPECT_THROW(cacheAttachmentEntry(db(), script, dir.path()), std::runtime_error);
    EXPECT_THROW(cacheAttachmentEntry(db(), 424242, dir.path()), std::runtime_error);
}

// A link planted at the cache's name (by anyone able to write the clerk's
// folder) is refused, not followed: the file it leads to keeps its bytes.
TEST_P(AttachmentsTest, TheCacheIsNotWrittenThroughALink)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("notes.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("the clerk's own file");
    v.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("MyPictureFile")));
    const QString cache = dir.filePath(QStringLiteral("MyPictureFile/附件.pdf"));
    // The cache's exact path is made a link to the other file before anything is cached.
    ASSERT_TRUE(QFile::link(victim, cache));
    const qint64 pdf = entry(record(1, 1), QStringLiteral("pdf"), QByteArray("%PDF-1.4"));
    try {
        cacheAttachmentEntry(db(), pdf, dir.path());
        ADD_FAILURE() << "the attachment was written through the link";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(
            QString::fromStdString(e.what()),
            QStringLiteral("附件文件无法写入：%1 不是普通文件（是链接、文件夹或其他特殊文件），"
                           "本程序不会写入它。请删除它后再试，或另选一个文件")
                .arg(QDir::toNativeSeparators(cache)));
    }
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("the clerk's own file"));
    // The link itself is left in place; only the write is refused.
    EXPECT_TRUE(QFileInfo(cache).isSymLink());
}

// A fixed operator code and time, so the stored CzyDH and updatedate can be compared exactly.
const AttachmentStamp kStamp{QStringLiteral("1002"),
                             QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15))};

// What a stored record holds, NULL shown as "<null>".
QStringList storedRow(Database &db, qint64 id)
{
    RowCursor q = db.query(
        QStringLiteral("SELECT 报销单明细ID, 附件类型, 签报号, 金额, 附件数量, 票据编号, 合同编号,"
                       " 备注, 采购单编号, CzyDH, updatedate FROM 报销附件 WHERE ID = ?"),
        {id});
    QStringList out;
    if (q.next()) {
        // Column 3, the amount, is normalised through Money text, and column 10, updatedate, is
        // given as ISO text; the rest are plain text.
        for (int c = 0; c < 11; ++c) {
            const QVariant v = q.value(c);
            out << (v.isNull() ? QStringLiteral("<null>")
                    : c == 3   ? Money::fromVariant(v).toText()
                    : c == 10  ? variantToDateTime(v).toString(Qt::ISODate)
                               : variantToText(v));
        }
    }
    return out;
}

TEST_P(AttachmentsTest, SavedRecordsStoreTypedTextsTrimmedAndStamped)
{
    struct Case
    {
        AttachmentInput input;
        QStringList stored; // type, 签报号, amount, sheets, receipts, contract, remark
    };
    // Input order is type, amount, sheets, receipts, 签报号, contract, remark; the stored order
    // differs. For example, " 12 " sheets is stored as 12 and "0.5" as 0.50.
    const Case cases[] = {
        {{"发票", "1234.5", "3", " 0351 ", "QB-7", "HT-1", "办公"},
         {"发票", "QB-7", "1234.50", "3", "0351", "HT-1", "办公"}},
        // Nothing typed: NULL (sheets 0); blanks typed: an empty text.
        {{"", "8", "", "", "", "  ", ""},
         {"<null>", "<null>", "8.00", "0", "<null>", "", "<null>"}},
        {{" 收据 ", "0.5", " 12 ", "", "   ", "", "x"},
         {"收据", "", "0.50", "12", "<null>", "<null>", "x"}},
    };
    for (const Case &c : cases) {
        const AttachmentRecord r = insertAttachment(db(), 7, c.input, kStamp);
        const QStringList row = storedRow(db(), r.id);
        // mid(1, 7) skips the line ID at index 0 and compares the seven typed columns. mid(9)
        // holds the stamp columns.
        EXPECT_EQ(row.mid(1, 7), (QStringList{c.stored[0], c.stored[1], c.stored[2], c.stored[3],
                                              c.stored[4], c.stored[5], c.stored[6]}))
            << c.input.amount.toStdString();
        EXPECT_EQ(row[0], "7");
        EXPECT_EQ(row.mid(9), (QStringList{"1002", "2024-03-05T09:30:15"}));
        EXPECT_EQ(r.amount, c.stored[2]);
    }

    // An update writes the same values; the line and the purchase order stay.
    const qint64 id = insertAttachment(db(), 7, cases[0].input, kStamp).id;
    db().execute(QStringLiteral("UPDATE 报销附件 SET 采购单编号 = 'CG-9' WHERE ID = ?"), {id});
    const AttachmentStamp later{QStringLiteral("1003"), kStamp.at.addDays(1)};
    // The later stamp, from another operator one day on, replaces both stamp columns, while 采购单编号
    // set by hand survives.
    const AttachmentRecord updated = updateAttachment(db(), id, cases[1].input, later);
    EXPECT_EQ(updated.purchaseOrder, "CG-9");
    EXPECT_EQ(storedRow(db(), id), (QStringList{"7", "<null>", "<null>", "8.00", "0", "<null>", "",
                                                "<null>", "CG-9", "1003", "2024-03-06T09:30:15"}));
    // Three records from the loop plus this one.
    EXPECT_EQ(loadAttachments(db(), 7).size(), 4u);

    db().execute(QStringLiteral("DELETE FROM 报销附件 WHERE ID = ?"), {id});
    // Updating a deleted ID throws rather than quietly changing nothing, and the count stays at 3.
    EXPECT_THROW(updateAttachment(db(), id, cases[0].input, kStamp), std::runtime_error);
    EXPECT_EQ(count(QStringLiteral("报销附件")), 3);
}

TEST_P(AttachmentsTest, SavingNeedsAnAmountAndAWholeSheetCount)
{
    struct Case
    {
        const char *amount, *sheets;
        bool requireSheets;
        const char *message; // empty: accepted
        int field;
    };
    // field names the input at fault, 0 for the amount and 1 for the sheet count. "0.00" and "."
    // count as no amount. A sheet count of "2.5" is refused even when sheets are not required.
    // "1.50000" passes because its extra digits are zeros, while "0.00005" is refused.
    // "999999999999999" lies above the maximum stated in the range message, so it gets that
    // message, not the one about 15 digits.
    const Case cases[] = {
        {"", "3", false, "必须输入金额", 0},
        {"0.00", "3", true, "必须输入金额", 0},
        {".", "3", false, "必须输入金额", 0},
        {"12", "", false, "", 0},
        {"12", "", true, "必须输入票据张数", 1},
        {"12", "0", true, "必须输入票据张数", 1},
        {"12", "2.5", false, "票据数量必须是整数", 1},
        {"0.01", "2", true, "", 0},
        // Commas only where they group thousands; no more decimals than kept.
        {"1,234.5", "2", true, "", 0},
        {"1.50000", "2", true, "", 0},
        {"12,34", "2", true, "金额“12,34”不是有效的金额：最多四位小数，逗号只能每三位分隔一次", 0},
        {"1,2,3", "2", true, "金额“1,2,3”不是有效的金额：最多四位小数，逗号只能每三位分隔一次", 0},
        {"0.00005", "2", true, "金额“0.00005”不是有效的金额：最多四位小数，逗号只能每三位分隔一次",
         0},
        {"922337203685477.5807", "2", true,
         "金额“922337203685477.5807”超过了数据库能准确保存的 15 位有效数字，没有保存。", 0},
        {"922337203685477", "2", true, "", 0},
        {"999999999999999", "2", true,
         "金额“999999999999999”超出了本程序能处理的范围（绝对值最大为 922337203685477.5807）", 0},
    };
    for (const Case &c : cases) {
        AttachmentInput input;
        input.amount = QString::fromUtf8(c.amount);
        input.sheets = QString::fromUtf8(c.sheets);
        const auto problem = checkAttachmentInput(input, c.requireSheets);
        EXPECT_EQ(problem ? problem->message : QString(), QString::fromUtf8(c.message))
            << c.amount << " / " << c.sheets;
        EXPECT_EQ(problem ? problem->field : 0, c.field) << c.amount << " / " << c.sheets;
    }
}

// Every back end keeps an amount of up to 15 significant digits exactly (SQLite
// holds a decimal of a NUMERIC column as a double); one with more is refused
// before anything is stored, naming it, on every back end alike.
TEST_P(AttachmentsTest, AnAmountIsStoredExactlyOrRefusedBeforeAnythingIsStored)
{
    // Kept amounts have at most 15 significant digits, such as 11 + 4 in "12345678901.2345".
    // Refused ones have more, such as 13 + 4 = 17 in "1234567890123.4567".
    const struct
    {
        const char *typed;
        bool kept;
    } cases[] = {
        {"12345678901.2345", true},
        {"-12345678901.2345", true},
        {"99999999999.9999", true},
        {"99999999999999.9", true},
        {"922337203685477", true},
        {"100000000000000", true},
        {"0.0001", true},
        {"922337203685477.5807", false},
        {"99999999999999.9999", false},
        {"1234567890123.4567", false},
        {"123456789012.3456", false},
        {"-922337203685477.58", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        // The amount is dereferenced, so every case must parse; the refusal comes from fitsColumn,
        // not from parsing.
        const Money amount = *Money::parse(typed);
        EXPECT_EQ(amount.fitsColumn(), c.kept);
        AttachmentInput input;
        input.amount = typed;
        input.sheets = QStringLiteral("1");
        const auto problem = checkAttachmentInput(input, true);
        const int before = count(QStringLiteral("报销附件"));
        if (!c.kept) {
            ASSERT_TRUE(problem.has_value());
            EXPECT_TRUE(problem->message.contains(typed)) << problem->message.toStdString();
            // insertAttachment refuses such an amount on its own, even without the check, and the
            // record count is unchanged.
            EXPECT_THROW(insertAttachment(db(), 7, input, kStamp), AmountError);
            EXPECT_EQ(count(QStringLiteral("报销附件")), before);
            continue;
        }
        EXPECT_FALSE(problem.has_value());
        const AttachmentRecord r = insertAttachment(db(), 7, input, kStamp);
        EXPECT_EQ(r.amount, amount.toText());
        const QVariant stored =
            db().scalar(QStringLiteral("SELECT 金额 FROM 报销附件 WHERE ID = ?"), {r.id});
        // Compared in units, so a value rounded through a double would show up.
        EXPECT_EQ(Money::fromVariant(stored).units(), amount.units())
            << stored.toString().toStdString();
    }
}

// A stored amount beyond what the desk reads (written by another program) marks
// its own row, "有误：" and the value as stored; the rest of the list shows.
TEST_P(AttachmentsTest, AStoredAmountBeyondTheRangeMarksItsRowAndTheListStays)
{
    record(7, 1, QStringLiteral("12.5"));
    // Written directly to the table, bypassing the check that would have refused it.
    record(7, 2, QStringLiteral("999999999999999.9999"));
    record(7, 3, QStringLiteral("8"));
    const auto records = loadAttachments(db(), 7);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].amount, "12.50");
    // SQLite kept the nearest double, 10^15.
    EXPECT_EQ(records[1].amount, db().backend() == Backend::SQLite
                                     ? QStringLiteral("有误：1000000000000000")
                                     : QStringLiteral("有误：999999999999999.9999"));
    EXPECT_EQ(records[2].amount, "8.00");
    // The bad row's sheets still count: 1 + 2 + 3 = 6.
    EXPECT_EQ(totalSheets(records), "6");
}

TEST_P(AttachmentsTest, DeletingARecordTakesItsEntriesInOneTransaction)
{
    const qint64 a = record(7, 2);
    const qint64 b = record(7, 1);
    entry(a, QStringLiteral("Jpg"), "picture");
    entry(a, QStringLiteral("pdf"), "document");
    const qint64 kept = entry(b, QStringLiteral("pdf"), "other");
    // With k of 1 and then 2, the wrapped database fails at different points of the delete. After
    // each throw, both tables still hold every row, so nothing is half-deleted.
    for (int k = 1; k <= 2; ++k) {
        test::FailingDatabase failing(db(), k);
        EXPECT_THROW(deleteAttachment(failing, a), DbError) << k;
        EXPECT_EQ(count(QStringLiteral("报销附件")), 2) << k;
        EXPECT_EQ(count(QStringLiteral("报销附件图片")), 3) << k;
    }
    // The first delete reports true and the second false, since the row is already gone.
    EXPECT_TRUE(deleteAttachment(db(), a));
    EXPECT_FALSE(deleteAttachment(db(), a));
    ASSERT_EQ(loadAttachments(db(), 7).size(), 1u);
    EXPECT_EQ(loadAttachments(db(), 7)[0].id, b);
    ASSERT_EQ(loadAttachmentEntries(db(), b).size(), 1u);
    EXPECT_EQ(loadAttachmentEntries(db(), b)[0].id, kept);
    EXPECT_EQ(count(QStringLiteral("报销附件图片")), 1);
}

TEST_P(AttachmentsTest, PicturesAreFittedWholeAndNeverEnlarged)
{
    struct Case
    {
        QSize source, picture, thumbnail;
    };
    // Pictures fit within 1024x768 and thumbnails within 75x56, keeping the aspect ratio and
    // rounding down. For example, 1800x1200 scales to 1024x682.67, giving 682, and its thumbnail
    // to 75x49.95, giving 49. 60x40 already fits, so it stays as it is.
    const Case cases[] = {
        {{1800, 1200}, {1024, 682}, {75, 49}},
        {{1200, 900}, {1024, 768}, {74, 56}}, // a scan keeps all its rows
        {{600, 400}, {600, 400}, {75, 50}},
        {{800, 2000}, {307, 768}, {22, 56}},
        {{60, 40}, {60, 40}, {60, 40}},
    };
    for (const Case &c : cases) {
        QImage source(c.source, QImage::Format_RGB32);
        source.fill(Qt::green);
        const QImage picture = reducedPicture(source);
        EXPECT_EQ(picture.size(), c.picture) << c.source.width() << "x" << c.source.height();
        EXPECT_EQ(pictureThumbnail(picture).size(), c.thumbnail)
            << c.source.width() << "x" << c.source.height();
    }

    // A stored scan: a JPEG picture and thumbnail under 后缀 "Jpg"; the bottom
    // row of the scan is still there.
    QTemporaryDir dir;
    QImage scan(1200, 900, QImage::Format_RGB32);
    scan.fill(Qt::white);
    // A black band on rows 880 to 899. Row 760 of the 768-row result maps back to about row 890,
    // so a dark pixel there shows the bottom was not cropped.
    for (int x = 0; x < scan.width(); ++x) {
        for (int y = 880; y < 900; ++y) {
            scan.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    const QString path = dir.filePath(QStringLiteral("scan.bmp"));
    ASSERT_TRUE(scan.save(path));
    const qint64 a = record(7, 1);
    const qint64 id = storePictureFile(db(), a, path);
    RowCursor q = db().query(
        QStringLiteral("SELECT 附件ID, 后缀, J图片, J图标 FROM 报销附件图片 WHERE ID = ?"), {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), a);
    EXPECT_EQ(q.value(1).toString(), "Jpg");
    const QByteArray bytes = q.value(2).toByteArray();
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(bytes, "JPG"));
    EXPECT_EQ(stored.size(), QSize(1024, 768));
    EXPECT_LT(qGray(stored.pixel(512, 760)), 64);
    QImage thumbnail;
    ASSERT_TRUE(thumbnail.loadFromData(q.value(3).toByteArray(), "JPG"));
    EXPECT_EQ(thumbnail.size(), QSize(74, 56));
    ASSERT_EQ(loadAttachmentEntries(db(), a).size(), 1u);
    EXPECT_TRUE(loadAttachmentEntries(db(), a)[0].isPicture());
}

TEST_P(AttachmentsTest, DocumentsAreStoredByteForByteAndOthersRefused)
{
    QTemporaryDir dir;
    auto file = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const qint64 a = record(7, 1);
    const QByteArray pdf("%PDF-1.4 delivery note");
    // The suffix is taken after the last dot with its case kept, so "送货单.v2.Pdf" gives "Pdf".
    const qint64 doc = storeDocumentFile(db(), a, file(QStringLiteral("送货单.v2.Pdf"), pdf));
    RowCursor q = db().query(
        QStringLiteral("SELECT 后缀, J图片, J图标 FROM 报销附件图片 WHERE ID = ?"), {doc});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Pdf");
    EXPECT_EQ(q.value(1).toByteArray(), pdf);
    // Documents get no thumbnail.
    EXPECT_TRUE(q.value(2).isNull());

    struct Case
    {
        const char *name;
        QByteArray bytes; // empty with missing: no file at all
        bool picture;
        bool missing;
        qint64 attachment;
    };
    // Refused: executables by name, an empty file, a missing file, a picture that does not decode,
    // an executable offered as a picture, and an attachment ID that does not exist.
    const Case refused[] = {
        {"run.exe", "MZ", false, false, a},           {"run.sh", "rm -rf", false, false, a},
        {"empty.pdf", "", false, false, a},           {"gone.pdf", "", false, true, a},
        {"broken.jpg", "not a jpeg", true, false, a}, {"tool.exe", "MZ", true, false, a},
        {"late.pdf", "%PDF", false, false, 424242},
    };
    for (const Case &c : refused) {
        const QString name = QString::fromUtf8(c.name);
        const QString path = c.missing ? dir.filePath(name) : file(name, c.bytes);
        EXPECT_THROW(c.picture ? storePictureFile(db(), c.attachment, path)
                               : storeDocumentFile(db(), c.attachment, path),
                     std::runtime_error)
            << c.name;
    }
    // Only the first stored document remains, so no refused file left a row.
    EXPECT_EQ(count(QStringLiteral("报销附件图片")), 1);

    const qint64 other = entry(a, QStringLiteral("xlsx"), "sheet");
    // Deleting one entry leaves the record's other entry in place.
    deleteAttachmentEntry(db(), doc);
    ASSERT_EQ(loadAttachmentEntries(db(), a).size(), 1u);
    EXPECT_EQ(loadAttachmentEntries(db(), a)[0].id, other);
}

// A file chosen as an attachment that is an SQLite database this program has
// open, or its log, also through a link under an attachment's name, is refused
// by name before it is read: reading and closing it would drop the program's
// locks on the database.
TEST_P(AttachmentsTest, TheOpenDatabasesFilesAreRefusedAsAttachments)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("账套.xls"));
    // A live SQLite database under a spreadsheet name. The links below, named as a picture and a
    // document, lead to the database itself and to its -wal log.
    auto desk = Database::create(QStringLiteral("Provider=SQLite;Data Source=") + file);
    desk->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
    desk->execute(QStringLiteral("INSERT INTO t (n) VALUES (7)"));
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("发票.jpg"))));
    ASSERT_TRUE(
        QFile::link(file + QStringLiteral("-wal"), dir.filePath(QStringLiteral("合同.pdf"))));
    const qint64 a = record(7, 1);
    const struct
    {
        const char *name;
        bool picture;
    } refused[] = {{"账套.xls", false}, {"发票.jpg", true}, {"合同.pdf", false}};
    for (const auto &c : refused) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        try {
            c.picture ? storePictureFile(db(), a, path) : storeDocumentFile(db(), a, path);
            ADD_FAILURE() << "stored " << c.name;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("%1 是本程序正在使用的数据库文件，不能用作工作簿、附件或"
                                     "打印文件，请另选一个文件")
                          .arg(QDir::toNativeSeparators(path)));
        }
    }
    EXPECT_EQ(count(QStringLiteral("报销附件图片")), 0);
    // The database still reads 7, so its open connection was not disturbed by the refusals.
    EXPECT_EQ(desk->scalar(QStringLiteral("SELECT n FROM t")).toInt(), 7);
}

FIN_DB_TEST_SUITE(AttachmentsTest);

} // namespace
} // namespace fin
