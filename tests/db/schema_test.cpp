#include "db/Schema.h"
#include "support/SmallDisk.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace fin {
namespace {

class SchemaTest : public test::DbTest
{
protected:
    bool loadDemo() const override { return true; }
};

TEST_P(SchemaTest, DemoOrganisationLoads)
{
    EXPECT_TRUE(schemaExists(db()));
    EXPECT_GE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 职能部门new")).toInt(), 5);
    EXPECT_GE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GroupPrivilege")).toInt(), 10);
}

FIN_DB_TEST_SUITE(SchemaTest);

TEST(SqlScript, SplitsAtLineEndingSemicolonsAndDropsComments)
{
    const QStringList s = splitSqlScript(
        QStringLiteral("-- note\nCREATE TABLE a (x TEXT);\n\nINSERT INTO a VALUES ('a;b');\n"
                       "INSERT INTO a\n VALUES ('c');\n"));
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[1], QStringLiteral("INSERT INTO a VALUES ('a;b')"));
    EXPECT_EQ(s[2], QStringLiteral("INSERT INTO a\n VALUES ('c')"));
}

} // namespace
} // namespace fin

namespace fin {
namespace {

// On a disk too small for it, or with no file left, the first start makes no
// demo database at all (nothing half-made a later start would take for it)
// and says so in Chinese.
TEST(DemoDatabase, OnAFullDiskNoneIsMadeAndTheMessageSaysWhy)
{
    for (const bool noFileLeft : {false, true}) {
        SCOPED_TRACE(noFileLeft ? "no file left" : "no room");
        test::SmallDisk disk(noFileLeft ? 1024 : 64, 64);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.whyNot().toStdString();
        }
        if (noFileLeft) {
            disk.fillFiles();
        }
        const QString path = disk.path(QStringLiteral("finance-demo.db"));
        try {
            ensureDemoDatabase(path);
            ADD_FAILURE() << "made on a full disk";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("无法建立演示数据库文件 %1（磁盘已满：没有剩余空间，"
                                               "或已不能再建立文件），没有建立这个文件。")
                                    .arg(path));
        }
        EXPECT_EQ(QDir(disk.path())
                      .entryList({QStringLiteral("finance-demo*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// Where the demo database cannot be made for another reason than a full
// disk, the first start says that reason in Chinese too (not SQLite's English,
// nor an input/output error) and leaves nothing half-made: a folder on a disk
// mounted read-only, one the clerk may not write, and a file-size limit
// smaller than the database.
TEST(DemoDatabase, WhereItCannotBeMadeTheMessageSaysWhy)
{
    const auto make = [](const QString &path) {
        try {
            ensureDemoDatabase(path);
        } catch (const DbError &e) {
            return e.text();
        }
        return QStringLiteral("made");
    };
    const auto said = [](const QString &path, const char *reason) {
        return QStringLiteral("无法建立演示数据库文件 %1（%2），没有建立这个文件。")
            .arg(QDir::toNativeSeparators(path), QString::fromUtf8(reason));
    };
    const auto leftBehind = [](const QString &folder) {
        return QDir(folder).entryList({QStringLiteral("finance-demo*")},
                                      QDir::Files | QDir::Hidden);
    };
    {
        SCOPED_TRACE("read-only disk");
        test::SmallDisk disk(64, 64);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.whyNot().toStdString();
        }
        ASSERT_TRUE(disk.makeReadOnly());
        for (const QString &path : {disk.path(QStringLiteral("finance-demo.db")),
                                    disk.path(QStringLiteral("demo/finance-demo.db"))}) {
            EXPECT_EQ(make(path), said(path, "磁盘是只读的"));
        }
        EXPECT_EQ(leftBehind(disk.path()), QStringList());
    }
    {
        SCOPED_TRACE("file-size limit");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("finance-demo.db"));
        QString text;
        {
            const test::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.set());
            text = make(path);
        }
        EXPECT_EQ(text, said(path, "文件超出了允许的大小"));
        EXPECT_EQ(leftBehind(dir.path()), QStringList());
    }
    {
        SCOPED_TRACE("folder the clerk may not write");
        if (test::asClerk([] { return QString(); }) != QString()) {
            GTEST_SKIP() << "cannot run as the unprivileged user nobody";
        }
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString path = dir.filePath(QStringLiteral("finance-demo.db"));
        EXPECT_EQ(test::asClerk([&] { return make(path); }), said(path, "没有写入的权限"));
        EXPECT_EQ(leftBehind(dir.path()), QStringList());
    }
}

TEST(DemoDatabase, IsCreatedOnceAsOneCompleteFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo/finance-demo.db"));
    const QString connection = ensureDemoDatabase(path);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".new")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    {
        auto db = Database::open(connection);
        EXPECT_GE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM 员工档案")).toInt(), 5);
        db->execute(QStringLiteral("DELETE FROM 员工档案 WHERE 工号 = ?"),
                    {QStringLiteral("1001")});
    }
    // A second start keeps the user's data instead of building it anew.
    ensureDemoDatabase(path);
    auto db = Database::open(connection);
    EXPECT_FALSE(db->exists(QStringLiteral("SELECT 1 FROM 员工档案 WHERE 工号 = ?"),
                            {QStringLiteral("1001")}));
}

} // namespace
} // namespace fin

namespace fin {
namespace {

TEST(DemoDates, DateWordsAreWrittenOutForToday)
{
    const QDate today(2026, 3, 1);
    EXPECT_EQ(demoDates(QStringLiteral("VALUES ('@YEAR(0)-00000001', '@DAY(-1)', '@DAY(0 09:30)', "
                                       "'@DAY(3 17:05:09)', @YEAR(-1), '@day(1)')"),
                        today),
              QStringLiteral("VALUES ('2026-00000001', '2026-02-28', '2026-03-01 09:30:00', "
                             "'2026-03-04 17:05:09', 2025, '@day(1)')"));
}

} // namespace
} // namespace fin
