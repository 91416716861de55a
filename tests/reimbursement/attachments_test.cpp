#include "ReimbursementFixture.h"
#include "reimbursement/Attachments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fin {
namespace {

class AttachmentsTest : public test::ReimbursementTest
{
protected:
    qint64 record(qint64 line, const QVariant &sheets,
                  const QString &amount = QStringLiteral("1234.5"))
    {
        return db().insert(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 附件类型, 金额, "
                                          "附件数量) VALUES (?, '发票', ?, ?)"),
                           {line, amount, sheets}, QStringLiteral("ID"));
    }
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
    const Case cases[] = {{"Jpg", "Jpg"},   {"PDF", "PDF"}, {"docx", "docx"}, {"xlsx", "xlsx"},
                          {"tiff", "tiff"}, {"exe", ""},    {"../../x", ""},  {"p.d/f", "pdf"},
                          {"bat", ""},      {"", ""},       {"JPEG", "JPEG"}};
    for (const Case &c : cases) {
        EXPECT_EQ(openableSuffix(QString::fromUtf8(c.suffix)), QString::fromUtf8(c.openedAs))
            << c.suffix;
    }

    QTemporaryDir dir;
    const qint64 a = record(1, 1);
    const qint64 longer = entry(a, QStringLiteral("pdf"), QByteArray(5000, 'x'));
    const qint64 shorter = entry(a, QStringLiteral("pdf"), QByteArray("%PDF-short"));
    const qint64 script = entry(a, QStringLiteral("sh"), QByteArray("rm -rf"));
    const QString first = cacheAttachmentEntry(db(), longer, dir.path());
    EXPECT_EQ(first, QDir(dir.path()).filePath(QStringLiteral("MyPictureFile/附件.pdf")));
    const QString second = cacheAttachmentEntry(db(), shorter, dir.path());
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-short")); // no tail of the longer file
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("MyPictureFile"))) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_THROW(cacheAttachmentEntry(db(), script, dir.path()), std::runtime_error);
    EXPECT_THROW(cacheAttachmentEntry(db(), 424242, dir.path()), std::runtime_error);
}

FIN_DB_TEST_SUITE(AttachmentsTest);

} // namespace
} // namespace fin
