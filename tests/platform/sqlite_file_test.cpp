#include "platform/db/Database.h"
#include "platform/files/Workbook.h"
#include "platform/paint/PageSurface.h"
#include "support/FileBytes.h"
#include "support/SqliteLocks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <tuple>
#include <utility>

namespace fin {
namespace {

const QString kBusy = QStringLiteral(
    "另一位用户正在保存数据，数据库暂时无法写入。本次操作没有保存任何内容，请稍后再试。");

QString sqlite(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

void post(Database &db, int n)
{
    runPosting(db, [&] { db.execute(QStringLiteral("INSERT INTO t (n) VALUES (?)"), {n}); });
}

QString rows(Database &db)
{
    QStringList out;
    RowCursor q = db.query(QStringLiteral("SELECT n FROM t ORDER BY n"));
    while (q.next()) {
        out << q.value(0).toString();
    }
    return out.join(QLatin1Char(','));
}

// A log-in names a file that is not there (a typing slip, a share not
// mounted): it is refused by name, and nothing is left behind.
TEST(SqliteFile, AMissingFileIsRefusedAndNothingIsMade)
{
    QTemporaryDir dir;
    const QStringList files = {
        dir.filePath(QStringLiteral("finance.db")),
        dir.filePath(QStringLiteral("账套/finance.db")),
    };
    for (const QString &file : files) {
        try {
            Database::open(sqlite(file));
            ADD_FAILURE() << "opened " << file.toStdString();
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("数据库文件 %1 不存在").arg(QDir::toNativeSeparators(file)));
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Only the steps that set up a database make its file, under exactly the name
// given, whatever characters it holds; a log-in then finds it.
TEST(SqliteFile, CreateMakesTheFileNamedAndOpenFindsIt)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("账套 #1 ?a=b %20 100%.db");
    {
        auto db = Database::create(sqlite(dir.filePath(name)));
        db->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        db->execute(QStringLiteral("INSERT INTO t (n) VALUES (7)"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
    auto db = Database::open(sqlite(dir.filePath(name)));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT n FROM t")).toInt(), 7);
}

// A disk with no room left for a posting (SQLite's own limit on the file's
// pages stands for the full disk: SQLite answers both alike): the posting is
// refused in the desk's words, saves nothing, and the desk goes on.
TEST(SqliteFile, APostingOnAFullDiskIsRefusedInPlainWords)
{
    QTemporaryDir dir;
    auto db = Database::create(sqlite(dir.filePath(QStringLiteral("full.db"))));
    db->execute(QStringLiteral("CREATE TABLE t (n INTEGER, note TEXT)"));
    db->execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
    const int pages = db->scalar(QStringLiteral("PRAGMA page_count")).toInt();
    db->scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    try {
        runPosting(*db, [&] {
            db->execute(QStringLiteral("INSERT INTO t (n, note) VALUES (?, ?)"),
                        {2, QString(20000, QLatin1Char('x'))});
        });
        ADD_FAILURE() << "posted onto a full disk";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.text().startsWith(
            QStringLiteral("数据库文件所在的磁盘已满（或临时文件夹所在的磁盘已满），本次操作没有"
                           "保存。请腾出磁盘空间后再试。\n")))
            << e.text().toStdString();
    }
    EXPECT_EQ(rows(*db), QStringLiteral("1"));
    post(*db, 3);
    EXPECT_EQ(rows(*db), QStringLiteral("1,3"));
}

// A workbook or a print to a file chosen onto the open database, its log or
// its journal, under any name of it, is refused by name before the file is
// opened: the database keeps its content and no file is added beside it (a
// journal made by a workbook would be read back into the database). Other
// files, also of the same name in another folder, are written as ever.
TEST(SqliteFile, WorkbooksAndPrintsRefuseTheOpenDatabasesFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("finance.db"));
    auto db = Database::create(sqlite(file));
    db->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
    db->execute(QStringLiteral("INSERT INTO t (n) VALUES (7)"));
    ASSERT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.xlsx"))));
    ASSERT_TRUE(QFile::link(file + QStringLiteral("-journal"),
                            dir.filePath(QStringLiteral("journal.xlsx"))));
    // Two links to the journal: the whole chain is followed.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("journal.xlsx"), dir.filePath(QStringLiteral("chain.xlsx"))));
    std::filesystem::create_hard_link(file.toStdU16String(),
                                      dir.filePath(QStringLiteral("hard.xlsx")).toStdU16String());
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const qint64 size = QFileInfo(file).size();

    const QString refused[] = {
        QStringLiteral("finance.db"),        QStringLiteral("finance.db-wal"),
        QStringLiteral("finance.db-shm"),    QStringLiteral("finance.db-journal"),
        QStringLiteral("sub/../finance.db"), QStringLiteral("link.xlsx"),
        QStringLiteral("journal.xlsx"),      QStringLiteral("hard.xlsx"),
        QStringLiteral("chain.xlsx"),
    };
    for (const QString &name : refused) {
        const QString path = dir.filePath(name);
        const QString message =
            QStringLiteral("%1 是本程序正在使用的数据库文件，不能用作工作簿、附件或打印文件，"
                           "请另选一个文件")
                .arg(QDir::toNativeSeparators(path));
        bool written = false;
        try {
            writeFileInPlace(path, [&](const QString &temp) {
                written = true;
                QFile f(temp);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("PK workbook");
            });
            ADD_FAILURE() << "workbook written to " << name.toStdString();
        } catch (const WorkbookError &e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_FALSE(written) << name.toStdString();
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        PrinterPageSurface surface(printer);
        try {
            surface.print(QStringLiteral("凭证"));
            ADD_FAILURE() << "printed to " << name.toStdString();
        } catch (const PrintError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(QFileInfo(file).size(), size);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT n FROM t")).toInt(), 7);

    const QString allowed[] = {dir.filePath(QStringLiteral("sub/finance.db")),
                               dir.filePath(QStringLiteral("finance.db.xlsx"))};
    const QByteArray workbook = test::wholeWorkbookBytes();
    for (const QString &path : allowed) {
        EXPECT_NO_THROW(writeFileInPlace(path, [&](const QString &temp) {
            QFile f(temp);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(workbook);
        })) << path.toStdString();
        EXPECT_TRUE(QFile::exists(path));
    }
    // Once the database is closed its file is a file like any other.
    db.reset();
    EXPECT_EQ(Database::databaseFileRefusal(file), QString());
}

// Two desks on one SQLite file: a posting waits while the other desk saves,
// with the wait shown, and gives up after a while with a plain message.
class LockWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_connection = sqlite(m_dir.filePath(QStringLiteral("shared.db")));
        Database::create(m_connection)->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        Database::setLockWaitIndicator([this] {
            ++shown;
            if (onShown) {
                onShown();
            }
            return std::shared_ptr<void>(new int(0), [this](void *p) {
                delete static_cast<int *>(p);
                ++ended;
            });
        });
    }
    void TearDown() override { Database::setLockWaitIndicator({}); }

    std::unique_ptr<Database> desk(int lockWaitMs) const
    {
        ConnectionSpec spec = ConnectionSpec::parse(m_connection);
        spec.lockWaitMs = lockWaitMs;
        return Database::open(spec);
    }

    QTemporaryDir m_dir;
    QString m_connection;
    int shown = 0;
    int ended = 0;
    std::function<void()> onShown; // run on the posting's thread as the wait is shown
};

TEST_F(LockWait, APostingGivesUpWithAPlainMessageWritingNothingAndTheDeskGoesOn)
{
    auto other = desk(10000);
    other->beginTransaction();
    other->execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));

    auto mine = desk(300);
    QElapsedTimer waited;
    waited.start();
    try {
        post(*mine, 2);
        ADD_FAILURE() << "posted while another desk held the lock";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), kBusy);
    }
    EXPECT_GE(waited.elapsed(), 250);
    EXPECT_EQ(mine->transactionDepth(), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ended, 1);
    // Reading goes on while the other desk saves.
    EXPECT_EQ(test::rowsOf(*mine), QString());

    other->commit();
    post(*mine, 3);
    EXPECT_EQ(test::rowsOf(*mine), QStringLiteral("1,3"));
    EXPECT_EQ(shown, 1);
}

TEST_F(LockWait, APostingWaitsForTheOtherDeskShowingTheWait)
{
    auto mine = desk(10000);
    post(*mine, 1);
    EXPECT_EQ(shown, 0) << "no other desk: nothing to wait for";

    // The other desk saves only once this desk shows that it waits: the
    // posting has met the lock and must wait it out, not give up.
    std::promise<void> holding;
    std::promise<void> waitShown;
    std::future<void> waitSeen = waitShown.get_future();
    onShown = [&waitShown, first = true]() mutable {
        if (std::exchange(first, false)) {
            waitShown.set_value();
        }
    };
    std::thread other([&] {
        bool held = false;
        try {
            auto db = desk(10000);
            db->beginTransaction();
            db->execute(QStringLiteral("INSERT INTO t (n) VALUES (2)"));
            held = true;
            holding.set_value();
            // Bounded, should the wait never be shown: this desk then gives up
            // after its own 10 s and the test fails on that.
            waitSeen.wait_for(std::chrono::seconds(30));
            db->commit();
        } catch (const DbError &e) {
            ADD_FAILURE() << e.text().toStdString();
            if (!held) {
                holding.set_value();
            }
        }
    });
    holding.get_future().wait();
    post(*mine, 3);
    other.join();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(test::rowsOf(*mine), QStringLiteral("1,2,3"));
}

// What an administrator does to the desk's file while the desk runs, and when
// the desk meets it: at its next posting, inside a posting (after its
// statements, before it commits), or only when it closes.
enum class FileChange { Deleted, Moved, Replaced };
enum class Met { AtPosting, InsidePosting, AtClosing };

class FileChangedUnderTheDesk : public ::testing::TestWithParam<std::tuple<FileChange, Met>>
{
protected:
    void SetUp() override
    {
        auto db = Database::create(sqlite(m_file));
        db->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        // Another database of the same tables: a copy put back, a restore.
        auto restore = Database::create(sqlite(m_restore));
        restore->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        restore->execute(QStringLiteral(
            "WITH RECURSIVE c (n) AS (SELECT 1001 UNION ALL SELECT n + 1 FROM c WHERE n < 1300) "
            "INSERT INTO t (n) SELECT n FROM c"));
    }

    void change(FileChange how) const
    {
        switch (how) {
        case FileChange::Deleted:
            ASSERT_TRUE(QFile::remove(m_file));
            break;
        case FileChange::Moved:
            ASSERT_TRUE(QFile::rename(m_file, m_moved));
            break;
        case FileChange::Replaced:
            putRestoreInPlace();
            break;
        }
    }

    void putRestoreInPlace() const
    {
        std::filesystem::rename(m_restore.toStdU16String(), m_file.toStdU16String());
    }

    // The file the desk opened, copied beside the path under a dated name
    // before the desk let it go; empty until then.
    QString keptCopy() const
    {
        const QStringList kept =
            QDir(m_dir.path()).entryList({QStringLiteral("finance.db.2*")}, QDir::Files);
        EXPECT_LE(kept.size(), 1) << kept.join(' ').toStdString();
        return kept.isEmpty() ? QString() : m_dir.filePath(kept[0]);
    }

    void expectRefused(const std::function<void()> &posting, const char *what) const
    {
        try {
            posting();
            ADD_FAILURE() << what << " reported saved";
        } catch (const DbError &e) {
            const QString kept = keptCopy();
            ASSERT_FALSE(kept.isEmpty()) << what;
            EXPECT_EQ(e.text(),
                      QStringLiteral("数据库文件已被移动、删除或替换，本次操作没有保存。"
                                     "请关闭本程序，并请管理员检查数据库文件。恢复或替换数据库"
                                     "文件时，要先关闭所有财务程序，把数据库文件旁的 -wal 和 "
                                     "-shm 文件移到别处留存（不要删除），再把文件放到原处。"
                                     "本程序已把它原来打开的那个数据库文件（含以前已保存的全部"
                                     "内容）复制为 %1 留存（没有删除任何文件）。")
                          .arg(QDir::toNativeSeparators(kept)))
                << what;
        }
    }

    // The database at the path, as the next desk finds it: the restore's
    // rows, whole, and nothing of the desk that had the old file open.
    void expectRestoreWhole() const
    {
        try {
            auto next = Database::open(sqlite(m_file));
            EXPECT_EQ(next->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                      QStringLiteral("ok"));
            EXPECT_EQ(next->scalar(QStringLiteral("SELECT COUNT(*) || ',' || MIN(n) || ',' || "
                                                  "MAX(n) FROM t"))
                          .toString(),
                      QStringLiteral("300,1001,1300"));
            post(*next, 1301);
        } catch (const DbError &e) {
            ADD_FAILURE() << e.text().toStdString();
            return;
        }
        auto again = Database::open(sqlite(m_file));
        EXPECT_EQ(again->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 301);
    }

    QTemporaryDir m_dir;
    QString m_file = m_dir.filePath(QStringLiteral("finance.db"));
    QString m_moved = m_dir.filePath(QStringLiteral("archive/finance.db"));
    QString m_restore = m_dir.filePath(QStringLiteral("restore.db"));
};

// The desk notices that its path no longer names the file it opened: the
// posting is undone and refused, and so is every later one. What it saved
// before stays in the file it opened (a moved file holds it), and is copied
// beside the path under a dated name before the desk lets go of that file
// (which no name may reach: deleted, or a restore renamed over it), as the
// refusal, or at closing a notice, says; its log is never read into a
// database put at the path, during or after its run.
TEST_P(FileChangedUnderTheDesk, PostingsAreRefusedAndADatabasePutInPlaceKeepsEveryRow)
{
    const auto [how, met] = GetParam();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("archive")));
    auto desk = Database::open(sqlite(m_file));
    for (int n = 1; n <= 5; ++n) {
        post(*desk, n);
    }
    switch (met) {
    case Met::AtPosting:
        change(how);
        expectRefused([&] { post(*desk, 6); }, "the posting after the change");
        break;
    case Met::InsidePosting:
        expectRefused(
            [&] {
                runPosting(*desk, [&] {
                    desk->execute(QStringLiteral("INSERT INTO t (n) VALUES (6)"));
                    change(how);
                });
            },
            "the posting during the change");
        break;
    case Met::AtClosing:
        change(how);
        break;
    }
    if (met != Met::AtClosing) {
        EXPECT_EQ(desk->transactionDepth(), 0);
        expectRefused([&] { post(*desk, 7); }, "a later posting");
        expectRefused([&] { desk->execute(QStringLiteral("DELETE FROM t")); }, "a statement");
    }
    QStringList notices;
    Database::setFileNoticeHandler([&](const QString &text) { notices << text; });
    desk.reset();
    Database::setFileNoticeHandler({});
    const QString kept = keptCopy();
    ASSERT_FALSE(kept.isEmpty());
    if (met == Met::AtClosing) {
        EXPECT_EQ(notices,
                  QStringList{
                      QStringLiteral("数据库文件 %1 在本程序运行时被移动、删除或替换了。本程序"
                                     "关闭前，已把它原来打开的那个数据库文件（含已保存的全部"
                                     "内容）复制为 %2 留存（没有删除任何文件）。请管理员检查"
                                     "数据库文件。")
                          .arg(QDir::toNativeSeparators(m_file), QDir::toNativeSeparators(kept))});
    } else {
        EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
    }
    {
        auto copy = Database::open(sqlite(kept));
        EXPECT_EQ(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                  QStringLiteral("ok"));
        EXPECT_EQ(rows(*copy), QStringLiteral("1,2,3,4,5"));
    }

    if (how == FileChange::Moved) {
        auto moved = Database::open(sqlite(m_moved));
        EXPECT_EQ(rows(*moved), QStringLiteral("1,2,3,4,5"));
    }
    if (how != FileChange::Replaced) {
        putRestoreInPlace();
    }
    expectRestoreWhole();
}

std::string changeName(const ::testing::TestParamInfo<std::tuple<FileChange, Met>> &info)
{
    static const char *const changes[] = {"Deleted", "Moved", "Replaced"};
    static const char *const mets[] = {"AtPosting", "InsidePosting", "AtClosing"};
    return std::string(changes[int(std::get<0>(info.param))]) + mets[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangedUnderTheDesk,
    ::testing::Combine(::testing::Values(FileChange::Deleted, FileChange::Moved,
                                         FileChange::Replaced),
                       ::testing::Values(Met::AtPosting, Met::InsidePosting, Met::AtClosing)),
    changeName);

} // namespace
} // namespace fin
